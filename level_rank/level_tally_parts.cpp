#include "level_tally_parts.h"

#include <algorithm>
#include <cstdint>

#include "opening_notice.h"
#include "read_in_parts.h"

namespace {

// Adds `part` into `into`, which grows to the longer of the two: a count from the data trims
// each part's counts to the largest level that part saw.
void addCounts(std::vector<std::int64_t>& into, const std::vector<std::int64_t>& part) {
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
        if (!levels[k].automaticCount) {
            results[k].tally.levelTotal.assign(static_cast<std::size_t>(levels[k].levelCount), 0);
            results[k].tally.levelGood.assign(static_cast<std::size_t>(levels[k].levelCount), 0);
        }
    }
    std::vector<std::int64_t> fileRecords(levels.size(), 0);
    const auto readPart = [&levels](const std::string& path, const OpenInput& openPart) {
        return tallyLevelFields({path}, levels, nullptr, openPart);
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
            addCounts(result.tally.levelTotal, counted.levelTotal);
            addCounts(result.tally.levelGood, counted.levelGood);
            if (found[k].failure) {
                result.failure = inFile(*found[k].failure, lineBase);
                continue;
            }
            counting = true;
            fileRecords[k] += counted.recordCount;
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
