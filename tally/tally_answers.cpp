#include "tally_answers.h"

#include <algorithm>
#include <iterator>

#include "scale_values.h"
#include "seen_levels.h"

namespace {

std::size_t fieldIndexOf(std::int32_t ComparisonRecord::*member) {
    return static_cast<std::size_t>(std::find(integerFields.begin(), integerFields.end(), member) -
                                    integerFields.begin());
}

const std::size_t scaleField = fieldIndexOf(&ComparisonRecord::scale);

// The first record of a file that stops a ranking, and why.
struct FirstStop {
    std::int64_t record = 0;
    std::optional<InputFailure> failure;
    void offer(std::int64_t at, const InputFailure& why) {
        // A later offer for the same record loses: the scale is tested first.
        if (!failure || at < record) {
            record = at;
            failure = why;
        }
    }
};

}  // namespace

RankingOfFiles::RankingOfFiles(const LevelField& level)
    : level_(level), field_(fieldIndexOf(level.field)) {
    if (!level.automaticCount && !level.seenLevels) {
        tally_.levelTotal.assign(static_cast<std::size_t>(level.levelCount), 0);
        tally_.levelGood.assign(static_cast<std::size_t>(level.levelCount), 0);
    }
}

std::optional<RankingOfFiles::Stop> RankingOfFiles::stopIn(const FileTally& file) const {
    const FieldValues& scales = file.fields[scaleField];
    const FieldValues& levels = file.fields[field_];
    FirstStop stop;
    // Every record of a value the field does not hold comes at or after its tooManyValues record,
    // whose value is not held either; so these give the first record that stops, exactly.
    for (const ValueCount& value : scales.values) {
        if (scaleIndex(value.value) < 0) {
            stop.offer(value.firstRecord, scaleFailure(file.path, value.firstLine, value.value));
        }
    }
    if (const auto& beyond = scales.tooManyValues) {
        // The five scale values are always held, so this is not one of them.
        stop.offer(beyond->record, scaleFailure(file.path, beyond->line, beyond->value));
    }
    if (level_.seenLevels) {
        // The levels are the values that occur, up to maxLevelCount of them over all files: the
        // ranking stops at the first record of the value one past that, in the order values
        // first appear.
        std::vector<const ValueCount*> added;
        for (const ValueCount& value : levels.values) {
            if (seen_.count(value.value) == 0) {
                added.push_back(&value);
            }
        }
        std::sort(added.begin(), added.end(), [](const ValueCount* a, const ValueCount* b) {
            return a->firstRecord < b->firstRecord;
        });
        const std::size_t room = static_cast<std::size_t>(maxLevelCount) - seen_.size();
        if (added.size() > room) {
            const ValueCount& beyond = *added[room];
            stop.offer(beyond.firstRecord, {file.path, beyond.firstLine,
                                            seenLevelsBeyondLimit(level_.name, beyond.value)});
        } else if (const auto& beyond = levels.tooManyValues) {
            // The field holds every value seen before and more than the room: the value it could
            // not hold is new, and the one past the room.
            stop.offer(beyond->record, {file.path, beyond->line,
                                        seenLevelsBeyondLimit(level_.name, beyond->value)});
        }
    } else {
        const std::int64_t limit = level_.automaticCount ? maxLevelCount : level_.levelCount;
        const auto outOfRange = [limit](std::int32_t value) { return value < 0 || value >= limit; };
        for (const ValueCount& value : levels.values) {
            if (outOfRange(value.value)) {
                stop.offer(value.firstRecord,
                           levelFailure(file.path, value.firstLine, level_, value.value));
            }
        }
        if (const auto& beyond = levels.tooManyValues; beyond && outOfRange(beyond->value)) {
            stop.offer(beyond->record,
                       levelFailure(file.path, beyond->line, level_, beyond->value));
        }
    }
    if (!stop.failure && file.failure) {
        stop.offer(file.records + 1, *file.failure);
    }
    if (!stop.failure && levels.tooManyValues) {
        // More values than levels can be allowed always include one that stops the ranking, found
        // above; this guards the counts all the same.
        stop.offer(file.records + 1,
                   InputFailure{file.path, 0,
                                std::string(level_.name) + " has more than " +
                                    std::to_string(maxFieldValues) +
                                    " distinct values: its tally cannot rank it"});
    }
    if (!stop.failure) {
        return std::nullopt;
    }
    return Stop{stop.record, *stop.failure};
}

const std::optional<InputFailure>& RankingOfFiles::add(const FileTally& file) {
    if (failure_) {
        return failure_;
    }
    if (const std::optional<Stop> stop = stopIn(file)) {
        failure_ = stop->failure;
        return failure_;
    }
    // The counts of every value are within the file's records, so this bounds every sum below.
    if (file.records > maxTallyRecords - tally_.recordCount) {
        failure_ = InputFailure{file.path, 0, tooManyTallyRecords};
        return failure_;
    }
    for (const ValueCount& value : file.fields[field_].values) {
        if (level_.seenLevels) {
            auto& counts = seen_[value.value];
            counts.first += value.records;
            counts.second += value.good;
            continue;
        }
        const auto at = static_cast<std::size_t>(value.value);
        if (tally_.levelTotal.size() <= at) {
            tally_.levelTotal.resize(at + 1, 0);
            tally_.levelGood.resize(at + 1, 0);
        }
        tally_.levelTotal[at] += value.records;
        tally_.levelGood[at] += value.good;
    }
    tally_.recordCount += file.records;
    tally_.fileRecords.push_back(file.records);
    return failure_;
}

FieldTally RankingOfFiles::result() const {
    FieldTally result;
    result.tally = tally_;
    result.failure = failure_;
    if (level_.seenLevels) {
        for (const auto& [value, counts] : seen_) {
            result.tally.levelValues.push_back(value);
            result.tally.levelTotal.push_back(counts.first);
            result.tally.levelGood.push_back(counts.second);
        }
    }
    return result;
}

std::optional<InputFailure> rankingFailure(const FileTally& file, const LevelField& level) {
    return RankingOfFiles(level).add(file);
}

std::optional<InputFailure> firstStop(const std::vector<RankingOfFiles>& rankings,
                                      const FileTally& file) {
    FirstStop first;
    for (const RankingOfFiles& ranking : rankings) {
        if (const std::optional<RankingOfFiles::Stop> stop = ranking.stopIn(file)) {
            first.offer(stop->record, stop->failure);
        }
    }
    return first.failure;
}

FieldTally levelTallyOf(const std::vector<FileTally>& files, const LevelField& level) {
    RankingOfFiles ranking(level);
    for (const FileTally& file : files) {
        if (ranking.add(file)) {
            break;
        }
    }
    return ranking.result();
}

std::optional<InputFailure> outcomeTallyOf(const FileTally& file, OutcomeTally& tally) {
    tally = OutcomeTally{};
    if (file.failure) {
        return file.failure;
    }
    if (file.records > maxTallyRecords) {
        return InputFailure{file.path, 0, tooManyTallyRecords};
    }
    tally.recordCount = file.records;
    for (const ValueCount& value : file.fields[scaleField].values) {
        const int s = scaleIndex(value.value);
        if (s >= 0) {
            tally.scales[s] = {value.records, value.good, value.bad,
                               value.records - value.good - value.bad};
        }
    }
    return std::nullopt;
}
