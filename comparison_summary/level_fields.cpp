/*
 * Maps field names to the record's integer fields and reads the level count asked for. A caller
 * gets a LevelField with its usual count from levelFieldNamed(), then may have readLevelCount()
 * change it.
 */
#include "level_fields.h"

#include <iterator>

#include "comparison_record.h"
#include "whole_number.h"

namespace {

struct FieldName {
    const char* name;
    int defaultLevels;  // 0: the count must be given
};

// In the order of the record, as ComparisonRecord's integerFields.
constexpr FieldName fieldNames[] = {{"param1", 0},        {"param2", 0}, {"generation", 5},
                                    {"balance", 3},       {"scale", 0},  {"param6", 0},
                                    {"initialisation", 2}};
// Compares the lengths alone: two names swapped would still compile, and each would rank the
// other's field.
static_assert(std::size(fieldNames) == std::size(integerFields), "a name for every integer field");

}  // namespace

std::optional<LevelField> levelFieldNamed(const std::string& name) {
    for (std::size_t k = 0; k < std::size(fieldNames); ++k) {
        if (name == fieldNames[k].name) {
            return LevelField{integerFields[k], fieldNames[k].name, fieldNames[k].defaultLevels};
        }
    }
    return std::nullopt;
}

std::vector<std::string> levelFieldNames() {
    std::vector<std::string> names;
    for (const FieldName& field : fieldNames) {
        names.push_back(field.name);
    }
    return names;
}

bool readLevelCount(const std::string& text, LevelField& level) {
    if (text == "auto") {
        // The count already there stays: generation with "auto" still holds 5 beside the flag.
        level.automaticCount = true;
        return true;
    }
    if (text == "seen") {
        level.seenLevels = true;
        return true;
    }
    // Text that gives no number becomes 0, so it is refused by the same test as a count of 0.
    const std::uint64_t count = wholeNumber(text, maxLevelCount).value_or(0);
    if (count < 1) {
        return false;
    }
    level.levelCount = static_cast<int>(count);
    return true;
}
