// comparison_summary: the level ranking and the outcome test for any family, field and files, in
// text (the fixed programs' report), CSV, JSON or Markdown.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "build_summary.h"
#include "command_line.h"
#include "compressed_input.h"
#include "draw_source.h"
#include "family_paths.h"
#include "left_out_files.h"
#include "memory_reserve.h"
#include "opening_notice.h"
#include "output_file.h"
#include "progress_meter.h"
#include "quoted_path.h"
#include "run_cache.h"
#include "run_comparison.h"
#include "run_failure.h"
#include "run_folder_report.h"
#include "run_inputs.h"
#include "run_tally.h"
#include "scale_values.h"
#include "tally_answers.h"
#include "usage_errors.h"
#include "usage_text.h"
#include "work_counters.h"
#include "write_plots.h"
#include "writers.h"

namespace {

constexpr const char* program = "comparison_summary";
constexpr int usageStatus = 2;

int usageError(const std::string& what) {
    return printUsageError(program, what);
}

// A folder of the command line that cannot be entered: what is wrong with it, or "".
std::string folderProblem(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::strerror(errno);
    }
    if (!S_ISDIR(status.st_mode)) {
        return std::strerror(ENOTDIR);
    }
    return ::access(path.c_str(), X_OK) == 0 ? "" : std::strerror(errno);
}

// A file the run writes, and the words of the command line that name it ("--plot").
struct Output {
    std::string words;
    std::string path;
};

std::vector<Output> outputsOf(const Request& request) {
    std::vector<Output> outputs;
    if (!request.plotPath.empty()) {
        const std::vector<std::string> charts =
            request.subcommand == Subcommand::outcome
                ? outcomePlotPaths(request.plotPath, request.inputs.size())
                : std::vector<std::string>{request.plotPath};
        for (const std::string& chart : charts) {
            outputs.push_back({"--plot", chart});
        }
    }
    for (const std::string* path : {&request.reportOutput, &request.tallyOutput}) {
        if (!path->empty()) {
            outputs.push_back({"-o", *path});
        }
    }
    return outputs;
}

// What is wrong with where the run writes, said as a usage error, or "": an output that would
// replace an input, the cache or another output, a chart that would replace standard output's
// file, and a cache that is an input or standard output's file. The cache is written as the run
// ends, the outputs after it, so either would take the other's place. (The page's inputs are known
// once its folder is listed: runFolderReport() checks them.)
std::string outputProblem(const Request& request) {
    const std::vector<Output> outputs = outputsOf(request);
    const std::string& cache = request.cachePath;
    const bool cached = usesCache(request);
    const InputFiles inputFiles(request.inputs);
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        const std::string named = outputs[k].words + " " + quotedPath(outputs[k].path);
        // A tally document may replace one of --from, read whole by then; never a file it tallies.
        if (const auto input = inputFiles.replacedBy(outputs[k].path)) {
            return named + " would replace the input " + quotedPath(*input);
        }
        if (cached && sameFile(outputs[k].path, cache)) {
            return named + " would replace the cache " + quotedPath(cache);
        }
        for (std::size_t j = 0; j < k; ++j) {
            if (sameFile(outputs[k].path, outputs[j].path)) {
                return named + " would replace the chart " + quotedPath(outputs[j].path);
            }
        }
        // A chart is the one output beside a report on standard output: a page or a tally
        // document of -o is all that its run writes.
        if (outputs[k].words == "--plot" && isStandardOutput(outputs[k].path)) {
            return named + " would replace standard output";
        }
    }
    if (cached) {
        std::vector<std::string> inputs = request.inputs;
        inputs.insert(inputs.end(), request.inputsB.begin(), request.inputsB.end());
        if (const auto input = inputReplacedBy(cache, inputs)) {
            return "the cache " + quotedPath(cache) + " would replace the input " +
                   quotedPath(*input);
        }
        if (isStandardOutput(cache)) {
            return "the cache " + quotedPath(cache) + " would replace standard output";
        }
    }
    return "";
}

// The failure contract of the fixed programs. In the machine formats standard output holds the
// document or nothing, so "Problem: stopping" goes to standard error with the notices.
[[noreturn]] void stop(const Request& request, const InputFailure& failure) {
    stopRun(program, failure.path, failure.line, failure.what,
            request.format == Format::text ? stdout : stderr);
}

[[noreturn]] void stop(const Request& request, const OutputFailure& failure) {
    stop(request, InputFailure{failure.path, 0, failure.what});
}

std::FILE* noticeStream(const Request& request) {
    if (request.quiet) {
        return nullptr;
    }
    return request.format == Format::text ? stdout : stderr;
}

