#include "run_comparison.h"

#include <unistd.h>

#include <cstring>
#include <memory>
#include <optional>

#include "build_comparison.h"
#include "file_parts.h"
#include "level_tally_parts.h"
#include "run_failure.h"
#include "writers.h"

namespace {

std::unique_ptr<ComparisonFile> openInput(const char* path, FieldSet used) {
    if (std::strcmp(path, "-") == 0) {
        return readComparisonDescriptor(STDIN_FILENO, path, used);
    }
    return openComparisonFileQuietly(path, used);
}

std::optional<InputFailure> tallySet(const Request& request, const std::vector<std::string>& paths,
                                     std::FILE* notices, LevelTally& tally) {
    if (request.jobs == 1) {
        return tallyLevels(paths, request.level, notices, openInput, tally);
    }
    return tallyLevelsInParts(paths, request.level, notices, openInput,
                              planFileParts(paths, request.jobs, partBytesFromEnvironment()),
                              request.jobs, tally);
}

}  // namespace

int runComparison(const char* program, const Request& request) {
    // As rank: in text the notices and "Problem: stopping" on standard output, in the other
    // formats on standard error, so that standard output holds the document alone.
    std::FILE* const stream = request.format == Format::text ? stdout : stderr;
    std::FILE* const notices = request.quiet ? nullptr : stream;
    LevelTally a;
    LevelTally b;
    for (const auto& [paths, tally] : {std::pair{&request.inputs, &a}, {&request.inputsB, &b}}) {
        if (const auto failure = tallySet(request, *paths, notices, *tally)) {
            stopRun(program, failure->path, failure->line, failure->what, stream);
        }
    }
    const ComparisonSummary summary = comparisonSummary(
        request.level, request.title, request.inputs, a, request.titleB, request.inputsB, b);
    writeComparison(request.format, stdout, summary);
    return finishOutput(program);
}
