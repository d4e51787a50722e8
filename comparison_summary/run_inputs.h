// Where a run of comparison_summary takes its inputs from. Every subcommand gets the tallies of
// its files here, and here alone is it decided how: read in order (one job), read at the same time
// and large files in parts (more jobs), taken from the tally documents of --from, or, with a
// cache, taken from it for the files that have not changed since it kept their tallies.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "file_tally.h"
#include "input_failure.h"
#include "read_tally.h"
#include "tally_cache.h"
#include "tally_document.h"

struct InputTallies {
    std::vector<FileTally> files;  // in the order of the paths, up to where the run stopped
    // A failure of the whole run, found before any file was reached: a tally document that cannot
    // be read, a path that no tally holds, tallies that hold more records than a run counts, a
    // file changed since it was tallied (--verify).
    std::optional<InputFailure> failure;
};

class RunInputs {
  public:
    // Reads the tally documents of --from, if any; else opens the cache, if any.
    explicit RunInputs(const Request& request);
    // Stores the tallies of the files read into the cache, all in one transaction.
    ~RunInputs();
    RunInputs(const RunInputs&) = delete;
    RunInputs& operator=(const RunInputs&) = delete;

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
    std::vector<FileTally> read(const std::vector<std::string>& paths, const TallyNeeds& needs,
                                const TallyProgress& progress) const;
    std::vector<FileTally> readThroughCache(const std::vector<std::string>& paths,
                                            const TallyProgress& progress) const;
    // Says on standard error why the cache cannot be used, and goes on without it.
    void dropCache(const CacheError& error) const;

    const Request& request_;
    TallySet documents_;
    std::optional<InputFailure> documentFailure_;
    // Filled as the run reads, by runs that are otherwise const.
    mutable std::unique_ptr<TallyCache> cache_;
    // The records of the tallies taken from the documents so far, by every call of tallies().
    mutable std::int64_t recordsTaken_ = 0;
};
