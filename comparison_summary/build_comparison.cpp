#include "build_comparison.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "level_ranking.h"
#include "settings.h"
#include "two_proportions.h"

namespace {

constexpr double none = std::numeric_limits<double>::quiet_NaN();

struct Counts {
    std::int64_t records = 0;
    std::int64_t good = 0;
    double position = none;
};

// Each level of one set with its counts and its position in the set's own ranking.
std::map<int, Counts> countsByLevel(const LevelTally& tally) {
    std::map<int, Counts> levels;
    for (std::size_t i = 0; i < tally.levelTotal.size(); ++i) {
        levels[levelValue(tally, i)] = {tally.levelTotal[i], tally.levelGood[i], none};
    }
    const std::vector<RankedLevel> ranked = rankLevels(tally);
    for (std::size_t p = 0; p < ranked.size(); ++p) {
        levels[ranked[p].level].position = static_cast<double>(p + 1);
    }
    return levels;
}

double shareOf(const Counts& counts) {
    return counts.records > 0
               ? static_cast<double>(counts.good) / static_cast<double>(counts.records)
               : none;
}

ComparedSet comparedSet(const std::string& title, const std::vector<std::string>& paths,
                        const LevelTally& tally) {
    ComparedSet set{title, {}, tally.recordCount};
    for (std::size_t i = 0; i < paths.size(); ++i) {
        set.files.push_back({paths[i], tally.fileRecords[i]});
    }
    return set;
}

}  // namespace

ComparisonSummary comparisonSummary(const LevelField& level, const std::string& titleA,
                                    const std::vector<std::string>& pathsA,
                                    const LevelTally& tallyA, const std::string& titleB,
                                    const std::vector<std::string>& pathsB,
                                    const LevelTally& tallyB) {
    ComparisonSummary summary;
    summary.field = level.name;
    summary.delta = static_cast<double>(delta);
    summary.a = comparedSet(titleA, pathsA, tallyA);
    summary.b = comparedSet(titleB, pathsB, tallyB);
    const std::map<int, Counts> inA = countsByLevel(tallyA);
    const std::map<int, Counts> inB = countsByLevel(tallyB);
    std::map<int, std::pair<Counts, Counts>> both;
    for (const auto& [value, counts] : inA) {
        both[value].first = counts;
    }
    for (const auto& [value, counts] : inB) {
        both[value].second = counts;
    }
    std::vector<double> pValues;
    for (const auto& [value, counts] : both) {
        const Counts& a = counts.first;
        const Counts& b = counts.second;
        LevelComparison entry;
        entry.level = value;
        entry.recordsA = a.records;
        entry.goodA = a.good;
        entry.shareA = shareOf(a);
        entry.recordsB = b.records;
        entry.goodB = b.good;
        entry.shareB = shareOf(b);
        entry.difference = entry.shareB - entry.shareA;
        const ShareInterval interval =
            newcombeDifference(a.good, a.records, b.good, b.records, summary.delta);
        entry.differenceLow = interval.low;
        entry.differenceHigh = interval.high;
        // A level without records on one side has nothing to test: it does not count in Holm's m.
        entry.pValue = a.records > 0 && b.records > 0
                           ? fisherExactTwoSided(a.good, a.records, b.good, b.records)
                           : none;
        entry.positionA = a.position;
        entry.positionB = b.position;
        pValues.push_back(entry.pValue);
        summary.levels.push_back(entry);
    }
    const std::vector<double> adjusted = holmAdjusted(pValues);
    for (std::size_t i = 0; i < summary.levels.size(); ++i) {
        summary.levels[i].pHolm = adjusted[i];
    }
    return summary;
}
