// comparison_summary with several jobs prints exactly what it prints with one: standard output,
// standard error and the status, on the examples, on generated files of every layout read whole
// and in parts, and on input that fails in a later file or deep inside a file read in parts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "built_programs.h"
#include "test_support.h"

namespace {

// The part sizes in bytes: a file read whole (the default split size is far above these files),
// and parts of a few records, a few hundred and one of two per file.
const char* const partSizes[] = {"", "997", "40000", "200000"};

// The job counts compared with one job: two, three (parts that do not divide evenly among them)
// and more jobs than most runs have files or parts; three alone where the rounds are divided.
std::vector<const char*> jobCounts() {
    return everyRoundOr<const char*>({"2", "3", "8"}, {"3"});
}

void expectSameForEveryJobCount(const std::string& directory,
                                const std::vector<std::string>& commands) {
    for (const std::string& arguments : commands) {
        ::unsetenv("COMPARISON_SUMMARY_PART_BYTES");
        const ProgramRun one = runProgram(summaryCommand, directory, "--jobs 1 " + arguments);
        for (const char* partBytes : partSizes) {
            ::setenv("COMPARISON_SUMMARY_PART_BYTES", partBytes, 1);
            for (const char* jobs : jobCounts()) {
                SCOPED_TRACE("--jobs " + std::string(jobs) + " " + arguments + ", parts of " +
                             (*partBytes != '\0' ? partBytes : "the default size"));
                const ProgramRun many = runProgram(summaryCommand, directory,
                                                   "--jobs " + std::string(jobs) + " " + arguments);
                EXPECT_EQ(many.out, one.out);
                EXPECT_EQ(many.err, one.err);
                EXPECT_EQ(many.status, one.status);
            }
        }
    }
    ::unsetenv("COMPARISON_SUMMARY_PART_BYTES");
}

TEST(ComparisonSummaryJobs, ExamplesGiveTheSameBytes) {
    expectSameForEveryJobCount(
        EXAMPLES_DIR,
        {"rank --family EM --field generation", "rank --family HMeans --field balance --detail",
         "--format csv rank --family KMeans --field initialisation",
         "rank --field param2 --levels auto EM2/my_test_comp_loss.txt "
         "KMeans5/my_test_comp_loss.txt",
         "outcome", "outcome --detail my_test_comp_loss.txt my_test_comp_max_loss.txt",
         "--format json outcome my_test_comp_max_loss.txt my_test_comp_loss.txt",
         "outcome --generator mt19937 --trials 3000 my_test_comp_loss.txt "
         "my_test_comp_max_loss.txt",
         "--format csv outcome --generator mt19937 --seed 9 my_test_comp_max_loss.txt"});
}

void makeFile(const ScratchDirectory& dir, const std::string& path, int records, int seed,
              const char* layout) {
    dir.write(path, "");  // its folder
    const ProgramRun made =
        runProgram(makeComparisonFile, dir.path(),
                   "--records " + std::to_string(records) + " --seed " + std::to_string(seed) +
                       " --layout " + layout + " " + quoted(path));
    ASSERT_EQ(made.status, 0) << made.err;
}

TEST(ComparisonSummaryJobs, GeneratedFamiliesAndFailuresGiveTheSameBytes) {
    ScratchDirectory dir;
    const char* const sizes[] = {"2", "5", "25", "50"};
    int seed = 1;
    for (const char* layout : {"documented", "varied", "exotic"}) {
        for (const char* size : sizes) {
            makeFile(dir, std::string(layout) + size + "/my_test_comp_loss.txt", 4000, seed++,
                     layout);
        }
    }
    makeFile(dir, "outcome.txt", 6000, seed++, "varied");
    const std::string good = readWholeFile(dir.path() + "/varied5/my_test_comp_loss.txt");
    const std::string other = readWholeFile(dir.path() + "/exotic25/my_test_comp_loss.txt");
    // Failures deep in a file, after records that parts begin beside.
    dir.write("broken-token.txt", good + "1 2 3\n1 x 2 0 1 => 1 2 3\n" + other);
    dir.write("scale-out-of-range.txt", good + "\n\n1 2 3 1 9 0 1 => 1 2 3\n" + other);
    dir.write("level-out-of-range.txt", good + "1 2 7 1 2 0 1\n=> 2 1 1\n" + other);
    dir.write("cut-off.txt", good + other + "1 2 3 1 2\n0 1 => 1.5");
    dir.write("one-line.txt", [&] {
        std::string line = good + other;
        for (char& c : line) {
            c = c == '\n' ? ' ' : c;
        }
        return line + "\n";
    }());
    std::vector<std::string> commands;
    for (const char* layout : {"documented", "varied", "exotic"}) {
        commands.push_back(std::string("rank --field generation --family ") + layout);
        commands.push_back(
            std::string("--format json rank --field param6 --levels auto --family ") + layout);
    }
    for (const char* failing : {"broken-token.txt", "scale-out-of-range.txt",
                                "level-out-of-range.txt", "cut-off.txt", "one-line.txt"}) {
        commands.push_back(std::string("rank --field generation outcome.txt ") + failing +
                           " varied2/my_test_comp_loss.txt");
        commands.push_back(std::string("outcome outcome.txt ") + failing + " one-line.txt");
        commands.push_back(std::string("--format markdown outcome outcome.txt ") + failing);
    }
    commands.push_back("outcome --trials 3000 --detail outcome.txt one-line.txt");
    commands.push_back("outcome outcome.txt missing.txt");
    expectSameForEveryJobCount(dir.path(), commands);
}

// The page but for its run time, the one thing on it that changes from run to run.
std::string withoutRunTime(const std::string& page) {
    const std::size_t at = page.find("; the run took ");
    const std::size_t end = page.find(" s.</p>", at);
    return at == std::string::npos || end == std::string::npos
               ? page
               : page.substr(0, at) + page.substr(end);
}

TEST(ComparisonSummaryJobs, FolderPageIsTheSame) {
    ScratchDirectory dir;
    int seed = 70;
    for (const char* size : {"2", "5", "25", "50"}) {
        makeFile(dir, std::string("Good") + size + "/my_test_comp_loss.txt", 3000, seed++,
                 "varied");
        makeFile(dir, std::string("Bad") + size + "/my_test_comp_loss.txt", 3000, seed++, "exotic");
    }
    makeFile(dir, "my_test_comp_loss.txt", 5000, seed++, "varied");
    // A level out of range fails only the generation ranking of its family; a broken record in
    // the second outcome file fails only its section.
    const std::string bad25 = dir.path() + "/Bad25/my_test_comp_loss.txt";
    dir.write("Bad25/my_test_comp_loss.txt", readWholeFile(bad25) + "1 2 9 1 2 0 1 => 1 2 3\n");
    dir.write("my_test_comp_max_loss.txt",
              readWholeFile(dir.path() + "/my_test_comp_loss.txt") + "1 2 3 1 2 0 1 => 1 x 3\n");
    ::unsetenv("COMPARISON_SUMMARY_PART_BYTES");
    const ProgramRun one = runProgram(summaryCommand, dir.path(), "--jobs 1 report");
    ASSERT_EQ(one.status, 255);
    for (const char* partBytes : partSizes) {
        ::setenv("COMPARISON_SUMMARY_PART_BYTES", partBytes, 1);
        for (const char* jobs : jobCounts()) {
            SCOPED_TRACE(std::string("--jobs ") + jobs + ", parts of " + partBytes);
            const ProgramRun many =
                runProgram(summaryCommand, dir.path(), std::string("--jobs ") + jobs + " report");
            EXPECT_EQ(withoutRunTime(many.out), withoutRunTime(one.out));
            EXPECT_EQ(many.err, one.err);
            EXPECT_EQ(many.status, one.status);
        }
    }
    ::unsetenv("COMPARISON_SUMMARY_PART_BYTES");
}

}  // namespace
