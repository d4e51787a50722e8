// The fixed parameters of one level-ranking program.
#pragma once

#include <cstdint>

#include "comparison_record.h"

struct RankingVariant {
    const char* programName;    // for diagnostics on standard error
    const char* inputPaths[4];  // read in this order, each closed before the next is opened
    std::int32_t ComparisonRecord::*levelField;  // the field whose value is a record's level
    int levelCount;                              // the levels are 0 to levelCount - 1
    const char* variableName;                    // printed in the report heading
};

// Reads the variant's four files, ranks the levels by their share of Good records and prints the
// report. Returns the exit status; a failure ends the process from inside (see run_failure.h).
int runLevelRanking(const RankingVariant& variant);
