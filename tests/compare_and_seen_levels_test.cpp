// comparison_summary with the levels that occur (--levels seen) and compare of two result sets:
// the exact bytes of their text reports, their failures and usage errors, and the same output
// whatever the number of jobs and the parts a file is read in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "built_programs.h"
#include "test_support.h"

namespace {

ProgramRun summaryRun(const ScratchDirectory& dir, const std::string& arguments) {
    return runProgram(summaryCommand, dir.path(), arguments);
}

// A record with the given param2 and generation; Good if `good`.
std::string param2Record(int param2, int generation, bool good, int scale = 8) {
    return "1\t " + std::to_string(param2) + "\t " + std::to_string(generation) + "\t 1\t " +
           std::to_string(scale) + "\t 6\t 0\t =>\t  " + (good ? "2.5" : "0.5") + "  1.5\t 0.5\n";
}

// Records of param2 `value`: `good` Good ones and `other` others.
std::string records(int value, int good, int other) {
    std::string text;
    for (int i = 0; i < good + other; ++i) {
        text += param2Record(value, 0, i < good);
    }
    return text;
}

TEST(SeenLevels, ExactlyTheValuesThatOccurRankedAsTheFixedProgramsRank) {
    ScratchDirectory dir;
    // Shares by ascending value: -7: 0.4, -1: 0.1, 0: 0.4, 5: 0.6, 2147483647: 0.4, which the
    // exchange sort ranks as the fourth, third, first, fifth and second value.
    dir.write("a.txt", records(5, 3, 2) + records(-1, 1, 9) + records(2147483647, 2, 3));
    dir.write("b.txt", records(0, 4, 6) + records(-7, 2, 3));
    const ProgramRun run = summaryRun(dir, "rank --field param2 --levels seen a.txt b.txt");
    EXPECT_EQ(run.out,
              "Opening file:a.txt\nPlease wait...\n"
              "Opening file:b.txt\nPlease wait...\n"
              "Statistics of variable [param2] \n"
              "I have used a total of 35 values\n"
              "Order of values:\n"
              "Pos 1: [5 ;   60]\n"
              "Pos 2: [0 ;   40]\n"
              "Pos 3: [-7 ;   40]\n"
              "Pos 4: [2147483647 ;   40]\n"
              "Pos 5: [-1 ;   10]\n"
              "Confidence interval bound (delta =    1 %) ::-->> 27.51 %\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

TEST(SeenLevels, NoRecordsNoLevels) {
    ScratchDirectory dir;
    dir.write("empty.txt", "");
    const ProgramRun run = summaryRun(dir, "rank --field param2 --levels seen --quiet empty.txt");
    EXPECT_EQ(run.out,
              "Statistics of variable [param2] \n"
              "I have used a total of 0 values\n"
              "Order of values:\n"
              "Confidence interval bound (delta =    1 %) ::-->>  inf %\n");
    EXPECT_EQ(run.status, 0);
}

// 40,000 distinct values in the first file and 30,000 more in the second, the 65,537th of them
// on line 25,537 of the second.
void writeManyValues(const ScratchDirectory& dir) {
    std::string first;
    std::string second;
    for (int i = 0; i < 70000; ++i) {
        (i < 40000 ? first : second) += param2Record(i % 3 == 0 ? -i : i, 0, i % 2 == 0);
    }
    dir.write("first.txt", first);
    dir.write("second.txt", second);
}

TEST(SeenLevels, The65537thValueIsAFailureAtItsRecord) {
    ScratchDirectory dir;
    writeManyValues(dir);
    const ProgramRun run =
        summaryRun(dir, "rank --field param2 --levels seen first.txt second.txt");
    EXPECT_EQ(run.out,
              "Opening file:first.txt\nPlease wait...\n"
              "Opening file:second.txt\nPlease wait...\n"
              "Problem: stopping\n");
    EXPECT_EQ(run.err,
              "comparison_summary: second.txt:25537: param2 value 65536 is the 65537th distinct "
              "value; --levels seen takes at most 65536 levels\n");
    EXPECT_EQ(run.status, 255);
    // 65,536 values are allowed.
    const ProgramRun first = summaryRun(dir, "rank --field param2 --levels seen --quiet first.txt");
    EXPECT_EQ(first.status, 0);
}

// Several jobs, files read whole and in parts, print what one job prints.
void expectSameForEveryJobCount(const ScratchDirectory& dir, const std::string& arguments,
                                const std::vector<const char*>& partSizes) {
    ::unsetenv("COMPARISON_SUMMARY_PART_BYTES");
    const ProgramRun one = summaryRun(dir, "--jobs 1 " + arguments);
    for (const char* partBytes : partSizes) {
        ::setenv("COMPARISON_SUMMARY_PART_BYTES", partBytes, 1);
        for (const char* jobs : everyRoundOr<const char*>({"2", "8"}, {"8"})) {
            SCOPED_TRACE("--jobs " + std::string(jobs) + " " + arguments + ", parts of " +
                         partBytes);
            const ProgramRun many =
                summaryRun(dir, "--jobs " + std::string(jobs) + " " + arguments);
            EXPECT_EQ(many.out, one.out);
            EXPECT_EQ(many.err, one.err);
            EXPECT_EQ(many.status, one.status);
        }
    }
    ::unsetenv("COMPARISON_SUMMARY_PART_BYTES");
}

TEST(SeenLevels, InPartsAsInOneReading) {
    ScratchDirectory dir;
    writeManyValues(dir);
    std::string mixed;
    for (int i = 0; i < 3000; ++i) {
        mixed += param2Record((i * 7919) % 101 - 50, i % 5, i % 3 == 0);
    }
    dir.write("mixed.txt", mixed);
    // The limit passed in a part whose own values are fewer, and in a file of its own.
    for (const char* arguments : {"rank --field param2 --levels seen first.txt second.txt",
                                  "rank --field param2 --levels seen second.txt first.txt",
                                  "rank --field param2 --levels seen --format csv first.txt "
                                  "first.txt"}) {
        expectSameForEveryJobCount(dir, arguments, {"", "400000"});
    }
    for (const char* arguments :
         {"rank --field param2 --levels seen --format csv mixed.txt mixed.txt",
          "compare --field param2 --levels seen --a mixed.txt --b mixed.txt",
          "compare --field generation --format json --a mixed.txt --b mixed.txt mixed.txt"}) {
        expectSameForEveryJobCount(dir, arguments, {"", "997", "20000"});
    }
}

TEST(Compare, TextReportOfTwoSets) {
    ScratchDirectory dir;
    // Levels 0 to 2 in A, 0 and 3 in B: level 1 and 2 have no records in B, level 3 none in A,
    // and with --levels auto A's ranking has no level 3.
    const std::string a = records(0, 3, 7) + records(1, 1, 1) + records(2, 0, 1);
    const std::string b = records(0, 9, 1) + records(3, 2, 0);
    dir.write("A/EM2/my_test_comp_loss.txt", a);
    dir.write("A/EM5/my_test_comp_loss.txt", "");
    dir.write("A/EM25/my_test_comp_loss.txt", "");
    dir.write("A/EM50/my_test_comp_loss.txt", "");
    dir.write("B/EM2/my_test_comp_loss.txt", "");
    dir.write("B/EM5/my_test_comp_loss.txt", b);
    dir.write("B/EM25/my_test_comp_loss.txt", "");
    dir.write("B/EM50/my_test_comp_loss.txt", "");
    const ProgramRun run =
        summaryRun(dir, "compare --field param2 --levels auto --family EM --quiet A B");
    EXPECT_EQ(run.out,
              "Comparison of variable [param2] (delta = 0.01)\n"
              "A: A: 13 values\n"
              "B: B: 12 values\n"
              "Level 0: A Good 3 of 10 = 30 % (Pos 2), B Good 9 of 10 = 90 % (Pos 4): B - A = 60 "
              "%, interval [4.3027 %, 83.7405 %], Fisher p = 0.0197666, Holm p = 0.0197666\n"
              "Level 1: A Good 1 of 2 = 50 % (Pos 1), B no records (Pos 1): no difference, no "
              "test\n"
              "Level 2: A Good 0 of 1 = 0 % (Pos 3), B no records (Pos 2): no difference, no "
              "test\n"
              "Level 3: A no records, B Good 2 of 2 = 100 % (Pos 3): no difference, no test\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    // The same sets as files, with the notices of A's files before B's.
    const ProgramRun files =
        summaryRun(dir,
                   "compare --field param2 --levels 4 --a A/EM2/my_test_comp_loss.txt --b "
                   "B/EM5/my_test_comp_loss.txt");
    EXPECT_EQ(files.out.rfind("Opening file:A/EM2/my_test_comp_loss.txt\nPlease wait...\n"
                              "Opening file:B/EM5/my_test_comp_loss.txt\nPlease wait...\n"
                              "Comparison of variable [param2] (delta = 0.01)\n"
                              "A: A/EM2/my_test_comp_loss.txt: 13 values\n",
                              0),
              0u)
        << files.out;
    EXPECT_NE(files.out.find("Level 3: A no records (Pos 1), B Good 2 of 2 = 100 % (Pos 3)"),
              std::string::npos)
        << files.out;
}

// With --keep-going a file that fails is left out of its set, said on standard error as a run
// that stops says it, and listed after the report, A's then B's; the status is 255. The report is
// that of the files that read to the end, under the titles of the sets as given.
TEST(Compare, KeepGoingLeavesOutTheFilesThatFail) {
    ScratchDirectory dir;
    dir.write("good.txt",
              param2Record(0, 1, true) + param2Record(0, 3, false) + param2Record(0, 3, true));
    dir.write("broken.txt", param2Record(0, 1, true) + "1 2 3 4 8 6 0 -> 1 2 3\n");
    const ProgramRun alone =
        summaryRun(dir, "compare --field generation --a good.txt --b good.txt");
    ASSERT_EQ(alone.status, 0) << alone.err;
    const std::string notices = "Opening file:good.txt\nPlease wait...\n";
    const std::string report = alone.out.substr(2 * notices.size());
    const auto retitled = [&report](const std::string& a, const std::string& b) {
        std::string text = report;
        text.replace(text.find("A: good.txt:"), 12, "A: " + a + ":");
        text.replace(text.find("B: good.txt:"), 12, "B: " + b + ":");
        return text;
    };
    // Before the subcommand or after it, as the common options may be.
    for (const char* arguments :
         {"--keep-going compare --field generation --a good.txt broken.txt --b missing.txt "
          "good.txt",
          "compare --field generation --a good.txt broken.txt --b missing.txt good.txt "
          "--keep-going"}) {
        SCOPED_TRACE(arguments);
        const ProgramRun run = summaryRun(dir, arguments);
        EXPECT_EQ(run.out, notices +
                               "Opening file:broken.txt\nPlease wait...\n"
                               "Opening file:missing.txt\nPlease wait...\n" +
                               notices + retitled("good.txt, broken.txt", "missing.txt, good.txt") +
                               "Files left out of A: 1\n"
                               "broken.txt:2: expected \"=>\" after initialisation, found \"->\"\n"
                               "Files left out of B: 1\n"
                               "missing.txt: cannot open: No such file or directory\n");
        EXPECT_EQ(run.err,
                  "comparison_summary: broken.txt:2: expected \"=>\" after initialisation, found "
                  "\"->\"\n"
                  "comparison_summary: missing.txt: cannot open: No such file or directory\n");
        EXPECT_EQ(run.status, 255);
    }
    // A level out of range leaves its file out as well.
    const ProgramRun level =
        summaryRun(dir,
                   "compare --field generation --levels 2 --keep-going --quiet --a good.txt --b "
                   "good.txt");
    EXPECT_EQ(level.out,
              "Comparison of variable [generation] (delta = 0.01)\n"
              "A: good.txt: 0 values\n"
              "B: good.txt: 0 values\n"
              "Level 0: A no records (Pos 1), B no records (Pos 1): no difference, no test\n"
              "Level 1: A no records (Pos 2), B no records (Pos 2): no difference, no test\n"
              "Files left out of A: 1\n"
              "good.txt:2: generation value 3 is outside the levels 0 to 1\n"
              "Files left out of B: 1\n"
              "good.txt:2: generation value 3 is outside the levels 0 to 1\n");
    EXPECT_EQ(level.status, 255);
    // Where nothing fails, the report as without the option, the lists empty, and status 0.
    const ProgramRun whole =
        summaryRun(dir, "compare --field generation --keep-going --a good.txt --b good.txt");
    EXPECT_EQ(whole.out, alone.out + "Files left out of A: 0\nFiles left out of B: 0\n");
    EXPECT_EQ(whole.err, "");
    EXPECT_EQ(whole.status, 0);
}

// The headings name the sets as every diagnostic names a path: one that holds a control
// character or a byte that is not UTF-8 in double quotes with C escapes, each file of a list on
// its own, so that the heading stays one line and no byte of a name reaches the terminal.
TEST(Compare, HeadingsShowThePathsQuoted) {
    ScratchDirectory dir;
    const std::string odd = "A\n\033[31m";
    for (const char* size : {"2", "5", "25", "50"}) {
        dir.write(odd + "/EM" + size + "/my_test_comp_loss.txt", param2Record(0, 1, true));
        dir.write(std::string("B/EM") + size + "/my_test_comp_loss.txt", param2Record(0, 1, false));
    }
    dir.write("a\tb.txt", param2Record(0, 1, true));
    dir.write("plain.txt", param2Record(0, 1, false));
    dir.write("c\377.txt", param2Record(0, 1, false));
    const ProgramRun family =
        summaryRun(dir, "compare --field generation --quiet --family EM " + quoted(odd) + " B");
    EXPECT_EQ(family.out.substr(0, family.out.find("Level 0")),
              "Comparison of variable [generation] (delta = 0.01)\n"
              "A: \"A\\n\\033[31m\": 4 values\n"
              "B: B: 4 values\n");
    const std::string files = "compare --field generation --quiet --a " + quoted("a\tb.txt") +
                              " plain.txt --b " + quoted("c\377.txt");
    const ProgramRun text = summaryRun(dir, files);
    EXPECT_EQ(text.out.substr(0, text.out.find("Level 0")),
              "Comparison of variable [generation] (delta = 0.01)\n"
              "A: \"a\\tb.txt\", plain.txt: 2 values\n"
              "B: \"c\\377.txt\": 1 values\n");
    // Markdown shows them so too, in its heading and its cells.
    const ProgramRun markdown = summaryRun(dir, "--format markdown " + files);
    EXPECT_EQ(markdown.out.substr(0, markdown.out.find("\n## Files of A")),
              "# Comparison of generation: \"a\\\\tb.txt\", plain.txt (A) and \"c\\\\377.txt\" "
              "(B)\n\n"
              "| field | delta | title_a | records_a | title_b | records_b |\n"
              "|---|---|---|---|---|---|\n"
              "| generation | 0.01 | \"a\\\\tb.txt\", plain.txt | 2 | \"c\\\\377.txt\" | 1 |\n");
    const ProgramRun folders =
        summaryRun(dir, "--format markdown compare --field generation --quiet --family EM " +
                            quoted(odd) + " B");
    EXPECT_EQ(folders.out.substr(0, folders.out.find("\n\n")),
              "# Comparison of generation: \"A\\\\n\\\\033\\[31m\" (A) and B (B)");
}

struct FailureCase {
    const char* name;
    const char* arguments;
    const char* out;  // standard output, in text
    const char* err;
};

// A: good.txt; B: good.txt then broken.txt, whose second record is not one.
const FailureCase failureCases[] = {
    {"BrokenFileInB", "compare --field generation --a good.txt --b good.txt broken.txt",
     "Opening file:good.txt\nPlease wait...\nOpening file:good.txt\nPlease wait...\n"
     "Opening file:broken.txt\nPlease wait...\nProblem: stopping\n",
     "comparison_summary: broken.txt:2: expected \"=>\" after initialisation, found \"->\"\n"},
    {"BrokenFileInA", "compare --field generation --a broken.txt --b good.txt",
     "Opening file:broken.txt\nPlease wait...\nProblem: stopping\n",
     "comparison_summary: broken.txt:2: expected \"=>\" after initialisation, found \"->\"\n"},
    {"UnknownFamily", "compare --field generation --family KMeans A B",
     "Opening file:A/KMeans2/my_test_comp_loss.txt\nPlease wait...\nProblem: stopping\n",
     "comparison_summary: A/KMeans2/my_test_comp_loss.txt: cannot open: No such file or "
     "directory\n"},
    {"LevelOutOfRange", "compare --field generation --levels 2 --a good.txt --b good.txt",
     "Opening file:good.txt\nPlease wait...\nProblem: stopping\n",
     "comparison_summary: good.txt:2: generation value 3 is outside the levels 0 to 1\n"},
};

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class CompareFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CompareFailures, AsRankFails) {
    ScratchDirectory dir;
    dir.write("good.txt", param2Record(0, 1, true) + param2Record(0, 3, false));
    dir.write("broken.txt", param2Record(0, 1, true) + "1 2 3 4 8 6 0 -> 1 2 3\n");
    // Folders without the family (a folder that is not there at all is a usage error).
    dir.write("A/other.txt", "");
    dir.write("B/other.txt", "");
    const ProgramRun text = summaryRun(dir, GetParam().arguments);
    EXPECT_EQ(text.out, GetParam().out);
    EXPECT_EQ(text.err, GetParam().err);
    EXPECT_EQ(text.status, 255);
    // In the machine formats standard output stays empty, and the rest goes to standard error.
    const ProgramRun json = summaryRun(dir, std::string("--format json ") + GetParam().arguments);
    EXPECT_EQ(json.out, "");
    EXPECT_EQ(json.err, std::string(GetParam().out) + GetParam().err);
    EXPECT_EQ(json.status, 255);
}

INSTANTIATE_TEST_SUITE_P(Table, CompareFailures, ::testing::ValuesIn(failureCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct CompareUsageCase {
    const char* arguments;
    const char* what;  // the words between "comparison_summary: " and "; see ..."
};

const CompareUsageCase compareUsageCases[] = {
    {"compare --family EM A B", "compare needs --field NAME"},
    {"compare --field generation --family EM A",
     "compare --family NAME needs two folders, DIR_A "
     "and DIR_B"},
    {"compare --field generation --family EM A B C",
     "compare --family NAME needs two folders, DIR_A and DIR_B"},
    {"compare --field generation --family EM A B --a x.txt",
     "compare reads either --family with two folders or --a and --b files, not both"},
    {"compare --field generation --a x.txt",
     "compare needs --family NAME DIR_A DIR_B, or files after both --a and --b"},
    {"compare --field generation A B", "compare takes folders only with --family"},
    {"compare --field generation --a - --b -", "compare reads standard input ('-') once at most"},
    {"compare --field param1 --a x.txt --b y.txt", "--levels is needed for the field param1"},
    {"compare --field generation --levels none --a x.txt --b y.txt",
     "--levels: expected a level count from 1 to 65536, auto or seen, found 'none'"},
    {"compare --field generation --family '' A B", "--family: the name is empty"},
};

void PrintTo(const CompareUsageCase& c, std::ostream* out) {
    *out << "comparison_summary " << c.arguments;
}

class CompareUsageErrors : public ::testing::TestWithParam<CompareUsageCase> {};

TEST_P(CompareUsageErrors, OneLineWithHintAndStatusTwo) {
    ScratchDirectory dir;
    const ProgramRun run = summaryRun(dir, GetParam().arguments);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string("comparison_summary: ") + GetParam().what +
                           "; see comparison_summary --help\n");
    EXPECT_EQ(run.status, 2);
}

INSTANTIATE_TEST_SUITE_P(Table, CompareUsageErrors, ::testing::ValuesIn(compareUsageCases),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

}  // namespace

// A ranking's Markdown heading names its files as the comparison's does, each quoted on its own,
// also where --keep-going left one of them out.
TEST(Rank, MarkdownHeadingShowsEachPathQuotedWithAFileLeftOut) {
    ScratchDirectory dir;
    dir.write("a\tb.txt", param2Record(0, 1, true));
    dir.write("broken.txt", "junk\n");
    dir.write("plain.txt", param2Record(0, 1, false));
    const std::string files = quoted("a\tb.txt") + " broken.txt plain.txt";
    for (const std::string& given :
         {"--keep-going --format markdown rank --field generation --quiet " + files,
          "--format markdown rank --field generation --quiet " + files + " --keep-going"}) {
        const ProgramRun run = summaryRun(dir, given);
        EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
                  "# Ranking of generation: \"a\\\\tb.txt\", broken.txt, plain.txt")
            << given;
    }
}