std::unique_ptr<ProgressMeter> meterOf(const Request& request) {
    // Taken from tallies, a run reads nothing: its total is 0 and the meter counts trials alone.
    return startMeter(request.progress,
                      request.tallyInputs.empty() ? request.inputs : std::vector<std::string>());
}

int rank(const Request& request) {
    const std::vector<LevelField>& levels = request.fields;
    std::FILE* const notices = noticeStream(request);
    const std::unique_ptr<ProgressMeter> meter = meterOf(request);
    LeftOutFiles leftOut(request.keepGoing, *meter);
    TallyProgress progress;
    progress.reached = [&](std::size_t i) {
        meter->hold([&] { printOpeningNotice(notices, request.inputs[i]); });
    };
    // Without --keep-going the ranking stops at the first file it fails in, as the fixed programs
    // do: at the first record that stops the ranking of any of its fields.
    std::vector<RankingOfFiles> rankings(levels.begin(), levels.end());
    std::vector<std::string> paths;  // of the files ranked
    std::optional<InputFailure> stopped;
    progress.tallied = [&](std::size_t i, const FileTally& file) {
        std::optional<InputFailure> failure = firstStop(rankings, file);
        if (!failure) {
            for (RankingOfFiles& ranking : rankings) {
                ranking.add(file);
            }
            paths.push_back(request.inputs[i]);
            return true;
        }
        if (leftOut.goOnAfter(*failure)) {
            return true;
        }
        stopped = std::move(failure);
        return false;
    };
    FieldSet wanted = fields::scale;
    for (const LevelField& level : levels) {
        wanted |= fields::of(level.field);
    }
    const InputTallies inputs =
        RunInputs(request).tallies(request.inputs, {wanted, levels}, progress);
    meter->stop();
    if (inputs.failure || stopped) {
        stop(request, inputs.failure ? *inputs.failure : *stopped);
    }
    std::vector<RankingSummary> summaries;
    for (std::size_t k = 0; k < levels.size(); ++k) {
        summaries.push_back(
            rankingSummary(request.title, levels[k], paths, rankings[k].result().tally));
        if (request.title == joinedPaths(request.inputs)) {
            summaries.back().titlePaths = request.inputs;
        }
    }
    // The chart before the report, so that a chart that cannot be written leaves no report.
    if (!request.plotPath.empty()) {
        if (const auto failure = writeRankingPlot(request.plotPath, summaries.front())) {
            stop(request, *failure);
        }
    }
    if (request.format == Format::text) {
        // Each field's block as a run for that field alone prints it after its notices.
        for (const RankingSummary& summary : summaries) {
            writeRankingText(stdout, summary);
            if (request.detail) {
                writeRankingDetail(stdout, summary);
            }
        }
        leftOut.writeText();
    } else {
        writeRankings(request.format, stdout, summaries, leftOut.forWriters());
    }
    return leftOut.status(finishOutput(program));
}

