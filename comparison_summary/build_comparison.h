// From the level tallies of two result sets to their comparison.
#pragma once

#include <string>
#include <vector>

#include "comparison.h"
#include "level_tally.h"

// The levels are those of either tally (with a level count, the same 0 to L - 1 in both), in
// ascending order.
ComparisonSummary comparisonSummary(const LevelField& level, const std::string& titleA,
                                    const std::vector<std::string>& pathsA,
                                    const LevelTally& tallyA, const std::string& titleB,
                                    const std::vector<std::string>& pathsB,
                                    const LevelTally& tallyB);
