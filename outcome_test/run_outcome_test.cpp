/*
 * Reads a comparison file into counters per scale value, then prints a block for each with the
 * fraction of random configurations that look as favourable. Reading finishes before the first
 * draw, so a file that fails to read prints no blocks. The blocks share one draw sequence, and a
 * failure or exception is passed to the run-failure functions with the program's name.
 */
#include "run_outcome_test.h"

#include "comparison_record.h"
#include "draw_source.h"
#include "opening_notice.h"
#include "prop.h"
#include "run_failure.h"

std::optional<InputFailure> tallyOutcomes(const std::string& path, std::FILE* notices,
                                          OpenInput open, OutcomeTally& tally) {
    tally = OutcomeTally{};
    printOpeningNotice(notices, path);
    // The tallies need the scale and the two losses.
    auto file = open(path.c_str(), fields::scale | fields::firstLoss | fields::secondLoss);
    ComparisonRecord record;
    while (readRecord(*file, record)) {
        ++tally.recordCount;
        const int index = scaleIndex(record.scale);
        if (index < 0) {
            continue;  // records of other scale values are not part of this test
        }
        ScaleTally& scale = tally.scales[index];
        ++scale.total;
        // Counted without branches, as the outcome changes at random from record to record.
        const Outcome outcome = classify(record);
        scale.good += (outcome == Outcome::Good);
        scale.bad += (outcome == Outcome::Bad);
        scale.id += (outcome == Outcome::Id);
    }
    // readRecord() ends the loop at a failure as well as at the end of the file; only this check
    // tells them apart. The tally keeps what was counted before the failure.
    if (readFailed(*file)) {
        return readFailure(*file);
    }
    closeComparisonFile(std::move(file));
    return std::nullopt;
}

double percentage(std::int64_t count, std::int64_t total) {
    // 1 of 3 gives 100 / 3, printed as 33.33 by the four significant digits of %4.4g.
    return static_cast<double>(100 * count) / static_cast<double>(total);
}

double observedRatio(const ScaleTally& tally) {
    return static_cast<double>(tally.good) / static_cast<double>(tally.bad);
}

double simulatedFraction(const ScaleTally& tally, DrawSource& draws) {
    // The total includes the Id records, so a simulated configuration has as many outcomes as the
    // observed one, though the ratio leaves Id out.
    return propWith(draws, tally.total, observedRatio(tally));
}

void printScaleBlock(std::FILE* out, int scale, const ScaleTally& tally, double fraction) {
    std::fprintf(out,
                 "%d: Good:%lld (=%4.4g %%) // Bad:%lld (=%4.4g %%) // Id:%lld (=%4.4g %%)\n -> "
                 "Theoretical fraction of prop. (G/B) at least as favorable (with H0=observed "
                 "config. drawn at random):%g\n\n",
                 scale, static_cast<long long>(tally.good), percentage(tally.good, tally.total),
                 static_cast<long long>(tally.bad), percentage(tally.bad, tally.total),
                 static_cast<long long>(tally.id), percentage(tally.id, tally.total), fraction);
}

namespace {

int testOutcomesOf(const char* program, const char* path) {
    OutcomeTally tally;
    if (const auto failure = tallyOutcomes(path, stdout, openComparisonFileQuietly, tally)) {
        stopRun(program, failure->path, failure->line, failure->what);
    }
    // The order of the scale values matters: each simulation starts where the one before stopped
    // in the sequence. A scale value without records has a total of 0, so it uses no draws and its
    // fraction is 0.
    for (int s = 0; s < scaleValueCount; ++s) {
        const ScaleTally& scale = tally.scales[s];
        printScaleBlock(stdout, scaleValues[s], scale, simulatedFraction(scale, processDraws()));
    }
    return finishOutput(program);
}

}  // namespace

int runOutcomeTest(const char* program, const char* path) {
    try {
        return testOutcomesOf(program, path);
    } catch (const std::exception& error) {
        return stopOnException(program, error);
    }
}
