// The levels of a field taken as the values that occur (--levels seen): any 32-bit value, negative
// ones included, each counted where it first appears, up to maxLevelCount distinct values.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "level_tally.h"

class SeenLevels {
  public:
    // Counts `records` records of level `value`, `good` of them Good. False, with nothing
    // counted, where the value is new and maxLevelCount values have been seen already.
    bool count(std::int32_t value, std::int64_t records, std::int64_t good) {
        const auto found = slotOf_.find(value);
        if (found != slotOf_.end()) {
            total_[found->second] += records;
            good_[found->second] += good;
            return true;
        }
        return add(value, records, good);
    }
    bool has(std::int32_t value) const { return slotOf_.count(value) > 0; }
    std::size_t size() const { return value_.size(); }

    // The levels in ascending order of their values, as the tally's levelValues, levelTotal and
    // levelGood.
    void putInto(LevelTally& tally) const;

  private:
    bool add(std::int32_t value, std::int64_t records, std::int64_t good);

    std::unordered_map<std::int32_t, std::size_t> slotOf_;
    // In the order the values first appeared.
    std::vector<std::int32_t> value_;
    std::vector<std::int64_t> total_;
    std::vector<std::int64_t> good_;
};

// The failure at a record whose value would be one level more than a count of seen levels allows.
std::string seenLevelsBeyondLimit(const char* fieldName, std::int32_t value);
