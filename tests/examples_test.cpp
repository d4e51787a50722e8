// The bundled example data: every program prints what the reference prints for it.
#include <gtest/gtest.h>

#include "programs_under_test.h"
#include "test_support.h"

namespace {

TEST(Examples, EveryProgramMatchesTheReference) {
    const std::string examples = EXAMPLES_DIR;
    for (const Program& program : programs) {
        const ProgramRun actual = runProgram(program.binary(), examples);
        const ProgramRun expected =
            runProgram(program.reference(), examples, program.referenceArguments());
        EXPECT_EQ(actual.out, expected.out) << program.name;
        EXPECT_EQ(actual.status, 0) << program.name;
        EXPECT_EQ(actual.err, "") << program.name;
    }
}

}  // namespace
