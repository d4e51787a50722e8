/*
 * Keeps seen levels in slots numbered by first appearance, with a map from value to slot, and
 * sorts them only when they are put into a tally.
 */
#include "seen_levels.h"

#include <algorithm>
#include <numeric>
#include <string>

bool SeenLevels::add(std::int32_t value, std::int64_t records, std::int64_t good) {
    if (value_.size() >= static_cast<std::size_t>(maxLevelCount)) {
        return false;
    }
    // The size before the push is the new value's slot, so this must come ahead of the three
    // pushes, which keep the arrays parallel.
    slotOf_.emplace(value, value_.size());
    value_.push_back(value);
    total_.push_back(records);
    good_.push_back(good);
    return true;
}

void SeenLevels::putInto(LevelTally& tally) const {
    std::vector<std::size_t> order(value_.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorts slot numbers, not values: 7, -2, 3 in order of appearance give slots 1, 2, 0.
    std::sort(order.begin(), order.end(),
              [this](std::size_t i, std::size_t j) { return value_[i] < value_[j]; });
    tally.levelValues.clear();
    tally.levelTotal.clear();
    tally.levelGood.clear();
    for (const std::size_t slot : order) {
        tally.levelValues.push_back(value_[slot]);
        tally.levelTotal.push_back(total_[slot]);
        tally.levelGood.push_back(good_[slot]);
    }
}

std::string seenLevelsBeyondLimit(const char* fieldName, std::int32_t value) {
    return std::string(fieldName) + " value " + std::to_string(value) + " is the " +
           std::to_string(maxLevelCount + 1) + "th distinct value; --levels seen takes at most " +
           std::to_string(maxLevelCount) + " levels";
}
