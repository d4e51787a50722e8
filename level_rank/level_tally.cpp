#include "level_tally.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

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

// One field being counted.
struct Counter {
    const LevelField* level = nullptr;
    FieldTally* result = nullptr;
    std::int32_t limit = 0;
    std::int32_t largestLevel = -1;
    std::int64_t fileRecords = 0;
    bool counting = true;
};

// The one loop over the records, for a number of fields known when compiled, so that the single
// field of the fixed programs costs no more than it did before several fields shared it.
template <std::size_t N>
void tallyFields(const std::vector<std::string>& paths, const LevelField* levels,
                 std::FILE* notices, OpenInput open, FieldTally* results) {
    std::array<Counter, N> counters;
    // The report needs the scale (checked), the levels and the two losses (compared).
    FieldSet usedFields = fields::scale | fields::firstLoss | fields::secondLoss;
    for (std::size_t k = 0; k < N; ++k) {
        Counter& counter = counters[k];
        counter.level = &levels[k];
        counter.result = &results[k];
        counter.limit = levels[k].automaticCount ? maxLevelCount : levels[k].levelCount;
        counter.result->tally = LevelTally{};
        counter.result->failure.reset();
        counter.result->tally.levelTotal.assign(static_cast<std::size_t>(counter.limit), 0);
        counter.result->tally.levelGood.assign(static_cast<std::size_t>(counter.limit), 0);
        usedFields |= fields::of(levels[k].field);
    }
    std::size_t stillCounting = N;
    // A failure of the file ends every field that has not failed on its own already.
    const auto failAll = [&](const InputFailure& failure) {
        for (Counter& counter : counters) {
            if (counter.counting) {
                counter.result->failure = failure;
            }
        }
    };

    ComparisonRecord record;
    for (const std::string& path : paths) {
        printOpeningNotice(notices, path);
        auto file = open(path.c_str(), usedFields);
        for (Counter& counter : counters) {
            counter.fileRecords = 0;
        }
        while (readRecord(*file, record)) {
            if (scaleIndex(record.scale) < 0) {
                failAll(scaleFailure(*file, record.scale));
                return;
            }
            for (Counter& counter : counters) {
                if (!counter.counting) {
                    continue;
                }
                const std::int32_t value = record.*(counter.level->field);
                if (value < 0 || value >= counter.limit) {
                    counter.result->failure = levelFailure(*file, *counter.level, value);
                    counter.counting = false;
                    if (--stillCounting == 0) {
                        return;
                    }
                    continue;
                }
                LevelTally& tally = counter.result->tally;
                counter.largestLevel = std::max(counter.largestLevel, value);
                ++counter.fileRecords;
                ++tally.levelTotal[static_cast<std::size_t>(value)];
                tally.levelGood[static_cast<std::size_t>(value)] +=
                    (classify(record) == Outcome::Good);
            }
        }
        if (readFailed(*file)) {
            failAll(readFailure(*file));
            return;
        }
        closeComparisonFile(std::move(file));
        for (Counter& counter : counters) {
            if (counter.counting) {
                counter.result->tally.recordCount += counter.fileRecords;
                counter.result->tally.fileRecords.push_back(counter.fileRecords);
            }
        }
    }
    for (Counter& counter : counters) {
        if (counter.level->automaticCount) {
            const auto count = static_cast<std::size_t>(counter.largestLevel + 1);
            counter.result->tally.levelTotal.resize(count);
            counter.result->tally.levelGood.resize(count);
        }
    }
}

}  // namespace

std::optional<InputFailure> tallyLevels(const std::vector<std::string>& paths,
                                        const LevelField& level, std::FILE* notices, OpenInput open,
                                        LevelTally& tally) {
    FieldTally result;
    tallyFields<1>(paths, &level, notices, open, &result);
    tally = std::move(result.tally);
    return result.failure;
}

std::vector<FieldTally> tallyLevelFields(const std::vector<std::string>& paths,
                                         const std::vector<LevelField>& levels, std::FILE* notices,
                                         OpenInput open) {
    std::vector<FieldTally> results(levels.size());
    switch (levels.size()) {
        case 1:
            tallyFields<1>(paths, levels.data(), notices, open, results.data());
            break;
        case 2:
            tallyFields<2>(paths, levels.data(), notices, open, results.data());
            break;
        case 3:
            tallyFields<3>(paths, levels.data(), notices, open, results.data());
            break;
        case 4:
            tallyFields<4>(paths, levels.data(), notices, open, results.data());
            break;
        case 5:
            tallyFields<5>(paths, levels.data(), notices, open, results.data());
            break;
        case 6:
            tallyFields<6>(paths, levels.data(), notices, open, results.data());
            break;
        case 7:
            tallyFields<7>(paths, levels.data(), notices, open, results.data());
            break;
        default:
            break;  // no field, or more fields than a record has: nothing to count
    }
    return results;
}
