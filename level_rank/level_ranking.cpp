#include "level_ranking.h"

#include <algorithm>
#include <cmath>
#include <utility>

double reportedShare(std::int64_t good, std::int64_t total) {
    return total <= 0 ? emptyLevelShare : static_cast<double>(good) / static_cast<double>(total);
}

std::vector<RankedLevel> rankLevels(const LevelTally& tally) {
    const int levels = static_cast<int>(tally.levelTotal.size());
    std::vector<RankedLevel> ranked(levels);
    for (int i = 0; i < levels; ++i) {
        ranked[i] = {levelValue(tally, static_cast<std::size_t>(i)),
                     reportedShare(tally.levelGood[i], tally.levelTotal[i])};
    }
    // Exchange sort, highest share first. Equal shares are never swapped with each other, but a
    // swap with a third value can carry one past the other: the order of tied levels is exactly
    // what these steps give, and readers of old reports rely on it, so this is not to be replaced
    // by std::sort.
    for (int i = 0; i + 1 < levels; ++i) {
        for (int j = i + 1; j < levels; ++j) {
            if (ranked[j].share > ranked[i].share) {
                std::swap(ranked[i], ranked[j]);
            }
        }
    }
    return ranked;
}

std::size_t levelIndex(const LevelTally& tally, int level) {
    if (tally.levelValues.empty()) {
        return static_cast<std::size_t>(level);
    }
    const auto found = std::lower_bound(tally.levelValues.begin(), tally.levelValues.end(), level);
    return static_cast<std::size_t>(found - tally.levelValues.begin());
}

double hoeffdingHalfWidth(std::int64_t recordCount, double confidence) {
    const double r = 1.0 / (2.0 * static_cast<double>(recordCount));
    return std::sqrt(std::log(2.0 / confidence) * r);
}

void printRankingReport(std::FILE* out, const char* variableName, std::int64_t recordCount,
                        const std::vector<RankedLevel>& ranked, double confidence,
                        double halfWidth) {
    std::fprintf(out, "Statistics of variable [%s] \n", variableName);
    std::fprintf(out, "I have used a total of %lld values\n", static_cast<long long>(recordCount));
    std::fprintf(out, "Order of values:\n");
    for (std::size_t p = 0; p < ranked.size(); ++p) {
        std::fprintf(out, "Pos %zu: [%d ; %4.4g]\n", p + 1, ranked[p].level,
                     ranked[p].share * 100.0);
    }
    std::fprintf(out, "Confidence interval bound (delta = %4.4g %%) ::-->> ", confidence * 100.0);
    std::fprintf(out, "%4.4g %%\n", halfWidth * 100.0);
}
