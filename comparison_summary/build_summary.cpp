#include "build_summary.h"

#include <limits>

#include "clopper_pearson.h"
#include "favourable_probability.h"
#include "level_hoeffding.h"
#include "level_ranking.h"
#include "prop.h"
#include "settings.h"
#include "simulation_error.h"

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
    summary.delta = static_cast<double>(delta);
    for (const RankedLevel& ranked : rankLevels(tally)) {
        LevelSummary entry;
        entry.level = ranked.level;
        entry.records = tally.levelTotal[ranked.level];
        entry.good = tally.levelGood[ranked.level];
        entry.share = entry.records > 0 ? ranked.share : notComputed;
        // Both are NaN for a level without records, which has no share to bound.
        entry.hoeffdingHalfWidth = levelHoeffdingHalfWidth(entry.records, summary.delta);
        const ShareInterval exact = clopperPearson(entry.good, entry.records, summary.delta);
        entry.exactLow = exact.low;
        entry.exactHigh = exact.high;
        summary.ranked.push_back(entry);
    }
    summary.halfWidth = hoeffdingHalfWidth(tally.recordCount, summary.delta);
    return summary;
}

OutcomeSummary outcomeSummary(const std::string& path, const OutcomeTally& tally, DrawSource& draws,
                              std::FILE* text, int trials) {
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
        scale.trials = trials;
        scale.fraction = propWith(draws, counts.total, scale.observedRatio, trials);
        scale.exactProbability = favourableProbability(counts.total, scale.observedRatio);
        scale.standardError = simulatedFractionStandardError(scale.exactProbability, trials);
        if (text != nullptr) {
            printScaleBlock(text, scale.scale, counts, scale.fraction);
        }
        summary.scales.push_back(scale);
    }
    return summary;
}
