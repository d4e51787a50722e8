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
#include "draw_source.h"
#include "opening_notice.h"
#include "output_file.h"
#include "quoted_path.h"
#include "run_cache.h"
#include "run_comparison.h"
#include "run_failure.h"
#include "run_folder_report.h"
#include "run_inputs.h"
#include "run_tally.h"
#include "tally_answers.h"
#include "usage_errors.h"
#include "usage_text.h"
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

// The first of the outputs given by `words` (as "--plot") that would overwrite an input, said as
// a usage error; "" if none would.
std::string outputsOverInputs(const std::string& words, const std::vector<std::string>& outputs,
                              const std::vector<std::string>& inputs) {
    for (const std::string& output : outputs) {
        if (const auto input = inputReplacedBy(output, inputs)) {
            return words + " " + quotedPath(output) + " would replace the input " +
                   quotedPath(*input);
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

int rank(const Request& request) {
    const LevelField& level = request.level;
    std::FILE* const notices = noticeStream(request);
    TallyProgress progress;
    progress.reached = [&](std::size_t i) { printOpeningNotice(notices, request.inputs[i]); };
    // The ranking stops at the first file it fails in, as the fixed programs do.
    RankingOfFiles ranking(level);
    progress.tallied = [&](std::size_t, const FileTally& file) { return !ranking.add(file); };
    const InputTallies inputs = RunInputs(request).tallies(
        request.inputs, {fields::scale | fields::of(level.field), {level}}, progress);
    if (inputs.failure) {
        stop(request, *inputs.failure);
    }
    const FieldTally ranked = ranking.result();
    if (ranked.failure) {
        stop(request, *ranked.failure);
    }
    const RankingSummary summary =
        rankingSummary(request.title, level, request.inputs, ranked.tally);
    // The chart before the report, so that a chart that cannot be written leaves no report.
    if (!request.plotPath.empty()) {
        if (const auto failure = writeRankingPlot(request.plotPath, summary)) {
            stop(request, *failure);
        }
    }
    writeRanking(request.format, stdout, summary);
    if (request.detail) {
        writeRankingDetail(stdout, summary);
    }
    return finishOutput(program);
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
    TallyProgress progress;
    progress.reached = [&](std::size_t i) {
        if (!text || i == 0) {
            printOpeningNotice(notices, paths[i]);
        }
    };
    progress.tallied = [](std::size_t, const FileTally& file) { return !file.failure; };
    const InputTallies inputs = RunInputs(request).tallies(paths, {fields::scale, {}}, progress);
    if (inputs.failure) {
        stop(request, *inputs.failure);
    }
    std::vector<OutcomeTally> tallies(inputs.files.size());
    for (std::size_t i = 0; i < inputs.files.size(); ++i) {
        if (const auto failure = outcomeTallyOf(inputs.files[i], tallies[i])) {
            for (std::size_t k = 1; text && k <= i; ++k) {
                printOpeningNotice(notices, paths[k]);
            }
            stop(request, *failure);
        }
    }
    std::vector<OutcomeSummary> files;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (text && i > 0) {
            printOpeningNotice(notices, paths[i]);
        }
        files.push_back(untouchedOutcomeSummary(paths[i], tallies[i], text ? stdout : nullptr,
                                                request.trials, request.jobs, request.generator));
    }
    if (!request.plotPath.empty()) {
        if (const auto failure = writeOutcomePlots(request.plotPath, files)) {
            stop(request, *failure);
        }
    }
    writeOutcomes(request.format, stdout, files);
    if (request.detail) {
        writeOutcomesDetail(stdout, files);
    }
    return finishOutput(program);
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLine line = readCommandLine(argc, argv);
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
    // As make and tar do: each -C relative to the one before, all before any file is opened. A
    // folder that cannot be entered is a mistake in the command, so it is a usage error.
    for (const std::string& directory : request.directories) {
        if (::chdir(directory.c_str()) != 0) {
            return usageError("-C " + quotedPath(directory) + ": " + std::strerror(errno));
        }
    }
    for (const FolderArgument& folder : request.folders) {
        const std::string problem = folderProblem(folder.path);
        if (!problem.empty()) {
            return usageError(folder.words + ": " + problem);
        }
    }
    if (!request.plotPath.empty()) {
        const std::vector<std::string> charts =
            request.subcommand == Subcommand::outcome
                ? outcomePlotPaths(request.plotPath, request.inputs.size())
                : std::vector<std::string>{request.plotPath};
        const std::string problem = outputsOverInputs("--plot", charts, request.inputs);
        if (!problem.empty()) {
            return usageError(problem);
        }
    }
    // A tally document may replace one of --from, read whole by then; never a file it tallies.
    if (!request.tallyOutput.empty()) {
        const std::string problem = outputsOverInputs("-o", {request.tallyOutput}, request.inputs);
        if (!problem.empty()) {
            return usageError(problem);
        }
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
