// From the rankings of two result sets to their comparison.
#pragma once

#include <string>
#include <vector>

#include "comparison.h"
#include "level_tally.h"
#include "summary.h"

// The levels are those of either ranking (with a level count, the same 0 to L - 1 in both), in
// ascending order; each set's title is its ranking's.
ComparisonSummary compareRankings(const RankingSummary& a, const RankingSummary& b);

// compareRankings() of the rankings of two tallies, as rank makes them.
ComparisonSummary comparisonSummary(const LevelField& level, const std::string& titleA,
                                    const std::vector<std::string>& pathsA,
                                    const LevelTally& tallyA, const std::string& titleB,
                                    const std::vector<std::string>& pathsB,
                                    const LevelTally& tallyB);
