/*
 * Joins the build's list of programs with what each one reads, giving one table in the build's
 * order. The build supplies the name and file; a ranking variant or the outcome table, matched by
 * name, supplies the rest. A built program found in neither stops the process while the table is
 * being filled.
 */
#include "programs_under_test.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "built_programs.h"
#include "ranking_variants.h"

namespace {

const RankingVariant* const variants[] = {&emGeneration,         &hmeansBalance, &kmeansGeneration,
                                          &hmeansInitialisation, &emBalance,     &emInitialisation};

// What the two outcome-test programs read; their entry points name it only in a call.
struct OutcomeInput {
    const char* name;
    const char* path;
};
const OutcomeInput outcomeInputs[] = {{"outcome_test_loss", "my_test_comp_loss.txt"},
                                      {"outcome_test_max_loss", "my_test_comp_max_loss.txt"}};

// Counts from 1 so that 0 is left to mean "not found": the first entry of integerFields gives 1. A
// ranking variant whose field is missing there would pass for an outcome test in ranksLevels().
int positionOf(std::int32_t ComparisonRecord::*field) {
    for (std::size_t k = 0; k < std::size(integerFields); ++k) {
        if (integerFields[k] == field) {
            return static_cast<int>(k) + 1;
        }
    }
    return 0;
}

Program describe(const BuiltProgram& built) {
    // A std::string, so that the == tests below compare text, not pointers.
    const std::string name = built.name;
    for (const RankingVariant* variant : variants) {
        if (name == variant->programName) {
            return {name,
                    built.file,
                    {std::begin(variant->inputPaths), std::end(variant->inputPaths)},
                    positionOf(variant->levelField),
                    variant->levelCount,
                    variant->variableName};
        }
    }
    for (const OutcomeInput& input : outcomeInputs) {
        if (name == input.name) {
            // Level field 0 makes ranksLevels() false, so reference() picks the outcome program
            // and the level count and variable go unused.
            return {name, built.file, {input.path}, 0, 0, ""};
        }
    }
    // A program the build added without telling the tests what it reads.
    std::fprintf(stderr, "programs_under_test: unknown program %s\n", built.name);
    std::abort();
}

std::vector<Program> describeAll() {
    std::vector<Program> all;
    for (const BuiltProgram& built : builtPrograms()) {
        all.push_back(describe(built));
    }
    return all;
}

}  // namespace

std::string Program::reference() const {
    return ranksLevels() ? built::referenceLevelRank : built::referenceOutcomeTest;
}

// Field 2, 5 levels, variable v and path a.txt give "2 5 v a.txt"; an outcome test gives " a.txt",
// with a leading space.
std::string Program::referenceArguments() const {
    std::string args =
        ranksLevels() ? std::to_string(levelField) + " " + std::to_string(levels) + " " + variable
                      : "";
    for (const std::string& path : paths) {
        args += " " + path;
    }
    return args;
}

// Filled during static initialisation, so initialisers of statics in other source files cannot
// rely on it.
const std::vector<Program> programs = describeAll();
