#include "build_summary.h"

#include <limits>

#include "level_ranking.h"
#include "prop.h"
#include "settings.h"

namespace {

constexpr double notComputed = std::numeric_limits<double>::quiet_NaN();

}  // namespace

RankingSummary rankingSummary(const std::string& title, const LevelField& level,
                              const std::vector<std::string>& paths, const LevelTally& tally) {
    RankingSummary summary;
    summary.title = title;
    summary.field = level.name;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        summary.files.push_back({paths[i], tally.fileRecords[i]});
    }
    summary.recordCount = tally.recordCount;
    for (const RankedLevel& ranked : rankLevels(tally)) {
        LevelSummary entry;
        entry.level = ranked.level;
        entry.records = tally.levelTotal[ranked.level];
        entry.good = tally.levelGood[ranked.level];
        entry.share = entry.records > 0 ? ranked.share : notComputed;
        // The per-level statistics come from their own functions; until then they stay unknown.
        entry.hoeffdingHalfWidth = notComputed;
        entry.exactLow = notComputed;
        entry.exactHigh = notComputed;
        summary.ranked.push_back(entry);
    }
    summary.delta = static_cast<double>(delta);
    summary.halfWidth = hoeffdingHalfWidth(tally.recordCount, summary.delta);
    return summary;
}

OutcomeSummary outcomeSummary(const std::string& path, const OutcomeTally& tally, DrawSource& draws,
                              std::FILE* text) {
    OutcomeSummary summary;
    summary.file = {path, tally.recordCount};
    for (int s = 0; s < scaleValueCount; ++s) {
        const ScaleTally& counts = tally.scales[s];
        ScaleSummary scale;
        scale.scale = scaleValues[s];
        scale.total = counts.total;
        scale.good = counts.good;
        scale.bad = counts.bad;
        scale.id = counts.id;
        scale.goodPercent = percentage(counts.good, counts.total);
        scale.badPercent = percentage(counts.bad, counts.total);
        scale.idPercent = percentage(counts.id, counts.total);
        scale.observedRatio = observedRatio(counts);
        scale.fraction = simulatedFraction(counts, draws);
        scale.trials = trialCount();
        scale.exactProbability = notComputed;
        scale.standardError = notComputed;
        if (text != nullptr) {
            printScaleBlock(text, scale.scale, counts, scale.fraction);
        }
        summary.scales.push_back(scale);
    }
    return summary;
}
