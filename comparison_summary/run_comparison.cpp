#include "run_comparison.h"

#include <optional>
#include <utility>

#include "build_comparison.h"
#include "opening_notice.h"
#include "progress_meter.h"
#include "run_failure.h"
#include "run_inputs.h"
#include "tally_answers.h"
#include "writers.h"

namespace {

// A set's ranking tally, as rank takes it: its notices as each file is reached, and the first
// failure stops the run.
std::optional<InputFailure> tallySet(const RunInputs& inputs, const Request& request,
                                     const std::vector<std::string>& paths, std::FILE* notices,
                                     ProgressMeter& meter, LevelTally& tally) {
    TallyProgress progress;
    progress.reached = [&](std::size_t i) {
        meter.hold([&] { printOpeningNotice(notices, paths[i]); });
    };
    RankingOfFiles ranking(request.level);
    progress.tallied = [&](std::size_t, const FileTally& file) { return !ranking.add(file); };
    const InputTallies found = inputs.tallies(
        paths, {fields::scale | fields::of(request.level.field), {request.level}}, progress);
    if (found.failure) {
        return found.failure;
    }
    FieldTally ranked = ranking.result();
    tally = std::move(ranked.tally);
    return ranked.failure;
}

}  // namespace

int runComparison(const char* program, const Request& request) {
    // As rank: in text the notices and "Problem: stopping" on standard output, in the other
    // formats on standard error, so that standard output holds the document alone.
    std::FILE* const stream = request.format == Format::text ? stdout : stderr;
    std::FILE* const notices = request.quiet ? nullptr : stream;
    LevelTally a;
    LevelTally b;
    std::optional<InputFailure> failure;
    {
        // Done with before the run stops, so that a cache keeps what was read.
        const RunInputs inputs(request);
        std::vector<std::string> read = request.inputs;
        read.insert(read.end(), request.inputsB.begin(), request.inputsB.end());
        const std::unique_ptr<ProgressMeter> meter =
            startMeter(request.progress, inputs.fromTallies() ? std::vector<std::string>() : read);
        for (const auto& [paths, tally] :
             {std::pair{&request.inputs, &a}, {&request.inputsB, &b}}) {
            if ((failure = tallySet(inputs, request, *paths, notices, *meter, *tally))) {
                break;
            }
        }
        meter->stop();
    }
    if (failure) {
        stopRun(program, failure->path, failure->line, failure->what, stream);
    }
    const ComparisonSummary summary = comparisonSummary(
        request.level, request.title, request.inputs, a, request.titleB, request.inputsB, b);
    writeComparison(request.format, stdout, summary);
    return finishOutput(program);
}
