// Finding the families and outcome files of a results folder.
#include "folder_contents.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A fresh folder under the test's temporary directory, removed afterwards.
class ResultsFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name and the process id are both in the folder's name, so tests that run at
        // the same time in separate processes do not write into each other's folder.
        root = fs::temp_directory_path() /
               ("folder_contents_" + std::string(test->name()) + "_" + std::to_string(::getpid()));
        // A process id can come round again, so a run that died before TearDown may have left a
        // folder of this very name, whose files would be found as well. Where nothing is there,
        // remove_all does nothing.
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    void addFile(const std::string& relative) {
        // An ofstream creates a file but no folders, so the parents come first; for a file
        // directly in the root this changes nothing.
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative) << "";
    }
    void addFamily(const std::string& name) {
        for (const char* suffix : familySuffixes) {
            addFile(name + suffix + "/my_test_comp_loss.txt");
        }
    }
    std::vector<std::string> familyNames() {
        std::vector<std::string> names;
        // The loop's reference to the member keeps the whole temporary result alive until the loop
        // ends.
        for (const Family& family : findFolderContents(root.string()).families) {
            names.push_back(family.name);
        }
        return names;
    }

    fs::path root;
};

// Which of the family's four are there, as "2 5 25 50" with a dash for each one missing.
static std::string presence(const Family& family) {
    std::string text;
    for (std::size_t i = 0; i < 4; ++i) {
        text += (i == 0 ? "" : " ") +
                (family.present[i] ? std::string(familySuffixes[i]) : std::string("-"));
    }
    return text;
}

TEST_F(ResultsFolder, FindsFamiliesCompleteOrNotInNameOrder) {
    // KMeans is made before EM, so the order of creation is not the order expected below.
    addFamily("KMeans");
    addFamily("EM");
    addFamily("a<b&\"c'");
    addFamily("EM5");  // EM52, EM55, EM525, EM550: a family of its own, not part of EM
    // Incomplete: no HMeans50; and a family whose NAME25 holds another file only.
    for (const char* suffix : {"2", "5", "25"}) {
        addFile(std::string("HMeans") + suffix + "/my_test_comp_loss.txt");
    }
    for (const char* suffix : {"2", "5", "50"}) {
        addFile(std::string("Other") + suffix + "/my_test_comp_loss.txt");
    }
    addFile("Other25/my_test_comp_max_loss.txt");
    // A lone NAME25 is NAME's, not the NAME2 family's 5; a lone NAME50 is NAME's.
    addFile("Late25/my_test_comp_loss.txt");
    addFile("Slow50/my_test_comp_loss.txt");
    // Neither: a folder of that form without the file, and a file of that form.
    fs::create_directories(root / "Empty2");
    addFile("Plain5");

    const FolderContents contents = findFolderContents(root.string());
    std::vector<std::string> found;
    for (const Family& family : contents.families) {
        found.push_back(family.name + ": " + presence(family));
    }
    // Names compare by byte: EM comes before the longer EM5, and the small "a" (97) after the
    // capital "S" (83). EM525 counts as EM5 with 25, not as EM52 with 5, while the folder EM5
    // itself is EM's 5.
    EXPECT_EQ(found,
              (std::vector<std::string>{"EM: 2 5 25 50", "EM5: 2 5 25 50", "HMeans: 2 5 25 -",
                                        "KMeans: 2 5 25 50", "Late: - - 25 -", "Other: 2 5 - 50",
                                        "Slow: - - - 50", "a<b&\"c': 2 5 25 50"}));
    const Family& em = contents.families[0];
    // An assertion that stops the test, because paths 0 to 3 are indexed below.
    ASSERT_EQ(em.paths.size(), 4u);
    EXPECT_TRUE(em.complete());
    EXPECT_FALSE(contents.families[2].complete());
    EXPECT_EQ(em.paths[0], (root / "EM2" / "my_test_comp_loss.txt").string());
    EXPECT_EQ(em.paths[1], (root / "EM5" / "my_test_comp_loss.txt").string());
    EXPECT_EQ(em.paths[2], (root / "EM25" / "my_test_comp_loss.txt").string());
    EXPECT_EQ(em.paths[3], (root / "EM50" / "my_test_comp_loss.txt").string());
    // The folder HMeans50 was never made, yet its entry in paths still says where the file would
    // be.
    EXPECT_EQ(contents.families[2].paths[3],
              (root / "HMeans50" / "my_test_comp_loss.txt").string());
    // Other25 holds a my_test_comp_max_loss.txt, but outcome files count only directly in the
    // results folder.
    EXPECT_TRUE(contents.outcomeFiles.empty());
}

TEST_F(ResultsFolder, CountsAFileThatIsThereButCannotBeRead) {
    addFamily("EM");
    // The file has to go first, since a folder cannot be created under a name that a file holds.
    fs::remove(root / "EM25" / "my_test_comp_loss.txt");
    fs::create_directory(root / "EM25" / "my_test_comp_loss.txt");
    // The link's target does not exist. A check that follows links, as fs::exists does, would
    // report nothing here, but the link is expected among the outcome files.
    fs::create_symlink(root / "nowhere", root / "my_test_comp_max_loss.txt");
    const FolderContents contents = findFolderContents(root.string());
    EXPECT_EQ(familyNames(), (std::vector<std::string>{"EM"}));
    EXPECT_EQ(contents.outcomeFiles,
              (std::vector<std::string>{(root / "my_test_comp_max_loss.txt").string()}));
}

TEST_F(ResultsFolder, FindsTheOutcomeFilesInReportOrder) {
    addFile("my_test_comp_max_loss.txt");
    addFile("my_test_comp_loss.txt");
    addFile("my_test_comp_other.txt");
    const FolderContents contents = findFolderContents(root.string());
    EXPECT_TRUE(contents.families.empty());
    // Outcome files alone are enough to make the contents not empty, even without a family.
    EXPECT_FALSE(contents.empty());
    EXPECT_EQ(contents.outcomeFiles,
              (std::vector<std::string>{(root / "my_test_comp_loss.txt").string(),
                                        (root / "my_test_comp_max_loss.txt").string()}));
}

TEST_F(ResultsFolder, SaysWhenThereIsNothingToReport) {
    // A max_loss file alone does not make EM a family.
    addFile("EM2/my_test_comp_max_loss.txt");
    fs::create_directories(root / "KMeans5");
    addFile("notes.txt");
    EXPECT_TRUE(findFolderContents(root.string()).empty());
}

TEST_F(ResultsFolder, ThrowsWhenTheFolderCannotBeListed) {
    // A folder that is missing is an error, unlike one that is there with nothing to report.
    EXPECT_THROW(findFolderContents((root / "missing").string()), fs::filesystem_error);
}

}  // namespace
