// COMPARISON_READER_ISA as a user sets it: each build of the reader's first stage that the
// machine runs prints the same report as the default; any other value is refused before anything
// is printed, with status 2 and one line that names the variable.
#include <gtest/gtest.h>

#include <string>

#include "programs_under_test.h"
#include "test_support.h"

namespace {

ProgramRun runWithInstructionSet(const Program& program, const std::string& value) {
    return runShell(EXAMPLES_DIR, "COMPARISON_READER_ISA=" + quoted(value) + " " +
                                      programCommand(program.binary()));
}

TEST(ReaderInstructionSet, EveryBuildPrintsTheSameReport) {
    for (const Program& program : programs) {
        const ProgramRun plain = runWithInstructionSet(program, "plain");
        const ProgramRun usual = runProgram(program.binary(), EXAMPLES_DIR);
        EXPECT_EQ(plain.status, 0) << program.name << ": " << plain.err;
        EXPECT_EQ(plain.out, usual.out) << program.name;
        for (const char* value : {"avx2", "sse2", "neon", ""}) {
            const ProgramRun run = runWithInstructionSet(program, value);
            if (run.status == 2) {  // a build this processor or this build lacks
                EXPECT_EQ(run.out, "") << program.name << " " << value;
                EXPECT_EQ(run.err, program.name + ": COMPARISON_READER_ISA=" + value +
                                       ": not available on this processor or in this build; " +
                                       "this program takes " +
                                       run.err.substr(run.err.find("takes ") + 6))
                    << value;
                continue;
            }
            EXPECT_EQ(run.status, 0) << program.name << " " << value << ": " << run.err;
            EXPECT_EQ(run.out, usual.out) << program.name << " " << value;
            EXPECT_EQ(run.err, "") << program.name << " " << value;
        }
    }
}

TEST(ReaderInstructionSet, RefusesAnUnknownValue) {
    for (const Program& program : programs) {
        for (const char* value : {"avx512", "AVX2", "plain ", "x"}) {
            const ProgramRun run = runWithInstructionSet(program, value);
            EXPECT_EQ(run.status, 2) << program.name << " " << value;
            EXPECT_EQ(run.out, "") << program.name << " " << value;
            const std::string start = program.name + ": COMPARISON_READER_ISA=" + value +
                                      ": unknown value; this program takes ";
            EXPECT_EQ(run.err.substr(0, start.size()), start) << run.err;
            EXPECT_NE(run.err.find("plain\n"), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        }
    }
}

}  // namespace
