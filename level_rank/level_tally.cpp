#include "level_tally.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "opening_notice.h"
#include "scale_values.h"
#include "seen_levels.h"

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

// The one loop over the records, for a number of fields known when compiled, so that the single
// field of the fixed programs costs no more than it did before several fields shared it. What the
// loop touches is kept in local arrays: a count stored through a pointer into a tally could
// otherwise be the tally's own bookkeeping, for all the compiler knows, and be reloaded each time.
template <std::size_t N>
void tallyFields(const std::vector<std::string>& paths, const LevelField* levels,
                 std::FILE* notices, OpenInput open, bool keepFirstLines, FieldTally* results) {
    std::array<std::int32_t ComparisonRecord::*, N> field;
    std::array<std::int32_t, N> limit;
    std::array<std::int64_t*, N> total;
    std::array<std::int64_t*, N> good;
    std::array<std::int64_t, N> fileRecords;
    std::array<std::int32_t, N> largestLevel;
    std::array<bool, N> counting;
    // Seen levels take every value through the branch for values out of range, so the loop of
    // the other kinds of level stays as it is.
    std::array<SeenLevels, N> seen;
    // The report needs the scale (checked), the levels and the two losses (compared).
    FieldSet usedFields = fields::scale | fields::firstLoss | fields::secondLoss;
    for (std::size_t k = 0; k < N; ++k) {
        LevelTally& tally = results[k].tally;
        tally = LevelTally{};
        results[k].failure.reset();
        field[k] = levels[k].field;
        limit[k] = levels[k].seenLevels       ? 0
                   : levels[k].automaticCount ? maxLevelCount
                                              : levels[k].levelCount;
        tally.levelTotal.assign(static_cast<std::size_t>(limit[k]), 0);
        tally.levelGood.assign(static_cast<std::size_t>(limit[k]), 0);
        total[k] = tally.levelTotal.data();
        good[k] = tally.levelGood.data();
        largestLevel[k] = -1;
        counting[k] = true;
        usedFields |= fields::of(levels[k].field);
    }
    std::size_t stillCounting = N;
    // A failure of the file ends every field that has not failed on its own already.
    const auto failAll = [&](const InputFailure& failure) {
        for (std::size_t k = 0; k < N; ++k) {
            if (counting[k]) {
                results[k].failure = failure;
            }
        }
    };

    ComparisonRecord record;
    for (const std::string& path : paths) {
        printOpeningNotice(notices, path);
        auto file = open(path.c_str(), usedFields);
        fileRecords.fill(0);
        while (readRecord(*file, record)) {
            if (scaleIndex(record.scale) < 0) {
                failAll(scaleFailure(*file, record.scale));
                return;
            }
            const bool isGood = classify(record) == Outcome::Good;
            for (std::size_t k = 0; k < N; ++k) {
                // A single field never gets here after its failure: it returns at once.
                if constexpr (N > 1) {
                    if (!counting[k]) {
                        continue;
                    }
                }
                const std::int32_t value = record.*field[k];
                if (value < 0 || value >= limit[k]) {
                    if (levels[k].seenLevels) {
                        const std::size_t before = seen[k].size();
                        if (seen[k].count(value, 1, isGood)) {
                            if (keepFirstLines && seen[k].size() > before) {
                                results[k].firstSeen.push_back({value, recordLine(*file)});
                            }
                            ++fileRecords[k];
                            continue;
                        }
                        results[k].failure = {filePath(*file), recordLine(*file),
                                              seenLevelsBeyondLimit(levels[k].name, value)};
                    } else {
                        results[k].failure = levelFailure(*file, levels[k], value);
                    }
                    counting[k] = false;
                    if (--stillCounting == 0) {
                        return;
                    }
                    continue;
                }
                largestLevel[k] = std::max(largestLevel[k], value);
                ++fileRecords[k];
                ++total[k][value];
                good[k][value] += isGood;
            }
        }
        if (readFailed(*file)) {
            failAll(readFailure(*file));
            return;
        }
        closeComparisonFile(std::move(file));
        for (std::size_t k = 0; k < N; ++k) {
            if (counting[k]) {
                results[k].tally.recordCount += fileRecords[k];
                results[k].tally.fileRecords.push_back(fileRecords[k]);
            }
        }
    }
    for (std::size_t k = 0; k < N; ++k) {
        if (levels[k].seenLevels) {
            seen[k].putInto(results[k].tally);
        } else if (levels[k].automaticCount) {
            const auto count = static_cast<std::size_t>(largestLevel[k] + 1);
            results[k].tally.levelTotal.resize(count);
            results[k].tally.levelGood.resize(count);
        }
    }
}

}  // namespace

std::optional<InputFailure> tallyLevels(const std::vector<std::string>& paths,
                                        const LevelField& level, std::FILE* notices, OpenInput open,
                                        LevelTally& tally) {
    FieldTally result;
    tallyFields<1>(paths, &level, notices, open, false, &result);
    tally = std::move(result.tally);
    return result.failure;
}

std::vector<FieldTally> tallyLevelFields(const std::vector<std::string>& paths,
                                         const std::vector<LevelField>& levels, std::FILE* notices,
                                         OpenInput open, bool keepFirstLines) {
    std::vector<FieldTally> results(levels.size());
    switch (levels.size()) {
        case 1:
            tallyFields<1>(paths, levels.data(), notices, open, keepFirstLines, results.data());
            break;
        case 2:
            tallyFields<2>(paths, levels.data(), notices, open, keepFirstLines, results.data());
            break;
        case 3:
            tallyFields<3>(paths, levels.data(), notices, open, keepFirstLines, results.data());
            break;
        case 4:
            tallyFields<4>(paths, levels.data(), notices, open, keepFirstLines, results.data());
            break;
        case 5:
            tallyFields<5>(paths, levels.data(), notices, open, keepFirstLines, results.data());
            break;
        case 6:
            tallyFields<6>(paths, levels.data(), notices, open, keepFirstLines, results.data());
            break;
        case 7:
            tallyFields<7>(paths, levels.data(), notices, open, keepFirstLines, results.data());
            break;
        default:
            break;  // no field, or more fields than a record has: nothing to count
    }
    return results;
}
