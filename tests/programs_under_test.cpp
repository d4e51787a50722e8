#include "programs_under_test.h"

namespace {

std::vector<std::string> family(const std::string& name) {
    return {name + "2/my_test_comp_loss.txt", name + "5/my_test_comp_loss.txt",
            name + "25/my_test_comp_loss.txt", name + "50/my_test_comp_loss.txt"};
}

}  // namespace

std::string Program::binary() const {
    return std::string(ranksLevels() ? LEVEL_RANK_DIR : OUTCOME_TEST_DIR) + "/" + name;
}

std::string Program::reference() const {
    return ranksLevels() ? REFERENCE_LEVEL_RANK : REFERENCE_OUTCOME_TEST;
}

std::string Program::referenceArguments() const {
    std::string args =
        ranksLevels() ? std::to_string(levelField) + " " + std::to_string(levels) + " " + variable
                      : "";
    for (const std::string& path : paths) {
        args += " " + path;
    }
    return args;
}

const std::vector<Program> programs = {
    {"level_rank_em_generation", family("EM"), 3, 5, "generation"},
    {"level_rank_hmeans_balance", family("HMeans"), 4, 3, "balance"},
    {"level_rank_kmeans_generation", family("KMeans"), 3, 5, "generation"},
    {"level_rank_hmeans_initialisation", family("HMeans"), 7, 2, "initialisation"},
    {"level_rank_em_balance", family("EM"), 4, 3, "balance"},
    {"level_rank_em_initialisation", family("EM"), 7, 2, "initialisation"},
    {"outcome_test_loss", {"my_test_comp_loss.txt"}, 0, 0, ""},
    {"outcome_test_max_loss", {"my_test_comp_max_loss.txt"}, 0, 0, ""},
};
