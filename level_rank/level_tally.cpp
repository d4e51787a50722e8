#include "level_tally.h"

#include <algorithm>

#include "opening_notice.h"
#include "scale_values.h"

namespace {

// Kept out of the loop over the records: it runs at most once a tally.
[[gnu::cold]] InputFailure levelFailure(const ComparisonFile& file, const LevelField& level,
                                        std::int32_t value) {
    const std::string prefix = std::string(level.name) + " value " + std::to_string(value);
    std::string what;
    if (!level.automaticCount) {
        what = prefix + " is outside the levels 0 to " + std::to_string(level.levelCount - 1);
    } else if (value < 0) {
        what = prefix + " is negative: levels counted from the data start at 0";
    } else {
        what = prefix + " is beyond the " + std::to_string(maxLevelCount) +
               " levels that a count from the data allows";
    }
    return {filePath(file), recordLine(file), what};
}

[[gnu::cold]] InputFailure scaleFailure(const ComparisonFile& file, std::int32_t scale) {
    return {filePath(file), recordLine(file),
            "unexpected scale value " + std::to_string(scale) + " (expected 2, 4, 8, 16 or 32)"};
}

}  // namespace

std::optional<InputFailure> tallyLevels(const std::vector<std::string>& paths,
                                        const LevelField& level, std::FILE* notices, OpenInput open,
                                        LevelTally& tally) {
    const int limit = level.automaticCount ? maxLevelCount : level.levelCount;
    tally = LevelTally{};
    tally.levelTotal.assign(limit, 0);
    tally.levelGood.assign(limit, 0);
    std::int32_t largestLevel = -1;

    // The report needs the scale (checked), the level and the two losses (compared).
    const FieldSet usedFields =
        fields::scale | fields::of(level.field) | fields::firstLoss | fields::secondLoss;
    ComparisonRecord record;
    for (const std::string& path : paths) {
        printOpeningNotice(notices, path);
        auto file = open(path.c_str(), usedFields);
        std::int64_t fileRecords = 0;
        while (readRecord(*file, record)) {
            if (scaleIndex(record.scale) < 0) {
                return scaleFailure(*file, record.scale);
            }
            const std::int32_t value = record.*level.field;
            if (value < 0 || value >= limit) {
                return levelFailure(*file, level, value);
            }
            largestLevel = std::max(largestLevel, value);
            ++fileRecords;
            ++tally.levelTotal[value];
            tally.levelGood[value] += (classify(record) == Outcome::Good);
        }
        if (readFailed(*file)) {
            return readFailure(*file);
        }
        closeComparisonFile(std::move(file));
        tally.recordCount += fileRecords;
        tally.fileRecords.push_back(fileRecords);
    }
    if (level.automaticCount) {
        tally.levelTotal.resize(static_cast<std::size_t>(largestLevel + 1));
        tally.levelGood.resize(static_cast<std::size_t>(largestLevel + 1));
    }
    return std::nullopt;
}
