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
#include "started_threads.h"
#include "twister_draws.h"
#include "work_counters.h"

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
        const std::size_t index = levelIndex(tally, ranked.level);
        entry.records = tally.levelTotal[index];
        entry.good = tally.levelGood[index];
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

// propWith(), with the configurations counted for the meter. While a meter shows them, or a stop
// may be requested, they are drawn in blocks, one after the other from the same source: the same
// draws, so the same fraction. A meter's blocks are of about four million draws, so that it moves
// smoothly; a stop, looked at before each block, needs them only to end within a tenth of a
// second or so, and blocks four times as large cost less (each call of the source jumps its lanes
// apart anew).
double countedProp(DrawSource& draws, std::int64_t drawCount, double observedRatio, int trials,
                   const StopRequest* stop) {
    WorkCounters& counters = workCounters();
    const bool watched = counters.watched.load(std::memory_order_relaxed);
    if ((!watched && stop == nullptr) || trials < 1) {
        const double fraction = propWith(draws, drawCount, observedRatio, trials);
        countWork(counters.trials, trials);
        return fraction;
    }
    std::fflush(stdout);
    const std::int64_t blockDraws = std::int64_t{1} << (watched ? 22 : 24);
    const std::int64_t perBlock =
        std::max<std::int64_t>(64, blockDraws / std::max<std::int64_t>(drawCount, 1));
    int counted = 0;
    for (int done = 0; done < trials;) {
        if (stop != nullptr && stop->requested()) {
            return notComputed;
        }
        const int count = static_cast<int>(std::min<std::int64_t>(perBlock, trials - done));
        counted += draws.countFavourable(drawCount, count, observedRatio);
        done += count;
        countWork(counters.trials, count);
    }
    return static_cast<double>(counted) / static_cast<double>(trials);
}

// One scale value's figures, its simulated fraction drawn from `draws`.
ScaleSummary scaleSummary(int s, const ScaleTally& counts, int trials, DrawSource& draws,
                          const StopRequest* stop) {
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
    scale.fraction = countedProp(draws, counts.total, scale.observedRatio, trials, stop);
    scale.exactProbability = favourableProbability(counts.total, scale.observedRatio);
    scale.standardError = simulatedFractionStandardError(scale.exactProbability, trials);
    scale.standardErrors =
        standardErrorsFromProbability(scale.fraction, scale.exactProbability, scale.standardError);
    scale.suspect = scale.standardErrors > suspectStandardErrors;
    return scale;
}

using ScaleSources = std::array<std::unique_ptr<DrawSource>, scaleValueCount>;

// Each scale value's draws, each source at the start of that scale value's: for mt19937 a
// generator of its own; for rand() the one sequence reached by a jump to where the scale values
// before end, for more than one job and where it can be jumped. Empty where the draws must come
// from one source in order.
ScaleSources scaleSources(const OutcomeTally& tally, int trials, int jobs,
                          const Generator& generator) {
    ScaleSources sources;
    if (generator.kind == GeneratorKind::mt19937) {
        for (int s = 0; s < scaleValueCount; ++s) {
            sources[s] = twisterDraws(generator.seed, scaleValues[s]);
        }
        return sources;
    }
    std::uint64_t drawsBefore = 0;
    for (int s = 0; s < scaleValueCount && jobs > 1; ++s) {
        sources[s] = untouchedDrawsAfter(drawsBefore);
        if (sources[s] == nullptr) {
            return ScaleSources();
        }
        const std::int64_t total = tally.scales[s].total;
        drawsBefore +=
            total > 0 ? static_cast<std::uint64_t>(total) * static_cast<std::uint64_t>(trials) : 0;
    }
    return sources;
}

std::int64_t skippedRecords(const OutcomeTally& tally) {
    std::int64_t tested = 0;
    for (const ScaleTally& scale : tally.scales) {
        tested += scale.total;
    }
    return tally.recordCount - tested;
}

}  // namespace

OutcomeSummary untouchedOutcomeSummary(const std::string& path, const OutcomeTally& tally,
                                       std::FILE* text, int trials, int jobs,
                                       const Generator& generator, const StopRequest* stop) {
    OutcomeSummary summary;
    summary.file = {path, tally.recordCount};
    summary.skipped = skippedRecords(tally);
    summary.generator = generator;
    const ScaleSources sources = scaleSources(tally, trials, jobs, generator);
    if (jobs == 1 || sources.back() == nullptr) {
        // In order, each block printed as soon as it is known, as outcome_test_loss prints.
        const std::unique_ptr<DrawSource> untouched =
            sources.back() == nullptr ? untouchedDraws() : nullptr;
        for (int s = 0; s < scaleValueCount; ++s) {
            DrawSource& draws = sources[s] != nullptr ? *sources[s] : *untouched;
            summary.scales.push_back(scaleSummary(s, tally.scales[s], trials, draws, stop));
            if (text != nullptr) {
                printScaleBlock(text, scaleValues[s], tally.scales[s], summary.scales[s].fraction);
            }
        }
        return summary;
    }
    summary.scales.resize(scaleValueCount);
    std::atomic<int> next{0};
    const auto work = [&] {
        for (int s = next++; s < scaleValueCount; s = next++) {
            summary.scales[s] = scaleSummary(s, tally.scales[s], trials, *sources[s], stop);
        }
    };
    // Each scale value has its source of draws, so the fractions are the same whichever thread
    // draws them: where the system makes fewer threads than asked, the calling thread helps.
    const auto wanted = static_cast<std::size_t>(std::min(jobs, scaleValueCount));
    StartedThreads threads(wanted, work);
    if (threads.size() < wanted) {
        work();
    }
    threads.join();
    for (int s = 0; s < scaleValueCount && text != nullptr; ++s) {
        printScaleBlock(text, scaleValues[s], tally.scales[s], summary.scales[s].fraction);
    }
    return summary;
}
