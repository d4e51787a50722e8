// The two outcome-test programs, run as a user runs them: exact scale blocks, edge cases,
// failures, and the same bytes as the plain C reference on fscanf, printf and rand().
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "built_programs.h"
#include "test_support.h"

namespace {

// Writes a loss file into a scratch directory, starts an outcome-test program there and checks its
// output, diagnostics and status. Each program reads one fixed file name, so a test must write the
// name that belongs to the program it runs. The helpers build input with chosen numbers of good,
// bad and undecided records for a scale value, and the report has one block for each of 2, 4, 8,
// 16 and 32. Where a simulated fraction is to be checked, the outputs of two runs are compared
// instead of literal text.
const std::string outcomeTestDir = built::outcomeTestDir;
const std::string referenceOutcomeTest = built::referenceOutcomeTest;

// Only the scale and the two losses vary. The outcome is Good when the first loss is the greater,
// Bad when it is the smaller, and Id otherwise.
std::string record(int scale, const char* first, const char* second) {
    return "1\t 2\t 3\t 1\t " + std::to_string(scale) + "\t 6\t 1\t =>\t  " + first + "  " +
           second + "\t 0.5\n";
}

std::string records(int scale, int good, int bad, int id) {
    std::string text;
    for (int i = 0; i < good; ++i)
        text += record(scale, "2", "1");
    for (int i = 0; i < bad; ++i)
        text += record(scale, "1", "2");
    // Every second Id record holds a nan, which is neither greater nor smaller than 1 and so falls
    // under Id just as equal losses do.
    for (int i = 0; i < id; ++i)
        text += record(scale, i % 2 ? "nan" : "1", "1");
    return text;
}

std::string notice(const char* path) {
    return std::string("Opening file:") + path + "\nPlease wait...\n";
}

// The percentage as this C library prints it; a scale value without records gives 0 / 0.
std::string printed(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

ProgramRun run(const char* program, const ScratchDirectory& dir) {
    return runProgram(outcomeTestDir + "/" + program, dir.path());
}

TEST(OutcomeTestReport, ThreeGoodOneBad) {
    ScratchDirectory dir;
    // Scale 2 has 3 good of 4, hence 75 and 25 %; scale 4 has 1 good of 3, hence 33.33 and 66.67
    // %. The checks on these two blocks stop before the fraction, which comes from random draws,
    // while the blocks of 8 and 16 have a certain 0.
    dir.write("my_test_comp_loss.txt", records(2, 3, 1, 0) + records(4, 1, 2, 0) +
                                           records(8, 1, 0, 0) + records(16, 0, 0, 2));
    const ProgramRun result = run("outcome_test_loss", dir);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    const std::string& out = result.out;
    EXPECT_EQ(out.rfind(notice("my_test_comp_loss.txt"), 0), 0u);
    EXPECT_NE(
        out.find("\n2: Good:3 (=  75 %) // Bad:1 (=  25 %) // Id:0 (=   0 %)\n -> Theoretical "
                 "fraction of prop. (G/B) at least as favorable (with H0=observed config. "
                 "drawn at random):"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find("\n4: Good:1 (=33.33 %) // Bad:2 (=66.67 %) // Id:0 (=   0 %)\n"),
              std::string::npos);
    // One record: 100 for its outcome; Good without Bad (+infinity) and all Id (NaN) never count.
    EXPECT_NE(
        out.find("\n8: Good:1 (= 100 %) // Bad:0 (=   0 %) // Id:0 (=   0 %)\n -> Theoretical "
                 "fraction of prop. (G/B) at least as favorable (with H0=observed config. "
                 "drawn at random):0\n\n"),
        std::string::npos);
    EXPECT_NE(out.find("\n16: Good:0 (=   0 %) // Bad:0 (=   0 %) // Id:2 (= 100 %)\n -> "
                       "Theoretical fraction of prop. (G/B) at least as favorable (with "
                       "H0=observed config. drawn at random):0\n\n"),
              std::string::npos);
}

TEST(OutcomeTestReport, EmptyFilePrintsFiveEmptyBlocks) {
    ScratchDirectory dir;
    dir.write("my_test_comp_max_loss.txt", "\n\t \n");
    // volatile keeps the division at run time. The sign of 0 / 0 can differ between a folded
    // constant and the processor's result, and printf may show it as nan or -nan, which would
    // change the expected text.
    volatile double zero = 0.0;
    const std::string nan = printed("%4.4g", zero / zero);
    std::string expected = notice("my_test_comp_max_loss.txt");
    for (const char* scale : {"2", "4", "8", "16", "32"}) {
        expected += std::string(scale) + ": Good:0 (=" + nan + " %) // Bad:0 (=" + nan +
                    " %) // Id:0 (=" + nan +
                    " %)\n -> Theoretical fraction of prop. (G/B) at least as favorable (with "
                    "H0=observed config. drawn at random):0\n\n";
    }
    const ProgramRun result = run("outcome_test_max_loss", dir);
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.status, 0);
}

// Scale values outside the five, 0 and -2 included, change nothing. The outputs are compared
// whole, fractions too, so a skipped record must not use up random numbers, and two runs must draw
// the same ones.
TEST(OutcomeTestReport, OtherScaleValuesAreSkipped) {
    ScratchDirectory dir;
    const std::string only8 = records(8, 2, 1, 1);
    dir.write("my_test_comp_loss.txt", only8);
    const std::string plain = run("outcome_test_loss", dir).out;
    dir.write("my_test_comp_loss.txt", records(0, 1, 1, 1) + only8 + records(1, 2, 0, 0) +
                                           records(3, 0, 1, 0) + records(64, 1, 0, 0) +
                                           records(-2, 1, 1, 0));
    EXPECT_EQ(run("outcome_test_loss", dir).out, plain);
}

TEST(OutcomeTestReport, BothProgramsPrintTheSameBlocks) {
    ScratchDirectory dir;
    const std::string text = records(2, 5, 3, 1) + records(32, 2, 7, 0);
    dir.write("my_test_comp_loss.txt", text);
    dir.write("my_test_comp_max_loss.txt", text);
    std::string loss = run("outcome_test_loss", dir).out;
    std::string maxLoss = run("outcome_test_max_loss", dir).out;
    // The notices name different files, so they are cut off before the blocks are compared.
    loss.erase(0, notice("my_test_comp_loss.txt").size());
    maxLoss.erase(0, notice("my_test_comp_max_loss.txt").size());
    EXPECT_EQ(loss, maxLoss);
}

struct OutcomeFailureCase {
    const char* name;
    std::string text;  // empty: the file is missing
    // What follows the file name in the diagnostic, from the colon on: with a line number for a
    // bad record, without one for a failed open.
    std::string err;
};

void PrintTo(const OutcomeFailureCase& c, std::ostream* os) {
    *os << c.name;
}

class OutcomeTestFailure : public ::testing::TestWithParam<OutcomeFailureCase> {};

TEST_P(OutcomeTestFailure, StopsWithProblemAndDiagnostic) {
    ScratchDirectory dir;
    if (!GetParam().text.empty()) {
        dir.write("my_test_comp_loss.txt", GetParam().text);
    }
    const ProgramRun result = run("outcome_test_loss", dir);
    EXPECT_EQ(result.out, notice("my_test_comp_loss.txt") + "Problem: stopping\n");
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.err, "outcome_test_loss: my_test_comp_loss.txt" + GetParam().err + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Failures, OutcomeTestFailure,
    ::testing::Values(OutcomeFailureCase{"Missing", "", ": cannot open: No such file or directory"},
                      OutcomeFailureCase{"BrokenToken",
                                         records(2, 1, 1, 0) + "1 2 3 4 8 6 0 -> 1 2 3\n",
                                         ":3: expected \"=>\" after initialisation, found \"->\""},
                      OutcomeFailureCase{"TrailingText", records(2, 1, 1, 0) + "done\n",
                                         ":3: expected an integer for param1, found \"done\""}),
    [](const auto& info) { return std::string(info.param.name); });

// The case with a single record leaves at least four of the five blocks empty, so the 0 / 0
// percentages are compared as well.
TEST(OutcomeTestDifferential, SameBytesAsReference) {
    struct Case {
        const char* layout;
        int records;
    } const cases[] = {{"documented", 3000}, {"varied", 2000}, {"exotic", 2000}, {"documented", 1}};
    int seed = 100;
    for (const Case& c : cases) {
        ScratchDirectory dir;
        for (const char* name : {"my_test_comp_loss.txt", "my_test_comp_max_loss.txt"}) {
            const std::string args = "--seed " + std::to_string(seed++) + " --records " +
                                     std::to_string(c.records) + " --layout " + c.layout + " " +
                                     quoted(dir.path() + "/" + name);
            ASSERT_EQ(runProgram(makeComparisonFile, dir.path(), args).status, 0);
            const ProgramRun expected = runProgram(referenceOutcomeTest, dir.path(), name);
            // The reference takes the file name as an argument, while here the name picks the
            // program. The std::string makes this a comparison of text, not of pointers.
            const ProgramRun actual =
                run(name == std::string("my_test_comp_loss.txt") ? "outcome_test_loss"
                                                                 : "outcome_test_max_loss",
                    dir);
            EXPECT_EQ(actual.out, expected.out) << c.layout << " " << name;
            EXPECT_EQ(actual.status, 0);
            EXPECT_EQ(actual.err, "");
        }
    }
}

}  // namespace