int testOutcomes(const Request& request) {
    // Every file is read before any is simulated, so that a failure in a later file leaves no part
    // of a report on standard output. In text the output is still each file's report as
    // outcome_test_loss prints it for that file alone, one after the other: the first notice shows
    // at once, as the fixed program's does, and each later one waits for the report before it
    // (or, where a file fails, for the failure).
    const bool text = request.format == Format::text;
    std::FILE* const notices = noticeStream(request);
    const std::vector<std::string>& paths = request.inputs;
    const std::unique_ptr<ProgressMeter> meter = meterOf(request);
    LeftOutFiles leftOut(request.keepGoing, *meter);
    const auto notice = [&](std::size_t i) {
        meter->hold([&] { printOpeningNotice(notices, paths[i]); });
    };
    TallyProgress progress;
    progress.reached = [&](std::size_t i) {
        if (!text || i == 0) {
            notice(i);
        }
    };
    std::vector<OutcomeTally> tallies;
    std::vector<bool> tested;
    std::optional<InputFailure> stopped;
    progress.tallied = [&](std::size_t, const FileTally& file) {
        tallies.emplace_back();
        std::optional<InputFailure> failure = outcomeTallyOf(file, tallies.back());
        tested.push_back(!failure);
        if (!failure || leftOut.goOnAfter(*failure)) {
            return true;
        }
        stopped = std::move(failure);
        return false;
    };
    const InputTallies inputs = RunInputs(request).tallies(paths, {fields::scale, {}}, progress);
    if (inputs.failure || stopped) {
        meter->stop();
        for (std::size_t k = 1; text && stopped && k < tested.size(); ++k) {
            printOpeningNotice(notices, paths[k]);
        }
        stop(request, inputs.failure ? *inputs.failure : *stopped);
    }
    std::int64_t trials = 0;
    for (std::size_t i = 0; i < tested.size(); ++i) {
        trials += tested[i] ? std::int64_t{request.trials} * scaleValueCount : 0;
    }
    meter->expectTrials(trials);
    // While the meter shows, each file's blocks are printed once it is simulated, with the line
    // cleared: the same bytes.
    const bool metered = workCounters().watched;
    std::vector<OutcomeSummary> files;
    const std::vector<std::string> numberedCharts =
        outcomePlotPaths(request.plotPath, paths.size());
    std::vector<std::string> charts;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (text && i > 0) {
            notice(i);
        }
        if (!tested[i]) {
            continue;
        }
        charts.push_back(numberedCharts[i]);
        files.push_back(untouchedOutcomeSummary(paths[i], tallies[i],
                                                text && !metered ? stdout : nullptr, request.trials,
                                                request.jobs, request.generator));
        if (text && metered) {
            meter->hold([&] {
                for (int s = 0; s < scaleValueCount; ++s) {
                    printScaleBlock(stdout, scaleValues[s], tallies[i].scales[s],
                                    files.back().scales[s].fraction);
                }
                std::fflush(stdout);
            });
        }
    }
    meter->stop();
    if (!request.plotPath.empty()) {
        if (const auto failure = writeOutcomePlots(charts, files)) {
            stop(request, *failure);
        }
    }
    writeOutcomes(request.format, stdout, files, leftOut.forWriters());
    if (request.detail) {
        writeOutcomesDetail(stdout, files);
    }
    if (text) {
        leftOut.writeText();
    }
    return leftOut.status(finishOutput(program));
}

// Where "Problem: stopping" goes when a run ends on an exception: as its other failures put it
// (report, tally and cache say only the one line).
std::FILE* stoppingNotices(const Request& request) {
    switch (request.subcommand) {
        case Subcommand::rank:
        case Subcommand::outcome:
        case Subcommand::compare:
            return request.format == Format::text ? stdout : stderr;
        default:
            return nullptr;
    }
}

// The command; `notices` is set to stoppingNotices() once the request is known.
int runCommand(int argc, char** argv, std::FILE*& notices) {
    CommandLine line = readCommandLine(argc, argv);
    switch (line.action) {
        case CommandLine::Action::help:
            writeOutput(stdout, usageText, std::strlen(usageText));
            return finishOutput(program);
        case CommandLine::Action::version:
            std::printf("%s %s\n", program, COMPARISON_SUMMARY_VERSION);
            return finishOutput(program);
        case CommandLine::Action::usageError:
            return usageError(line.usageError);
        case CommandLine::Action::run:
            break;
    }
    const Request& request = line.request;
    notices = stoppingNotices(request);
    // As make and tar do: each -C relative to the one before, all before any file is opened. A
    // folder that cannot be entered is a mistake in the command, so it is a usage error.
    for (const std::string& directory : request.directories) {
        if (::chdir(directory.c_str()) != 0) {
            return usageError("-C " + quotedPath(directory) + ": " + std::strerror(errno));
        }
    }
    for (const std::size_t index : line.request.familyInputs) {
        line.request.inputs[index] = presentForm(line.request.inputs[index]);
    }
    for (const std::size_t index : line.request.familyInputsB) {
        line.request.inputsB[index] = presentForm(line.request.inputsB[index]);
    }
    for (const FolderArgument& folder : request.folders) {
        const std::string problem = folderProblem(folder.path);
        if (!problem.empty()) {
            return usageError(folder.words + ": " + problem);
        }
    }
    const std::string problem = outputProblem(request);
    if (!problem.empty()) {
        return usageError(problem);
    }
    switch (request.subcommand) {
        case Subcommand::rank:
            return rank(request);
        case Subcommand::outcome:
            return testOutcomes(request);
        case Subcommand::report:
            return runFolderReport(program, request);
        case Subcommand::compare:
            return runComparison(program, request);
        case Subcommand::tally:
            return runTally(program, request);
        case Subcommand::cache:
            return runCache(program, request);
    }
    return usageStatus;
}

}  // namespace

int main(int argc, char** argv) {
    holdClosedStandardDescriptors();
    holdMemoryReserve();
    std::FILE* notices = stdout;
    // Memory that runs out anywhere ends the run as a failure, with the outputs that were being
    // written left as they were.
    try {
        return runCommand(argc, argv, notices);
    } catch (const std::exception& error) {
        return stopOnException(program, error, notices);
    }
}
