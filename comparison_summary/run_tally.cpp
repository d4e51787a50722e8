/*
 * Turns the files of a request into one tally document. RunInputs supplies the paths and the
 * tallies, a TallySet gathers them, and tallyDocument() makes the text that is written at the end.
 * A file that fails is reported while the tallies come in and still goes into the document; a
 * failure of the whole run, a conflict between two tallies or a failed write returns
 * failureStatus.
 */
#include "run_tally.h"

#include <cstdio>
#include <string>
#include <vector>

#include "opening_notice.h"
#include "output_file.h"
#include "progress_meter.h"
#include "quoted_path.h"
#include "run_failure.h"
#include "run_inputs.h"
#include "usage_errors.h"

namespace {

void sayFailure(const char* program, const InputFailure& failure) {
    printFailure(program, failure.path, failure.line, failure.what);
}

}  // namespace

int runTally(const char* program, const Request& request) {
    const RunInputs inputs(request);
    const std::vector<std::string> paths =
        request.inputs.empty() ? inputs.tallyPaths() : request.inputs;
    // main() has kept -o off the files named; a merge names its files only in the documents.
    if (request.inputs.empty() && !request.tallyOutput.empty()) {
        // Checked before any tally is asked for, so a refused -o leaves its file untouched.
        if (const auto input = inputReplacedBy(request.tallyOutput, paths)) {
            return printUsageError(program, "-o " + quotedPath(request.tallyOutput) +
                                                " would replace the input " + quotedPath(*input));
        }
    }
    std::FILE* const notices = request.quiet ? nullptr : stderr;
    const std::unique_ptr<ProgressMeter> meter =
        startMeter(request.progress, request.inputs.empty() ? std::vector<std::string>() : paths);
    TallyProgress progress;
    // Both callbacks capture by reference, so the paths and the meter must outlive the call of
    // tallies() below.
    progress.reached = [&](std::size_t i) {
        meter->hold([&] { printOpeningNotice(notices, paths[i]); });
    };
    progress.tallied = [&](std::size_t, const FileTally& file) {
        if (file.failure) {
            meter->hold([&] { sayFailure(program, *file.failure); });
        }
        return true;
    };
    // One low bit for each integer field: a count of 3 would give 8 - 1 = 7, binary 111.
    const FieldSet everyInteger = (1u << fields::integerCount) - 1;
    const InputTallies tallies = inputs.tallies(paths, {everyInteger, {}}, progress);
    // The failures below are printed without hold(), so the meter has to be stopped first.
    meter->stop();
    if (tallies.failure) {
        sayFailure(program, *tallies.failure);
        return failureStatus;
    }
    // A file named twice is tallied once; read twice, it must read the same.
    TallySet document;
    for (const FileTally& file : tallies.files) {
        if (const auto conflict = document.add(file)) {
            sayFailure(program, *conflict);
            return failureStatus;
        }
    }
    // Written whole or not at all (output_file.h), and never over a file that is tallied.
    const std::string text = tallyDocument(document.files());
    if (const auto failure =
            writeWholeFile(request.tallyOutput.empty() ? "-" : request.tallyOutput, text)) {
        sayFailure(program, {failure->path, 0, failure->what});
        return failureStatus;
    }
    if (request.tallyOutput.empty()) {
        return finishOutput(program);
    }
    return 0;
}
