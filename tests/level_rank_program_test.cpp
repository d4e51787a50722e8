// The six level-ranking programs, run as a user runs them: exact reports, edge cases, failures,
// and the same bytes as the plain C reference on generated families.
#include <gtest/gtest.h>

#include <string>

#include "built_programs.h"
#include "programs_under_test.h"
#include "test_support.h"

namespace {

// Builds small families of record files in a scratch directory, starts a ranking program there and
// checks its output, diagnostics and exit status. A family is four files, one in each size
// directory: record and levelRecords make the lines, writeFamily places them, and notices gives
// the progress text that opens the expected output. The files must be in place before run, since
// the programs take no arguments and find their input by relative path. The last test uses
// generated records and compares with the output of a reference program instead of literal text.
const std::string levelRankDir = built::levelRankDir;

const char* const sizes[] = {"2", "5", "25", "50"};

// The path is relative to the scratch directory, so the same text serves for writing a file and
// for the notices and diagnostics that quote it. The index must be 0 to 3; path("EM", 3) is
// "EM50/my_test_comp_loss.txt".
std::string path(const std::string& family, int index) {
    return family + sizes[index] + "/my_test_comp_loss.txt";
}

// Covers the first `files` files in size order. The file a run stopped at counts too, because its
// notice was printed before it was opened.
std::string notices(const std::string& family, int files = 4) {
    std::string text;
    for (int i = 0; i < files; ++i) {
        text += "Opening file:" + path(family, i) + "\nPlease wait...\n";
    }
    return text;
}

// One record in the documented layout; the losses decide the outcome.
std::string record(int generation, int balance, int initialisation, int scale, const char* first,
                   const char* second) {
    // The ranked fields stand at places 3 (generation), 4 (balance) and 7 (initialisation), the
    // numbers that levelRecords takes as `field`; the scale is at place 5.
    return "1\t 2\t " + std::to_string(generation) + "\t " + std::to_string(balance) + "\t " +
           std::to_string(scale) + "\t 6\t " + std::to_string(initialisation) + "\t =>\t  " +
           first + "  " + second + "\t 0.5\n";
}

// `good` records with level `level` that beat the second loss, and `other` that do not.
std::string levelRecords(int level, int good, int other, int field = 3) {
    std::string text;
    for (int i = 0; i < good + other; ++i) {
        // Records that do not win alternate between a tie and a smaller first loss; both count
        // towards the total only. With good = 1 and other = 3 the first losses are 2.0, 1.0, 0.5,
        // 1.0 against 1.0, so the level's share is 25 %.
        const char* first = i < good ? "2.0" : (i % 2 ? "1.0" : "0.5");
        // The two fields not under test stay at 0, a valid level for each of them. A `field` other
        // than 3, 4 or 7 would leave all three at 0.
        const int g = field == 3 ? level : 0;
        const int b = field == 4 ? level : 0;
        const int n = field == 7 ? level : 0;
        text += record(g, b, n, 2 << (i % 5), first, "1.0");
    }
    return text;
}

// Writes the four files of `family`; the first holds `first`, the others `rest`.
void writeFamily(const ScratchDirectory& dir, const std::string& family, const std::string& first,
                 const std::string& rest = "") {
    for (int i = 0; i < 4; ++i) {
        dir.write(path(family, i), i == 0 ? first : rest);
    }
}

ProgramRun run(const std::string& program, const ScratchDirectory& dir) {
    return runProgram(levelRankDir + "/" + program, dir.path());
}

// The shares are 1/3, 2/3, 1/3, 3/3 and 0/3 for levels 0 to 4. Levels 2 and 0 tie, and 2 comes
// first because of the swaps: 1 and then 3 take the lead, which leaves 3, 0, 2, 1, 4, and then 1
// changes places with 0. The bound agrees with sqrt(ln(2 / 0.01) / (2 n)), which is 0.4203 for n =
// 15.
TEST(LevelRankReport, WorkedExample) {
    ScratchDirectory dir;
    writeFamily(dir, "EM",
                levelRecords(0, 1, 2) + levelRecords(1, 2, 1) + levelRecords(2, 1, 2) +
                    levelRecords(3, 3, 0) + levelRecords(4, 0, 3));
    const ProgramRun result = run("level_rank_em_generation", dir);
    EXPECT_EQ(result.out, notices("EM") +
                              "Statistics of variable [generation] \n"
                              "I have used a total of 15 values\n"
                              "Order of values:\n"
                              "Pos 1: [3 ;  100]\n"
                              "Pos 2: [1 ; 66.67]\n"
                              "Pos 3: [2 ; 33.33]\n"
                              "Pos 4: [0 ; 33.33]\n"
                              "Pos 5: [4 ;    0]\n"
                              "Confidence interval bound (delta =    1 %) ::-->> 42.03 %\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
}

// A level without records has no share, and 1e+06 is printed in its place; equal values leave the
// levels in ascending order. Files of nothing but white space count as empty, and a total of 0
// makes the bound infinite.
TEST(LevelRankReport, NoRecordsAtAll) {
    ScratchDirectory dir;
    writeFamily(dir, "HMeans", "", "\n  \n");
    const ProgramRun result = run("level_rank_hmeans_balance", dir);
    EXPECT_EQ(result.out, notices("HMeans") +
                              "Statistics of variable [balance] \n"
                              "I have used a total of 0 values\n"
                              "Order of values:\n"
                              "Pos 1: [0 ; 1e+06]\n"
                              "Pos 2: [1 ; 1e+06]\n"
                              "Pos 3: [2 ; 1e+06]\n"
                              "Confidence interval bound (delta =    1 %) ::-->>  inf %\n");
    EXPECT_EQ(result.status, 0);
}

// Counts add up over the family: EM2 gives balance 0 one win in four, EM50 gives balance 2 two in
// two, 6 records in all. Balance 1 has none, and its 1e+06 sorts above a true 100.
TEST(LevelRankReport, EmptyLevelLeads) {
    ScratchDirectory dir;
    writeFamily(dir, "EM", levelRecords(0, 1, 3, 4));
    dir.write(path("EM", 3), levelRecords(2, 2, 0, 4));
    const ProgramRun result = run("level_rank_em_balance", dir);
    EXPECT_EQ(result.out, notices("EM") +
                              "Statistics of variable [balance] \n"
                              "I have used a total of 6 values\n"
                              "Order of values:\n"
                              "Pos 1: [1 ; 1e+06]\n"
                              "Pos 2: [2 ;  100]\n"
                              "Pos 3: [0 ;   25]\n"
                              "Confidence interval bound (delta =    1 %) ::-->> 66.45 %\n");
}

// One win and one tie give 50 %. In the second half a single win at level 4 still comes last,
// since the four empty levels rank above it. The bound can pass 100 %: it shrinks with the root of
// the total, from 162.8 for one record to 115.1 for two.
TEST(LevelRankReport, SingleRecordAndHalves) {
    ScratchDirectory dir;
    writeFamily(dir, "HMeans", levelRecords(1, 1, 1, 7));
    EXPECT_EQ(run("level_rank_hmeans_initialisation", dir).out,
              notices("HMeans") +
                  "Statistics of variable [initialisation] \n"
                  "I have used a total of 2 values\n"
                  "Order of values:\n"
                  "Pos 1: [0 ; 1e+06]\n"
                  "Pos 2: [1 ;   50]\n"
                  "Confidence interval bound (delta =    1 %) ::-->> 115.1 %\n");
    writeFamily(dir, "KMeans", levelRecords(4, 1, 0));
    const ProgramRun single = run("level_rank_kmeans_generation", dir);
    EXPECT_NE(single.out.find("I have used a total of 1 values\n"), std::string::npos);
    EXPECT_NE(single.out.find("Pos 5: [4 ;  100]\n"), std::string::npos);
    EXPECT_NE(single.out.find("::-->> 162.8 %\n"), std::string::npos);
}

// The order of tied levels is what the exchange sort gives: shares per level, then the levels in
// ranked order.
TEST(LevelRankReport, TiesFollowTheExchangeSort) {
    struct Case {
        const char* program;
        int field;
        // Pairs of wins and total, indexed by level: {3, 10} is 30 %, and {0, 0} is a level
        // without records.
        std::vector<std::pair<int, int>> goodOfTotal;
        std::vector<int> ranked;
    } const cases[] = {
        {"level_rank_em_balance", 4, {{1, 5}, {1, 5}, {3, 10}}, {2, 1, 0}},
        {"level_rank_em_balance", 4, {{3, 10}, {1, 2}, {1, 2}}, {1, 2, 0}},
        {"level_rank_em_generation", 3, {{2, 5}, {1, 10}, {2, 5}, {3, 5}, {2, 5}}, {3, 2, 0, 4, 1}},
        {"level_rank_em_initialisation", 7, {{1, 2}, {1, 2}}, {0, 1}},
        {"level_rank_em_initialisation", 7, {{1, 4}, {1, 2}}, {1, 0}},
        {"level_rank_em_initialisation", 7, {{0, 3}, {0, 0}}, {1, 0}},
    };
    // In the second case, shares 30, 50, 50, level 1 beats level 0 and takes its place, giving 1,
    // 0, 2; level 2 only equals level 1, so nothing moves; then level 2 beats level 0, giving 1,
    // 2, 0. Only a strictly greater share swaps. A stable sort would give 2, 0, 1 in the first
    // case, where 2, 1, 0 is expected.
    for (const Case& c : cases) {
        ScratchDirectory dir;
        std::string text;
        for (std::size_t level = 0; level < c.goodOfTotal.size(); ++level) {
            const auto [good, total] = c.goodOfTotal[level];
            text += levelRecords(static_cast<int>(level), good, total - good, c.field);
        }
        writeFamily(dir, "EM", text);
        const std::string out = run(c.program, dir).out;
        for (std::size_t p = 0; p < c.ranked.size(); ++p) {
            const std::string line =
                "Pos " + std::to_string(p + 1) + ": [" + std::to_string(c.ranked[p]) + " ; ";
            EXPECT_NE(out.find(line), std::string::npos) << c.program << "\n" << out;
        }
    }
}

// A level whose records are all ties has a share of 0 and ranks last, unlike a level without
// records. A nan loss compares false, so its record is counted but does not win: initialisation 1
// has one win in two.
TEST(LevelRankReport, AllIdLevelPrintsZero) {
    ScratchDirectory dir;
    writeFamily(dir, "EM",
                record(0, 0, 0, 2, "1.5", "1.5") + record(0, 0, 1, 4, "nan", "1") +
                    record(0, 0, 1, 8, "2", "1"));
    const std::string out = run("level_rank_em_initialisation", dir).out;
    EXPECT_NE(out.find("Pos 1: [1 ;   50]\nPos 2: [0 ;    0]\n"), std::string::npos) << out;
}

// Every failure: the notices printed so far, "Problem: stopping", status 255, and one line on
// standard error naming the program, the path and (where there is one) the line.
struct FailureCase {
    const char* name;
    const char* program;
    std::string firstFile;  // EM2 or HMeans2
    std::string lastFile;   // EM50 or HMeans50
    // The place of the failing file in the family: 1 when the first file stops the program, 4 when
    // the last one does.
    int noticesShown;
    std::string err;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FailureCase; without it a failing case would be shown as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class LevelRankFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(LevelRankFailure, StopsWithProblemAndDiagnostic) {
    const FailureCase& c = GetParam();
    ScratchDirectory dir;
    // A program without "hmeans" in its name gets the EM directories, so a kmeans case would need
    // a branch of its own here.
    const std::string family =
        std::string(c.program).find("hmeans") != std::string::npos ? "HMeans" : "EM";
    const std::string valid = levelRecords(1, 1, 1);
    dir.write(path(family, 0), c.firstFile);
    dir.write(path(family, 1), valid);
    dir.write(path(family, 2), valid);
    dir.write(path(family, 3), c.lastFile);
    const ProgramRun result = run(c.program, dir);
    EXPECT_EQ(result.out, notices(family, c.noticesShown) + "Problem: stopping\n");
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, LevelRankFailure,
    ::testing::Values(
        FailureCase{"UnexpectedScaleInLastFile", "level_rank_em_generation", levelRecords(0, 1, 1),
                    levelRecords(2, 1, 1) + record(1, 1, 1, 3, "1", "2"), 4,
                    "level_rank_em_generation: EM50/my_test_comp_loss.txt:3: unexpected scale "
                    "value 3 (expected 2, 4, 8, 16 or 32)\n"},
        FailureCase{"LevelOutOfRange", "level_rank_hmeans_balance", record(0, 3, 0, 2, "1", "2"),
                    "", 1,
                    "level_rank_hmeans_balance: HMeans2/my_test_comp_loss.txt:1: balance value 3 "
                    "is outside the levels 0 to 2\n"},
        FailureCase{"NegativeLevel", "level_rank_em_initialisation", "",
                    record(0, 0, -1, 2, "1", "2"), 4,
                    "level_rank_em_initialisation: EM50/my_test_comp_loss.txt:1: initialisation "
                    "value -1 is outside the levels 0 to 1\n"},
        FailureCase{"HeaderLine", "level_rank_em_balance", "gen bal\n" + levelRecords(0, 1, 1), "",
                    1,
                    "level_rank_em_balance: EM2/my_test_comp_loss.txt:1: expected an integer for "
                    "param1, found \"gen\"\n"},
        FailureCase{"CutOffLastRecord", "level_rank_em_generation", "",
                    levelRecords(0, 1, 1) + "1 2 3 4 8 6 0 => 1.5 2.5", 4,
                    "level_rank_em_generation: EM50/my_test_comp_loss.txt:3: record cut off: "
                    "expected a real for thirdValue, found the end of the file\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A program checks the range of the field it ranks and no other: balance 7 and initialisation 9
// pass, and generation 4 is the highest level. The TEST_P cases run under the prefix Failures/, so
// this plain TEST can share their suite name.
TEST(LevelRankFailure, OtherFieldOutOfRangeIsAccepted) {
    ScratchDirectory dir;
    writeFamily(dir, "EM", record(4, 7, 9, 2, "2", "1"));
    const ProgramRun result = run("level_rank_em_generation", dir);
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("Pos 5: [4 ;  100]\n"), std::string::npos) << result.out;
}

TEST(LevelRankFailure, MissingFamilyAndUnreadablePath) {
    ScratchDirectory dir;
    writeFamily(dir, "EM", levelRecords(0, 1, 1));
    // Only the EM directories exist: the HMeans programs stop at their first path.
    const ProgramRun missing = run("level_rank_hmeans_balance", dir);
    EXPECT_EQ(missing.out, notices("HMeans", 1) + "Problem: stopping\n");
    EXPECT_EQ(missing.status, 255);
    EXPECT_EQ(missing.err,
              "level_rank_hmeans_balance: HMeans2/my_test_comp_loss.txt: cannot open: No such "
              "file or directory\n");
    EXPECT_EQ(run("level_rank_em_balance", dir).status, 0);

    // A path that names a directory opens but cannot be read.
    dir.write("KMeans2/my_test_comp_loss.txt/inner", "");
    // The diagnostic has a line number because the open succeeded and the first read failed; the
    // failed open above has none.
    const ProgramRun directory = run("level_rank_kmeans_generation", dir);
    EXPECT_EQ(directory.out, notices("KMeans", 1) + "Problem: stopping\n");
    EXPECT_EQ(directory.status, 255);
    EXPECT_EQ(directory.err,
              "level_rank_kmeans_generation: KMeans2/my_test_comp_loss.txt:1: read error: Is a "
              "directory\n");
}

// The programs print what the plain C reference on fscanf and printf prints.
TEST(LevelRankDifferential, SameBytesAsReference) {
    for (const char* layout : {"documented", "varied", "exotic"}) {
        ScratchDirectory dir;
        // The seed restarts for each layout and rises with each file, so the twelve files of a
        // layout get different seeds and a failing run can be repeated.
        int seed = 1;
        for (const char* family : {"EM", "HMeans", "KMeans"}) {
            for (int i = 0; i < 4; ++i) {
                const std::string target = dir.path() + "/" + path(family, i);
                dir.write(path(family, i), "");
                const std::string args = "--seed " + std::to_string(seed++) + " --records " +
                                         std::to_string(100 + 450 * i) + " --layout " + layout +
                                         " " + quoted(target);
                ASSERT_EQ(runProgram(makeComparisonFile, dir.path(), args).status, 0);
            }
        }
        for (const Program& program : programs) {
            if (!program.ranksLevels()) {
                continue;
            }
            const ProgramRun expected =
                runProgram(program.reference(), dir.path(), program.referenceArguments());
            const ProgramRun actual = runProgram(program.binary(), dir.path());
            EXPECT_EQ(actual.out, expected.out) << program.name << " on " << layout;
            EXPECT_EQ(actual.status, expected.status);
            EXPECT_EQ(actual.err, "");
        }
    }
}

}  // namespace
