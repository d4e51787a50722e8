// Two result sets compared level by level: what comparison_summary compare finds, before it is
// written in any format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "summary.h"

// One level in both sets. A figure that cannot be had (a share without records, a difference
// or a test without records on both sides, a position in a ranking that has no such level) is
// NaN.
struct LevelComparison {
    int level = 0;
    std::int64_t recordsA = 0;
    std::int64_t goodA = 0;
    double shareA = 0;
    std::int64_t recordsB = 0;
    std::int64_t goodB = 0;
    double shareB = 0;
    double difference = 0;  // shareB - shareA
    // Newcombe's hybrid score interval of the difference, at confidence 1 - delta.
    double differenceLow = 0;
    double differenceHigh = 0;
    // Fisher's exact test, two-sided, and Holm's adjustment over the levels tested.
    double pValue = 0;
    double pHolm = 0;
    // Where the level stands in each set's ranking (from 1), as rank gives it for that set.
    double positionA = 0;
    double positionB = 0;
};

// One side of a comparison.
struct ComparedSet {
    std::string title;  // the folder, or the files' paths joined by ", "
    // The paths the title names: the folder, or the files as given (those left out included).
    // The documents for reading show each as quotedPath() shows it; empty where the title is
    // shown as it is.
    std::vector<std::string> titlePaths;
    std::vector<FileRead> files;
    std::int64_t recordCount = 0;
};

struct ComparisonSummary {
    std::string field;
    double delta = 0;
    ComparedSet a;
    ComparedSet b;
    std::vector<LevelComparison> levels;  // ascending by level
};
