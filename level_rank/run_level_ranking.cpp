#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "comparison_record.h"
#include "ranking_variant.h"
#include "run_failure.h"
#include "scale_values.h"
#include "settings.h"

namespace {

// The share given to a level without records. Real shares lie between 0 and 1, so an empty level
// ranks ahead of every level with records; scaled to a percentage it prints as 1e+06.
constexpr double emptyLevelShare = 10000.0;

// Exchange sort, highest share first. Equal shares are never swapped with each other, but a swap
// with a third value can carry one past the other: the order of tied levels is exactly what these
// steps give, and readers of old reports rely on it, so this is not to be replaced by std::sort.
void rankShares(std::vector<double>& rankedShare, std::vector<int>& rankedLevel) {
    const int levels = static_cast<int>(rankedShare.size());
    for (int i = 0; i + 1 < levels; ++i) {
        for (int j = i + 1; j < levels; ++j) {
            if (rankedShare[j] > rankedShare[i]) {
                std::swap(rankedShare[i], rankedShare[j]);
                std::swap(rankedLevel[i], rankedLevel[j]);
            }
        }
    }
}

}  // namespace

int runLevelRanking(const RankingVariant& variant) {
    const int levels = variant.levelCount;
    // Counted in 64 bits so that no count wraps, however many records the files hold.
    std::int64_t recordCount = 0;
    std::vector<std::int64_t> levelTotal(levels, 0);
    std::vector<std::int64_t> levelGood(levels, 0);

    // The report needs the scale (checked), the level and the two losses (compared).
    const FieldSet usedFields =
        fields::scale | fields::of(variant.levelField) | fields::firstLoss | fields::secondLoss;
    ComparisonRecord record;
    for (const char* path : variant.inputPaths) {
        auto file = openComparisonFile(path, usedFields);
        while (readRecord(*file, record)) {
            if (scaleIndex(record.scale) < 0) {
                stopRun(variant.programName, path, recordLine(*file),
                        "unexpected scale value " + std::to_string(record.scale) +
                            " (expected 2, 4, 8, 16 or 32)");
            }
            const std::int32_t level = record.*variant.levelField;
            if (level < 0 || level >= levels) {
                stopRun(variant.programName, path, recordLine(*file),
                        std::string(variant.variableName) + " value " + std::to_string(level) +
                            " is outside the levels 0 to " + std::to_string(levels - 1));
            }
            ++recordCount;
            ++levelTotal[level];
            levelGood[level] += (classify(record) == Outcome::Good);
        }
        if (readFailed(*file)) {
            stopOnReadFailure(variant.programName, *file);
        }
        closeComparisonFile(std::move(file));
    }

    std::vector<double> rankedShare(levels);
    std::vector<int> rankedLevel(levels);
    for (int i = 0; i < levels; ++i) {
        rankedShare[i] = levelTotal[i] <= 0 ? emptyLevelShare
                                            : static_cast<double>(levelGood[i]) /
                                                  static_cast<double>(levelTotal[i]);
        rankedLevel[i] = i;
    }
    rankShares(rankedShare, rankedLevel);

    // Two-sided Hoeffding bound for a share estimated from all records read. With no records the
    // half-width is infinite, and prints as such.
    const double confidence = static_cast<double>(delta);
    const double r = 1.0 / (2.0 * static_cast<double>(recordCount));
    const double halfWidth = std::sqrt(std::log(2.0 / confidence) * r);

    std::printf("Statistics of variable [%s] \n", variant.variableName);
    std::printf("I have used a total of %lld values\n", static_cast<long long>(recordCount));
    std::printf("Order of values:\n");
    for (int p = 0; p < levels; ++p) {
        std::printf("Pos %d: [%d ; %4.4g]\n", p + 1, rankedLevel[p], rankedShare[p] * 100.0);
    }
    std::printf("Confidence interval bound (delta = %4.4g %%) ::-->> ", confidence * 100.0);
    std::printf("%4.4g %%\n", halfWidth * 100.0);
    return finishOutput(variant.programName);
}
