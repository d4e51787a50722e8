/*
 * Tallies parts of files separately and adds them up per file. Each part is read into its own
 * PartTally, so the reading shares no counters; joinPart alone changes the tallies and the
 * recorded failure.
 */
#include "outcome_tally_parts.h"

#include "read_in_parts.h"

namespace {

struct PartTally {
    OutcomeTally tally;
    std::optional<InputFailure> failure;
};

void addTally(OutcomeTally& into, const OutcomeTally& part) {
    into.recordCount += part.recordCount;
    for (int s = 0; s < scaleValueCount; ++s) {
        into.scales[s].total += part.scales[s].total;
        into.scales[s].good += part.scales[s].good;
        into.scales[s].bad += part.scales[s].bad;
        into.scales[s].id += part.scales[s].id;
    }
}

}  // namespace

std::optional<FileFailure> tallyOutcomeFilesInParts(const std::vector<std::string>& paths,
                                                    OpenInput open,
                                                    const std::vector<FilePart>& parts, int jobs,
                                                    std::vector<OutcomeTally>& tallies) {
    // Zeroed first, because joinPart only adds: a file in three parts gets three additions.
    tallies.assign(paths.size(), OutcomeTally{});
    std::optional<FileFailure> firstFailure;
    const auto readPart = [](const std::string& path, const OpenInput& openPart) {
        PartTally part;
        part.failure = tallyOutcomes(path, nullptr, openPart, part.tally);
        return part;
    };
    const auto joinPart = [&](const FilePart& part, const PartTally& found, long lineBase) {
        // Added before the failure is looked at, so a failing file keeps the records counted up to
        // that point.
        addTally(tallies[part.file], found.tally);
        if (found.failure) {
            // The part counts its lines from its own start; lineBase turns that into a line of the
            // whole file.
            firstFailure = FileFailure{part.file, inFile(*found.failure, lineBase)};
            return false;
        }
        return true;
    };
    readInParts<PartTally>(paths, parts, jobs, open, readPart, joinPart);
    return firstFailure;
}
