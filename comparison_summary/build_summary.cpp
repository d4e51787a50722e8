#include "build_summary.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <thread>

#include "clopper_pearson.h"
#include "draw_source.h"
#include "favourable_probability.h"
#include "level_hoeffding.h"
#include "level_ranking.h"
#include "prop.h"
#include "settings.h"
#include "simulation_error.h"
#include "work_counters.h"

namespace {

constexpr double notComputed = std::numeric_limits<double>::quiet_NaN();

// propWith(), with the configurations counted for the meter. While a meter shows them, they are
// drawn in blocks of about four million draws, one after the other from the same source: the same
// draws, so the same fraction.
double countedProp(DrawSource& draws, std::int64_t drawCount, double observedRatio, int trials) {
    WorkCounters& counters = workCounters();
    if (!counters.watched.load(std::memory_order_relaxed) || trials < 1) {
        const double fraction = propWith(draws, drawCount, observedRatio, trials);
        countWork(counters.trials, trials);
        return fraction;
    }
    std::fflush(stdout);
    const std::int64_t perBlock =
        std::max<std::int64_t>(64, (std::int64_t{1} << 22) / std::max<std::int64_t>(drawCount, 1));
    int counted = 0;
    for (int done = 0; done < trials;) {
        const int count = static_cast<int>(std::min<std::int64_t>(perBlock, trials - done));
        counted += draws.countFavourable(drawCount, count, observedRatio);
        done += count;
        countWork(counters.trials, count);
    }
    return static_cast<double>(counted) / static_cast<double>(trials);
}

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

namespace {

// One scale value's figures, its simulated fraction drawn by `simulate(drawCount, ratio)`.
template <typename Simulate>
ScaleSummary scaleSummary(int s, const ScaleTally& counts, int trials, Simulate simulate) {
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
    scale.fraction = simulate(counts.total, scale.observedRatio);
    scale.exactProbability = favourableProbability(counts.total, scale.observedRatio);
    scale.standardError = simulatedFractionStandardError(scale.exactProbability, trials);
    return scale;
}

}  // namespace

OutcomeSummary outcomeSummary(const std::string& path, const OutcomeTally& tally, DrawSource& draws,
                              std::FILE* text, int trials) {
    OutcomeSummary summary;
    summary.file = {path, tally.recordCount};
    for (int s = 0; s < scaleValueCount; ++s) {
        const ScaleSummary scale =
            scaleSummary(s, tally.scales[s], trials, [&](std::int64_t drawCount, double ratio) {
                return countedProp(draws, drawCount, ratio, trials);
            });
        if (text != nullptr) {
            printScaleBlock(text, scale.scale, tally.scales[s], scale.fraction);
        }
        summary.scales.push_back(scale);
    }
    return summary;
}

OutcomeSummary untouchedOutcomeSummary(const std::string& path, const OutcomeTally& tally,
                                       std::FILE* text, int trials, int jobs) {
    // Where each scale value's draws begin in the one sequence: after every draw of those before.
    std::array<std::unique_ptr<DrawSource>, scaleValueCount> sources;
    std::uint64_t drawsBefore = 0;
    for (int s = 0; s < scaleValueCount && jobs > 1; ++s) {
        sources[s] = untouchedDrawsAfter(drawsBefore);
        if (sources[s] == nullptr) {
            break;
        }
        const std::int64_t total = tally.scales[s].total;
        drawsBefore +=
            total > 0 ? static_cast<std::uint64_t>(total) * static_cast<std::uint64_t>(trials) : 0;
    }
    if (sources.back() == nullptr) {
        const std::unique_ptr<DrawSource> draws = untouchedDraws();
        return outcomeSummary(path, tally, *draws, text, trials);
    }
    OutcomeSummary summary;
    summary.file = {path, tally.recordCount};
    summary.scales.resize(scaleValueCount);
    std::atomic<int> next{0};
    const auto work = [&] {
        for (int s = next++; s < scaleValueCount; s = next++) {
            summary.scales[s] =
                scaleSummary(s, tally.scales[s], trials, [&](std::int64_t drawCount, double ratio) {
                    return countedProp(*sources[s], drawCount, ratio, trials);
                });
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < std::min(jobs, scaleValueCount); ++t) {
        threads.emplace_back(work);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int s = 0; s < scaleValueCount && text != nullptr; ++s) {
        printScaleBlock(text, scaleValues[s], tally.scales[s], summary.scales[s].fraction);
    }
    return summary;
}
