// Where a run of comparison_summary takes its inputs from. Every subcommand gets the tallies of
// its files here, and here alone is it decided how: read in order (one job), read at the same time
// and large files in parts (more jobs), or taken from the tally documents of --from.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "file_tally.h"
#include "input_failure.h"
#include "read_tally.h"
#include "tally_document.h"

struct InputTallies {
    std::vector<FileTally> files;  // in the order of the paths, up to where the run stopped
    // A failure of the whole run, found before any file was reached: a tally document that cannot
    // be read, a path that no tally holds, a file changed since it was tallied (--verify).
    std::optional<InputFailure> failure;
};

class RunInputs {
  public:
    // Reads the tally documents of --from, if any.
    explicit RunInputs(const Request& request);

    // The tallies that `needs` asks for of the files at `paths`, with `progress` told of each file
    // in order as the reading reaches it and completes it. Taken from a document, a tally is
    // whole.
    InputTallies tallies(const std::vector<std::string>& paths, const TallyNeeds& needs,
                         const TallyProgress& progress = {}) const;

    bool fromTallies() const { return !request_.tallyInputs.empty(); }
    // Every file of the tally documents, in their order.
    std::vector<std::string> tallyPaths() const;

  private:
    std::optional<InputFailure> taken(const std::string& path, const FileTally*& tally) const;

    const Request& request_;
    TallySet documents_;
    std::optional<InputFailure> documentFailure_;
};

// The inputs' paths as the run opens them: "-" is standard input.
std::unique_ptr<ComparisonFile> openInput(const char* path, FieldSet used);
