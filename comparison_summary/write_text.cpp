/*
 * Reduces each ranked level to its name and share, keeping their order, and passes them on to the
 * report printer.
 */
#include "level_ranking.h"
#include "writers.h"

void writeRankingText(std::FILE* out, const RankingSummary& summary) {
    std::vector<RankedLevel> ranked;
    for (const LevelSummary& level : summary.ranked) {
        ranked.push_back({level.level, reportedShare(level.good, level.records)});
    }
    printRankingReport(out, summary.field.c_str(), summary.recordCount, ranked, summary.delta,
                       summary.halfWidth);
}
