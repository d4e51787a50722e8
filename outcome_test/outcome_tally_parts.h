// The outcome tallies of several files, read at the same time, large ones in parts
// (read_in_parts.h): each tally is exactly what tallyOutcomes() gives for that file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "file_parts.h"
#include "run_outcome_test.h"

// The first file in order that fails, and how.
struct FileFailure {
    std::size_t file = 0;
    InputFailure failure;
};

// Tallies every file of `paths` into `tallies` (one per file, resized to fit) from `parts` with
// up to `jobs` threads, printing no notices. Stops at the first failure in file order: the files
// before it are tallied completely, as a sequential read would have them.
std::optional<FileFailure> tallyOutcomeFilesInParts(const std::vector<std::string>& paths,
                                                    OpenInput open,
                                                    const std::vector<FilePart>& parts, int jobs,
                                                    std::vector<OutcomeTally>& tallies);
