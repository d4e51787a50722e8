// Ranking the levels of a tally by their share of Good records, and the text report of a ranking.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "level_tally.h"

// The share given to a level without records. Real shares lie between 0 and 1, so an empty level
// ranks ahead of every level with records; scaled to a percentage it prints as 1e+06.
inline constexpr double emptyLevelShare = 10000.0;

struct RankedLevel {
    int level;     // the level's value (levelValue())
    double share;  // good / total, or emptyLevelShare
};

// The share that the ranking and the text report use.
double reportedShare(std::int64_t good, std::int64_t total);

// The levels, highest share first, in exactly the order of the fixed programs' exchange sort.
std::vector<RankedLevel> rankLevels(const LevelTally& tally);

// Where the level of value `level` stands in the tally's arrays.
std::size_t levelIndex(const LevelTally& tally, int level);

// The two-sided Hoeffding half-width, as a fraction, for a share estimated from `recordCount`
// records at error probability `confidence`: infinite with no records.
double hoeffdingHalfWidth(std::int64_t recordCount, double confidence);

// The ranking report, from "Statistics of variable" to the confidence line.
void printRankingReport(std::FILE* out, const char* variableName, std::int64_t recordCount,
                        const std::vector<RankedLevel>& ranked, double confidence,
                        double halfWidth);
