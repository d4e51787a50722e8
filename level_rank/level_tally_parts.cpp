/*
 * Tallies each part of the files on its own with tallyLevelFields() and adds the parts' counts
 * into one result per field. readInParts() gets three callbacks for this: readPart counts a part,
 * reachPart prints a file's notice and joinPart merges a part's counts. The merge state (results,
 * fileRecords, seen) carries over from part to part, so the parts must be joined in reading order.
 * A field that has failed keeps its result unchanged while the others go on.
 */
#include "level_tally_parts.h"

#include <algorithm>
#include <cstdint>

#include "opening_notice.h"
#include "read_in_parts.h"
#include "seen_levels.h"

namespace {

// Adds `part` into `into`, which grows to the longer of the two: a count from the data trims
// each part's counts to the largest level that part saw.
void addCounts(std::vector<std::int64_t>& into, const std::vector<std::int64_t>& part) {
    // With {4, 1} so far and {2, 0, 5} from the part, this grows to {4, 1, 0} and the sum is {6,
    // 1, 5}.
    if (into.size() < part.size()) {
        into.resize(part.size(), 0);
    }
    for (std::size_t level = 0; level < part.size(); ++level) {
        into[level] += part[level];
    }
}

}  // namespace

std::vector<FieldTally> tallyLevelFieldsInParts(const std::vector<std::string>& paths,
                                                const std::vector<LevelField>& levels,
                                                std::FILE* notices, OpenInput open,
                                                const std::vector<FilePart>& parts, int jobs) {
    std::vector<FieldTally> results(levels.size());
    for (std::size_t k = 0; k < levels.size(); ++k) {
        // A fixed level count gives every level an entry even where no record has it. Counts from
        // the data start empty and grow in addCounts(); for seen levels putInto() replaces the
        // arrays.
        if (!levels[k].automaticCount) {
            results[k].tally.levelTotal.assign(static_cast<std::size_t>(levels[k].levelCount), 0);
            results[k].tally.levelGood.assign(static_cast<std::size_t>(levels[k].levelCount), 0);
        }
    }
    // Records of the current file so far, per field. They reach the tally only with the file's
    // last part, so a file that fails adds nothing to recordCount.
    std::vector<std::int64_t> fileRecords(levels.size(), 0);
    // Seen levels are joined by value. Where the values of the parts so far pass the limit, the
    // part's first lines tell the record at which a single reading would have stopped.
    std::vector<SeenLevels> seen(levels.size());
    const bool anySeen = std::any_of(levels.begin(), levels.end(),
                                     [](const LevelField& level) { return level.seenLevels; });
    const auto readPart = [&levels, anySeen](const std::string& path, const OpenInput& openPart) {
        return tallyLevelFields({path}, levels, nullptr, openPart, anySeen);
    };
    const auto joinSeen = [&](std::size_t k, const FilePart& part, const FieldTally& found,
                              long lineBase) -> std::optional<InputFailure> {
        // The new values are entered with zero records first, in order of appearance, because
        // levelValues is sorted and would not show which value came one too many. This also works
        // for a part that failed before its levels were put into its tally, as firstSeen is filled
        // during the reading.
        for (const FieldTally::FirstSeen& first : found.firstSeen) {
            if (!seen[k].has(first.value) && !seen[k].count(first.value, 0, 0)) {
                return inFile({paths[part.file], first.line,
                               seenLevelsBeyondLimit(levels[k].name, first.value)},
                              lineBase);
            }
        }
        const LevelTally& counted = found.tally;
        // Every value here has its slot from the loop above, so count() cannot refuse it.
        for (std::size_t i = 0; i < counted.levelValues.size(); ++i) {
            seen[k].count(counted.levelValues[i], counted.levelTotal[i], counted.levelGood[i]);
        }
        return std::nullopt;
    };
    const auto joinPart = [&](const FilePart& part, std::vector<FieldTally>& found, long lineBase) {
        if (part.firstOfFile) {
            std::fill(fileRecords.begin(), fileRecords.end(), 0);
        }
        bool counting = false;
        for (std::size_t k = 0; k < levels.size(); ++k) {
            FieldTally& result = results[k];
            if (result.failure) {
                continue;
            }
            const LevelTally& counted = found[k].tally;
            if (levels[k].seenLevels) {
                // Checked before the part's own failure: the first lines all lie ahead of that
                // failure, so a limit passed here is the earlier stop.
                result.failure = joinSeen(k, part, found[k], lineBase);
                if (result.failure) {
                    continue;
                }
            } else {
                addCounts(result.tally.levelTotal, counted.levelTotal);
                addCounts(result.tally.levelGood, counted.levelGood);
            }
            if (found[k].failure) {
                result.failure = inFile(*found[k].failure, lineBase);
                continue;
            }
            counting = true;
            fileRecords[k] += counted.recordCount;
            // A file in two parts of 300 and 200 records is entered once, as 500.
            if (part.lastOfFile) {
                result.tally.recordCount += fileRecords[k];
                result.tally.fileRecords.push_back(fileRecords[k]);
            }
        }
        return counting;
    };
    // A user watching a pipe sees which file the tally waits for.
    const auto reachPart = [&](const FilePart& part) {
        if (part.firstOfFile) {
            printOpeningNotice(notices, paths[part.file]);
        }
    };
    readInParts<std::vector<FieldTally>>(paths, parts, jobs, open, readPart, joinPart, reachPart);
    for (std::size_t k = 0; k < levels.size(); ++k) {
        if (levels[k].seenLevels && !results[k].failure) {
            seen[k].putInto(results[k].tally);
        }
    }
    return results;
}

std::optional<InputFailure> tallyLevelsInParts(const std::vector<std::string>& paths,
                                               const LevelField& level, std::FILE* notices,
                                               OpenInput open, const std::vector<FilePart>& parts,
                                               int jobs, LevelTally& tally) {
    std::vector<FieldTally> results =
        tallyLevelFieldsInParts(paths, {level}, notices, std::move(open), parts, jobs);
    tally = std::move(results.front().tally);
    return results.front().failure;
}
