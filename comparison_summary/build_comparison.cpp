/*
 * Joins two rankings into one comparison, level by level. Each ranking fills its own side of a map
 * keyed by level, and a walk over that map, in ascending order of level, derives the shares, their
 * difference, the interval and the raw p-value. Holm's adjustment needs the p-values of the whole
 * table at once, so it runs after the walk and is written back by index.
 */
#include "build_comparison.h"

#include <limits>
#include <map>

#include "build_summary.h"
#include "two_proportions.h"

namespace {

// NaN carries through arithmetic, so a difference with one share missing is missing too. Test for
// it with std::isnan: it compares unequal even to itself.
constexpr double none = std::numeric_limits<double>::quiet_NaN();

// The defaults matter: they are what the map leaves on the side of a level that its ranking never
// fills.
struct Counts {
    std::int64_t records = 0;
    std::int64_t good = 0;
    double position = none;
};

double shareOf(const Counts& counts) {
    return counts.records > 0
               ? static_cast<double>(counts.good) / static_cast<double>(counts.records)
               : none;
}

ComparedSet comparedSet(const RankingSummary& ranking) {
    return {ranking.title, {}, ranking.files, ranking.recordCount};
}

}  // namespace

ComparisonSummary compareRankings(const RankingSummary& a, const RankingSummary& b) {
    ComparisonSummary summary;
    // Field and delta are read from `a` alone, so both rankings must be of the same field and made
    // with the same delta.
    summary.field = a.field;
    summary.delta = a.delta;
    summary.a = comparedSet(a);
    summary.b = comparedSet(b);
    // Each level with its counts and position in each set; a level one ranking lacks has no
    // records and no position there.
    std::map<int, std::pair<Counts, Counts>> levels;
    for (std::size_t p = 0; p < a.ranked.size(); ++p) {
        const LevelSummary& level = a.ranked[p];
        // Positions count from 1, so ranked[0] has position 1. Assigning one side leaves the other
        // as it was.
        levels[level.level].first = {level.records, level.good, static_cast<double>(p + 1)};
    }
    for (std::size_t p = 0; p < b.ranked.size(); ++p) {
        const LevelSummary& level = b.ranked[p];
        levels[level.level].second = {level.records, level.good, static_cast<double>(p + 1)};
    }
    std::vector<double> pValues;
    for (const auto& [value, counts] : levels) {
        const Counts& inA = counts.first;
        const Counts& inB = counts.second;
        LevelComparison entry;
        entry.level = value;
        entry.recordsA = inA.records;
        entry.goodA = inA.good;
        entry.shareA = shareOf(inA);
        entry.recordsB = inB.records;
        entry.goodB = inB.good;
        entry.shareB = shareOf(inB);
        // Positive where B has the larger share: 30 good of 40 in A and 45 of 50 in B give 0.90 -
        // 0.75 = 0.15.
        entry.difference = entry.shareB - entry.shareA;
        const ShareInterval interval =
            newcombeDifference(inA.good, inA.records, inB.good, inB.records, summary.delta);
        entry.differenceLow = interval.low;
        entry.differenceHigh = interval.high;
        // A level without records on one side has nothing to test: it does not count in Holm's m.
        entry.pValue = inA.records > 0 && inB.records > 0
                           ? fisherExactTwoSided(inA.good, inA.records, inB.good, inB.records)
                           : none;
        entry.positionA = inA.position;
        entry.positionB = inB.position;
        // Pushed for each level, NaN included, so that index i means the same level in pValues,
        // adjusted and summary.levels.
        pValues.push_back(entry.pValue);
        summary.levels.push_back(entry);
    }
    const std::vector<double> adjusted = holmAdjusted(pValues);
    for (std::size_t i = 0; i < summary.levels.size(); ++i) {
        summary.levels[i].pHolm = adjusted[i];
    }
    return summary;
}

ComparisonSummary comparisonSummary(const LevelField& level, const std::string& titleA,
                                    const std::vector<std::string>& pathsA,
                                    const LevelTally& tallyA, const std::string& titleB,
                                    const std::vector<std::string>& pathsB,
                                    const LevelTally& tallyB) {
    return compareRankings(rankingSummary(titleA, level, pathsA, tallyA),
                           rankingSummary(titleB, level, pathsB, tallyB));
}
