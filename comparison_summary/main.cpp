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
#include "file_parts.h"
#include "level_tally_parts.h"
#include "opening_notice.h"
#include "outcome_tally_parts.h"
#include "output_file.h"
#include "quoted_path.h"
#include "run_comparison.h"
#include "run_failure.h"
#include "run_folder_report.h"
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

std::unique_ptr<ComparisonFile> openInput(const char* path, FieldSet used) {
    if (std::strcmp(path, "-") == 0) {
        return readComparisonDescriptor(STDIN_FILENO, path, used);
    }
    return openComparisonFileQuietly(path, used);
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
    LevelTally tally;
    const auto failure =
        request.jobs == 1
            ? tallyLevels(request.inputs, request.level, noticeStream(request), openInput, tally)
            : tallyLevelsInParts(
                  request.inputs, request.level, noticeStream(request), openInput,
                  planFileParts(request.inputs, request.jobs, partBytesFromEnvironment()),
                  request.jobs, tally);
    if (failure) {
        stop(request, *failure);
    }
    const RankingSummary summary =
        rankingSummary(request.title, request.level, request.inputs, tally);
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
    // at once, as the fixed program's does, and each later one waits for the report before it.
    const bool text = request.format == Format::text;
    std::FILE* const notices = noticeStream(request);
    const std::vector<std::string>& paths = request.inputs;
    std::vector<OutcomeTally> tallies(paths.size());
    if (request.jobs == 1) {
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const bool held = text && i > 0;
            if (const auto failure =
                    tallyOutcomes(paths[i], held ? nullptr : notices, openInput, tallies[i])) {
                for (std::size_t k = 1; held && k <= i; ++k) {
                    printOpeningNotice(notices, paths[k]);
                }
                stop(request, *failure);
            }
        }
    } else {
        // The notices printed are those of the sequential read: in text the first at once, the
        // others only up to a failing file; in the other formats each file's as it is reached.
        printOpeningNotice(notices, paths.front());
        const auto failed = tallyOutcomeFilesInParts(
            paths, openInput, planFileParts(paths, request.jobs, partBytesFromEnvironment()),
            request.jobs, tallies);
        const std::size_t reached = failed ? failed->file : paths.size() - 1;
        for (std::size_t k = 1; k <= reached && (failed || !text); ++k) {
            printOpeningNotice(notices, paths[k]);
        }
        if (failed) {
            stop(request, failed->failure);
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
    switch (request.subcommand) {
        case Subcommand::rank:
            return rank(request);
        case Subcommand::outcome:
            return testOutcomes(request);
        case Subcommand::report:
            return runFolderReport(program, request);
        case Subcommand::compare:
            return runComparison(program, request);
    }
    return usageStatus;
}
