#include "run_outcome_test.h"

#include <cstdio>

#include "comparison_record.h"
#include "prop.h"
#include "run_failure.h"
#include "scale_values.h"

namespace {

// 100 x count / total, formed as a product of integers first, then a quotient of doubles; a scale
// value without records gives 0 / 0, a NaN, which prints as the C library prints it.
double percentage(std::int64_t count, std::int64_t total) {
    return static_cast<double>(100 * count) / static_cast<double>(total);
}

}  // namespace

int runOutcomeTest(const char* program, const char* path) {
    ScaleTally tallies[scaleValueCount] = {};

    // The tallies need the scale and the two losses.
    auto file = openComparisonFile(path, fields::scale | fields::firstLoss | fields::secondLoss);
    ComparisonRecord record;
    while (readRecord(*file, record)) {
        const int index = scaleIndex(record.scale);
        if (index < 0) {
            continue;  // records of other scale values are not part of this test
        }
        ScaleTally& tally = tallies[index];
        ++tally.total;
        // Counted without branches, as the outcome changes at random from record to record.
        const Outcome outcome = classify(record);
        tally.good += (outcome == Outcome::Good);
        tally.bad += (outcome == Outcome::Bad);
        tally.id += (outcome == Outcome::Id);
    }
    if (readFailed(*file)) {
        stopOnReadFailure(program, *file);
    }

    for (int s = 0; s < scaleValueCount; ++s) {
        const ScaleTally& tally = tallies[s];
        const double observedRatio =
            static_cast<double>(tally.good) / static_cast<double>(tally.bad);
        const double fraction = prop(tally.total, observedRatio);
        std::printf(
            "%d: Good:%lld (=%4.4g %%) // Bad:%lld (=%4.4g %%) // Id:%lld (=%4.4g %%)\n -> "
            "Theoretical fraction of prop. (G/B) at least as favorable (with H0=observed config. "
            "drawn at random):%g\n\n",
            scaleValues[s], static_cast<long long>(tally.good), percentage(tally.good, tally.total),
            static_cast<long long>(tally.bad), percentage(tally.bad, tally.total),
            static_cast<long long>(tally.id), percentage(tally.id, tally.total), fraction);
    }
    closeComparisonFile(std::move(file));
    return finishOutput(program);
}
