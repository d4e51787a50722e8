#include "run_comparison.h"

#include <optional>
#include <utility>

#include "build_comparison.h"
#include "left_out_files.h"
#include "opening_notice.h"
#include "progress_meter.h"
#include "run_failure.h"
#include "run_inputs.h"
#include "tally_answers.h"
#include "writers.h"

namespace {

// A set's ranking tally, as rank takes it: its notices as each file is reached, and the first
// failure stops the run, or with --keep-going leaves its file out (`leftOut`). `ranked` gets the
// paths of the files ranked.
std::optional<InputFailure> tallySet(const RunInputs& inputs, const Request& request,
                                     const std::vector<std::string>& paths, std::FILE* notices,
                                     ProgressMeter& meter, LeftOutFiles& leftOut, LevelTally& tally,
                                     std::vector<std::string>& ranked) {
    TallyProgress progress;
    progress.reached = [&](std::size_t i) {
        meter.hold([&] { printOpeningNotice(notices, paths[i]); });
    };
    RankingOfFiles ranking(request.level);
    std::optional<InputFailure> stopped;
    progress.tallied = [&](std::size_t i, const FileTally& file) {
        if (const std::optional<RankingOfFiles::Stop> stop = ranking.stopIn(file)) {
            if (!leftOut.goOnAfter(stop->failure)) {
                stopped = stop->failure;
                return false;
            }
            return true;
        }
        // Past the counts' reach, which no file left out brings back within it.
        if (const std::optional<InputFailure>& failure = ranking.add(file)) {
            stopped = failure;
            return false;
        }
        ranked.push_back(paths[i]);
        return true;
    };
    const InputTallies found = inputs.tallies(
        paths, {fields::scale | fields::of(request.level.field), {request.level}}, progress);
    if (found.failure) {
        return found.failure;
    }
    tally = ranking.result().tally;
    return stopped;
}

// The paths a set's title names: its folder, or its files as given.
std::vector<std::string> titlePaths(const std::vector<std::size_t>& familyInputs,
                                    const std::string& title,
                                    const std::vector<std::string>& inputs) {
    return familyInputs.empty() ? inputs : std::vector<std::string>{title};
}

}  // namespace

int runComparison(const char* program, const Request& request) {
    // As rank: in text the notices and "Problem: stopping" on standard output, in the other
    // formats on standard error, so that standard output holds the document alone.
    std::FILE* const stream = request.format == Format::text ? stdout : stderr;
    std::FILE* const notices = request.quiet ? nullptr : stream;
    LevelTally a;
    LevelTally b;
    std::vector<std::string> rankedA;
    std::vector<std::string> rankedB;
    std::optional<InputFailure> failure;
    std::vector<std::string> read = request.inputs;
    read.insert(read.end(), request.inputsB.begin(), request.inputsB.end());
    std::unique_ptr<ProgressMeter> meter;
    std::optional<LeftOutFiles> leftOutA;
    std::optional<LeftOutFiles> leftOutB;
    {
        // Done with before the run stops, so that a cache keeps what was read.
        const RunInputs inputs(request);
        meter =
            startMeter(request.progress, inputs.fromTallies() ? std::vector<std::string>() : read);
        leftOutA.emplace(request.keepGoing, *meter);
        leftOutB.emplace(request.keepGoing, *meter);
        failure = tallySet(inputs, request, request.inputs, notices, *meter, *leftOutA, a, rankedA);
        if (!failure) {
            failure =
                tallySet(inputs, request, request.inputsB, notices, *meter, *leftOutB, b, rankedB);
        }
        meter->stop();
    }
    if (failure) {
        stopRun(program, failure->path, failure->line, failure->what, stream);
    }
    ComparisonSummary summary =
        comparisonSummary(request.level, request.title, rankedA, a, request.titleB, rankedB, b);
    summary.a.titlePaths = titlePaths(request.familyInputs, request.title, request.inputs);
    summary.b.titlePaths = titlePaths(request.familyInputsB, request.titleB, request.inputsB);
    writeComparison(request.format, stdout, summary, leftOutA->forWriters(),
                    leftOutB->forWriters());
    if (request.format == Format::text) {
        leftOutA->writeText("Files left out of A");
        leftOutB->writeText("Files left out of B");
    }
    return leftOutB->status(leftOutA->status(finishOutput(program)));
}
