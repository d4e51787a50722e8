// Reading files at the same time within the process's limit on open files: under a low limit
// (ulimit -n), every --jobs value prints what --jobs 1 prints, byte for byte, where --jobs 1
// succeeds.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "built_programs.h"
#include "test_support.h"

namespace {

std::string record(int i) {
    return std::to_string(i % 7) + "\t 2\t " + std::to_string(i % 5) + "\t " +
           std::to_string(i % 3) + "\t " + std::to_string(2 << (i % 5)) + "\t 6\t " +
           std::to_string(i % 2) + "\t =>\t  " + std::to_string(i % 11) + ".5  " +
           std::to_string(i % 13) + ".25\t 0.5\n";
}

std::string records(int first, int count) {
    std::string text;
    for (int i = first; i < first + count; ++i) {
        text += record(i);
    }
    return text;
}

// The command run with the limit on open files lowered to `limit` (0: as it is), and with files
// split into parts of 997 bytes, so that the large ones are read in parts.
ProgramRun run(const ScratchDirectory& dir, int limit, const std::string& arguments) {
    const std::string lowered = limit > 0 ? "ulimit -n " + std::to_string(limit) + " && " : "";
    return runShell(dir.path(), lowered + "COMPARISON_SUMMARY_PART_BYTES=997 exec " +
                                    programCommand(summaryCommand) + " " + arguments);
}

struct Case {
    const char* what;
    std::string arguments;  // --jobs N follows them
    int status;
};

TEST(OpenFilesWithinTheLimit, EveryJobCountPrintsWhatOneJobPrints) {
    ScratchDirectory dir;
    // Many small files, each read whole by its own thread...
    std::string many;
    std::string some;
    for (int i = 0; i < 5000; ++i) {
        const std::string name = "many/" + std::to_string(i) + ".txt";
        dir.write(name, records(i, 1 + i % 3));
        many += " " + name;
        some += i < 500 ? " " + name : "";
    }
    // ...a family of files large enough for parts, with a failure deep in the last one...
    for (const char* size : {"2", "5", "25", "50"}) {
        dir.write(std::string("F") + size + "/my_test_comp_loss.txt", records(0, 300));
    }
    dir.write("B2/my_test_comp_loss.txt", records(0, 300));
    dir.write("B5/my_test_comp_loss.txt", records(0, 200) + "1 2 3 1 8 6 0 -> 1 2 3\n");
    dir.write("B25/my_test_comp_loss.txt", records(0, 300));
    dir.write("B50/my_test_comp_loss.txt", records(0, 300));
    // ...and the outcome files of a results folder.
    dir.write("my_test_comp_loss.txt", records(3, 400));
    dir.write("my_test_comp_max_loss.txt", records(5, 400));
    const std::vector<Case> cases = {
        {"5,000 files", "rank --field generation" + many, 0},
        {"500 files in csv", "--format csv --quiet rank --field balance" + some, 0},
        {"a family in parts", "rank --family F --field generation", 0},
        {"a failure in parts", "rank --family B --field initialisation", 255},
        {"outcome files in parts",
         "outcome --format json my_test_comp_loss.txt F2/my_test_comp_loss.txt "
         "my_test_comp_max_loss.txt",
         0},
        {"the page of a folder, B failing", "report -o page.html", 255},
    };
    int limitsTried = 0;
    std::string untried;
    for (const int limit : {5, 10, 16}) {
        bool tried = true;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", ulimit -n " + std::to_string(limit));
            const ProgramRun alone = run(dir, 0, c.arguments + " --jobs 1");
            ASSERT_EQ(alone.status, c.status) << alone.err;
            const std::string page = readWholeFile(dir.path() + "/page.html");
            const ProgramRun limited = run(dir, limit, c.arguments + " --jobs 1");
            if (limited.status != alone.status) {
                // An emulator or a sanitizer's runtime may need descriptors of its own.
                untried += "--jobs 1 itself fails under ulimit -n " + std::to_string(limit) + ": " +
                           limited.err.substr(0, 200) + "\n";
                tried = false;
                break;
            }
            // Where the rounds are divided: three jobs, and more jobs than the limit has files.
            for (const int jobs : everyRoundOr<int>({2, 3, 8, 16, 64}, {3, 64})) {
                SCOPED_TRACE("--jobs " + std::to_string(jobs));
                const ProgramRun many =
                    run(dir, limit, c.arguments + " --jobs " + std::to_string(jobs));
                EXPECT_EQ(many.status, alone.status);
                EXPECT_EQ(many.err, alone.err);
                EXPECT_EQ(many.out, alone.out);
                if (c.arguments.rfind("report", 0) == 0) {
                    EXPECT_EQ(withoutRunTime(readWholeFile(dir.path() + "/page.html")),
                              withoutRunTime(page));
                }
            }
        }
        limitsTried += tried;
    }
    if (limitsTried == 0) {
        GTEST_SKIP() << untried;
    }
    std::cout << untried;
}

}  // namespace
