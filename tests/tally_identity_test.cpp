// A tally knows its file by the descriptor it read, so that a file put at the path around its
// opening is never taken for the one that was read, nor kept by the cache as its tally.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "compressed_input.h"
#include "file_parts.h"
#include "file_stamp.h"
#include "read_tally.h"
#include "test_support.h"

namespace {

const FieldSet everyInteger = (1u << fields::integerCount) - 1;

std::string records(int count, int generation) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "1 2 " + std::to_string(generation) + " 1 4 6 0 => 2.5 1.5 0.5\n";
    }
    return text;
}

std::uint64_t inodeAt(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return static_cast<std::uint64_t>(status.st_ino);
}

using Opener = std::function<std::unique_ptr<ComparisonFile>(const char*, FieldSet)>;

struct OpenerCase {
    const char* name;
    Opener open;
};

const OpenerCase openers[] = {
    {"as found", [](const char* path, FieldSet used) { return openComparisonInput(path, used); }},
    {"by path",
     [](const char* path, FieldSet used) { return openComparisonFileQuietly(path, used); }},
};

// The file at the path is replaced by another one (renamed over it) just before it is opened: the
// tally is of the other one, and so is its identity.
TEST(TallyIdentity, IsThatOfTheFileOpenedNotTheOneAtThePathBefore) {
    for (const OpenerCase& opener : openers) {
        SCOPED_TRACE(opener.name);
        const ScratchDirectory scratch;
        const std::string path = scratch.write("f.txt", records(3, 1));
        const std::string other = scratch.write("other.txt", records(5, 2));
        const std::uint64_t otherInode = inodeAt(other);
        const std::optional<FileStamp> before = regularFileStamp(path);
        ASSERT_TRUE(before);
        const OpenInput replacingFirst = [&](const char* name, FieldSet used) {
            EXPECT_EQ(std::rename(other.c_str(), path.c_str()), 0);
            return opener.open(name, used);
        };
        const std::vector<FileTally> tallies =
            tallyFiles({path}, TallyNeeds{everyInteger, {}}, replacingFirst, TallyProgress{});
        ASSERT_EQ(tallies.size(), 1u);
        EXPECT_EQ(tallies[0].records, 5);
        ASSERT_TRUE(tallies[0].identity);
        EXPECT_EQ(tallies[0].identity->inode, otherInode);
        EXPECT_NE(*tallies[0].identity, before->identity);  // so the cache keeps nothing of it
    }
}

// Replaced once it is open, the file read is still the one opened, and the tally says so.
TEST(TallyIdentity, StaysThatOfTheFileOpenedWhenThePathIsReplacedAfter) {
    for (const OpenerCase& opener : openers) {
        SCOPED_TRACE(opener.name);
        const ScratchDirectory scratch;
        const std::string path = scratch.write("f.txt", records(3, 1));
        const std::string other = scratch.write("other.txt", records(5, 2));
        const std::optional<FileStamp> before = regularFileStamp(path);
        ASSERT_TRUE(before);
        const OpenInput replacingAfter = [&](const char* name, FieldSet used) {
            std::unique_ptr<ComparisonFile> file = opener.open(name, used);
            EXPECT_EQ(std::rename(other.c_str(), path.c_str()), 0);
            return file;
        };
        const std::vector<FileTally> tallies =
            tallyFiles({path}, TallyNeeds{everyInteger, {}}, replacingAfter, TallyProgress{});
        ASSERT_EQ(tallies.size(), 1u);
        EXPECT_EQ(tallies[0].records, 3);
        ASSERT_TRUE(tallies[0].identity);
        EXPECT_EQ(*tallies[0].identity, before->identity);
    }
}

// A file that cannot be opened is known by its path, as it was before it was ever opened.
TEST(TallyIdentity, OfAFileThatCannotBeOpenedIsThePaths) {
    const ScratchDirectory scratch;
    const std::string missing = scratch.path() + "/missing.txt";
    const std::vector<FileTally> tallies = tallyFiles(
        {missing, "-"}, TallyNeeds{everyInteger, {}},
        [](const char* path, FieldSet used) {
            return std::string(path) == "-" ? openComparisonFileQuietly("/dev/null", used)
                                            : openComparisonInput(path, used);
        },
        TallyProgress{});
    ASSERT_EQ(tallies.size(), 2u);
    EXPECT_FALSE(tallies[0].identity);
    ASSERT_TRUE(tallies[0].failure);
    EXPECT_EQ(tallies[0].failure->what.rfind("cannot open:", 0), 0u);
    EXPECT_FALSE(tallies[1].identity);  // standard input has none
}

// Parts cut from one file and read from another fail, and that failure is not the text's: the
// cache must not keep it, as the next reading finds a whole file.
TEST(TallyIdentity, PartsOfAReplacedFileFailAsTheSystemsFailure) {
    const ScratchDirectory scratch;
    const std::string path = scratch.write("f.txt", records(400, 1));
    const std::string other = scratch.write("other.txt", records(400, 2));
    const std::vector<FilePart> parts = partsAt(path, 0, {3000, 9000});
    ASSERT_EQ(parts.size(), 3u);
    ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
    const OpenInput open = [](const char* name, FieldSet used) {
        return openComparisonInput(name, used);
    };
    const std::vector<FileTally> tallies =
        tallyFilesInParts({path}, TallyNeeds{everyInteger, {}}, open, parts, 2, TallyProgress{});
    ASSERT_EQ(tallies.size(), 1u);
    ASSERT_TRUE(tallies[0].failure);
    EXPECT_EQ(tallies[0].failure->what.rfind("replaced while read:", 0), 0u);
    EXPECT_FALSE(failureOfTheText(*tallies[0].failure));
}

}  // namespace
