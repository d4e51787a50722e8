// Counting records and Good records per level of one integer field, over a list of files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "comparison_record.h"
#include "input_failure.h"

// The most levels a tally takes when it finds the level count from the data.
inline constexpr int maxLevelCount = 65536;

// Which field gives a record's level, and which levels are allowed.
struct LevelField {
    std::int32_t ComparisonRecord::*field;
    const char* name;  // in diagnostics and the report heading
    // The levels are 0 to levelCount - 1. With automaticCount, levelCount is ignored: every level
    // from 0 to maxLevelCount - 1 is allowed and the count is the largest level seen plus one.
    int levelCount;
    bool automaticCount = false;
    // With seenLevels, levelCount and automaticCount are ignored: the levels are the distinct
    // values that occur, any 32-bit value, at most maxLevelCount of them.
    bool seenLevels = false;
};

struct LevelTally {
    // Counted in 64 bits so that no count wraps, however many records the files hold.
    std::int64_t recordCount = 0;
    std::vector<std::int64_t> fileRecords;  // one per file, in reading order
    std::vector<std::int64_t> levelTotal;   // one per level
    std::vector<std::int64_t> levelGood;
    // With seen levels, the value of each level, ascending; otherwise empty, level i being i.
    std::vector<std::int32_t> levelValues;
};

// The value of level `index` of a tally.
inline std::int32_t levelValue(const LevelTally& tally, std::size_t index) {
    return tally.levelValues.empty() ? static_cast<std::int32_t>(index) : tally.levelValues[index];
}

// Reads the files in order, each closed before the next is opened, with the notice of each on
// `notices`. Every record must have one of the scale values and an allowed level. Stops at the
// first failure and returns it; the tally is then incomplete.
std::optional<InputFailure> tallyLevels(const std::vector<std::string>& paths,
                                        const LevelField& level, std::FILE* notices, OpenInput open,
                                        LevelTally& tally);

// One field's part of a tally of several fields read together.
struct FieldTally {
    LevelTally tally;
    // Set where this field's tally stopped; the tally is then incomplete.
    std::optional<InputFailure> failure;
    // With seen levels and keepFirstLines: each value with the line of the record where it first
    // appeared, in that order, so that tallies of parts of a file can be joined with the failure
    // at the record a single reading would stop at.
    struct FirstSeen {
        std::int32_t value;
        long line;
    };
    std::vector<FirstSeen> firstSeen;
};

// Tallies every field of `levels` in one reading of the files, as if tallyLevels ran once for each
// field: each result, failure included, is what tallyLevels gives for that field alone. A level
// out of range stops only its own field; the others read on. A failure of the file itself (a
// record that does not fit, a scale value out of range, a file that cannot be read) stops every
// field still counting, at that record. Takes one to seven fields; the result is in their order.
std::vector<FieldTally> tallyLevelFields(const std::vector<std::string>& paths,
                                         const std::vector<LevelField>& levels, std::FILE* notices,
                                         OpenInput open, bool keepFirstLines = false);
