// Where this build put the programs the tests start. The build writes the definitions, into
// built_programs.cpp of its tests folder, so that no test source holds a path of the build folder:
// the sources compile alike in every build folder, and a build that differs from another only in
// switches they do not look at takes their objects from the compiler cache.
#pragma once

#include <string>
#include <vector>

struct BuiltProgram {
    const char* name;
    const char* file;
};

// The eight programs, in the build's order (PROGRAMS in CMakeLists.txt).
std::vector<BuiltProgram> builtPrograms();

namespace built {
extern const char* const comparisonSummary;
extern const char* const makeComparisonFile;
extern const char* const levelRankDir;  // the folder of the six level-ranking programs
extern const char* const outcomeTestDir;
extern const char* const referenceLevelRank;
extern const char* const referenceOutcomeTest;
}  // namespace built

// The two that the tests start most, as strings to build commands of.
inline const std::string summaryCommand = built::comparisonSummary;
inline const std::string makeComparisonFile = built::makeComparisonFile;
