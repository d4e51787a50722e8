// The bundled example data: every program prints what the reference prints for it.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

const std::string examples = EXAMPLES_DIR;

TEST(Examples, EveryProgramMatchesTheReference) {
    struct Case {
        std::string program;
        std::string reference;
        std::string arguments;
    };
    const auto family = [](const std::string& name) {
        return " " + name + "2/my_test_comp_loss.txt " + name + "5/my_test_comp_loss.txt " + name +
               "25/my_test_comp_loss.txt " + name + "50/my_test_comp_loss.txt";
    };
    const std::string levelRank = std::string(LEVEL_RANK_DIR) + "/";
    const std::string outcomeTest = std::string(OUTCOME_TEST_DIR) + "/";
    const Case cases[] = {
        {levelRank + "level_rank_em_generation", REFERENCE_LEVEL_RANK,
         "3 5 generation" + family("EM")},
        {levelRank + "level_rank_hmeans_balance", REFERENCE_LEVEL_RANK,
         "4 3 balance" + family("HMeans")},
        {levelRank + "level_rank_kmeans_generation", REFERENCE_LEVEL_RANK,
         "3 5 generation" + family("KMeans")},
        {levelRank + "level_rank_hmeans_initialisation", REFERENCE_LEVEL_RANK,
         "7 2 initialisation" + family("HMeans")},
        {levelRank + "level_rank_em_balance", REFERENCE_LEVEL_RANK, "4 3 balance" + family("EM")},
        {levelRank + "level_rank_em_initialisation", REFERENCE_LEVEL_RANK,
         "7 2 initialisation" + family("EM")},
        {outcomeTest + "outcome_test_loss", REFERENCE_OUTCOME_TEST, "my_test_comp_loss.txt"},
        {outcomeTest + "outcome_test_max_loss", REFERENCE_OUTCOME_TEST,
         "my_test_comp_max_loss.txt"},
    };
    for (const Case& c : cases) {
        const ProgramRun actual = runProgram(c.program, examples);
        const ProgramRun expected = runProgram(c.reference, examples, c.arguments);
        EXPECT_EQ(actual.out, expected.out) << c.program;
        EXPECT_EQ(actual.status, 0) << c.program;
        EXPECT_EQ(actual.err, "") << c.program;
    }
}

}  // namespace
