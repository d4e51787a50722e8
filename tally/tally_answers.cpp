#include "tally_answers.h"

#include <algorithm>
#include <iterator>

#include "scale_values.h"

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

// Where a ranking of `level` stops in `file`, with the record it stops at: past the last record
// for the file's own failure.
FirstStop rankingStop(const FileTally& file, const LevelField& level) {
    const FieldValues& scales = file.fields[scaleField];
    const FieldValues& levels = file.fields[fieldIndexOf(level.field)];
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
    const std::int64_t limit = level.automaticCount ? maxLevelCount : level.levelCount;
    const auto outOfRange = [limit](std::int32_t value) { return value < 0 || value >= limit; };
    for (const ValueCount& value : levels.values) {
        if (outOfRange(value.value)) {
            stop.offer(value.firstRecord,
                       levelFailure(file.path, value.firstLine, level, value.value));
        }
    }
    if (const auto& beyond = levels.tooManyValues; beyond && outOfRange(beyond->value)) {
        stop.offer(beyond->record, levelFailure(file.path, beyond->line, level, beyond->value));
    }
    if (stop.failure) {
        return stop;
    }
    if (file.failure) {
        stop.offer(file.records + 1, *file.failure);
    } else if (levels.tooManyValues) {
        // More values than levels can be allowed always include one out of range, found above;
        // this guards the counts all the same.
        stop.offer(file.records + 1,
                   InputFailure{file.path, 0,
                                std::string(level.name) + " has more than " +
                                    std::to_string(maxFieldValues) +
                                    " distinct values: its tally cannot rank it"});
    }
    return stop;
}

}  // namespace

std::optional<InputFailure> rankingFailure(const FileTally& file, const LevelField& level) {
    return rankingStop(file, level).failure;
}

std::optional<InputFailure> rankingFailure(const FileTally& file,
                                           const std::vector<LevelField>& levels) {
    FirstStop first;
    for (const LevelField& level : levels) {
        const FirstStop stop = rankingStop(file, level);
        if (stop.failure) {
            first.offer(stop.record, *stop.failure);
        }
    }
    return first.failure;
}

FieldTally levelTallyOf(const std::vector<FileTally>& files, const LevelField& level) {
    FieldTally result;
    LevelTally& tally = result.tally;
    const std::size_t field = fieldIndexOf(level.field);
    if (!level.automaticCount) {
        tally.levelTotal.assign(static_cast<std::size_t>(level.levelCount), 0);
        tally.levelGood.assign(static_cast<std::size_t>(level.levelCount), 0);
    }
    for (const FileTally& file : files) {
        if ((result.failure = rankingFailure(file, level))) {
            return result;
        }
        for (const ValueCount& value : file.fields[field].values) {
            const auto at = static_cast<std::size_t>(value.value);
            if (tally.levelTotal.size() <= at) {
                tally.levelTotal.resize(at + 1, 0);
                tally.levelGood.resize(at + 1, 0);
            }
            tally.levelTotal[at] += value.records;
            tally.levelGood[at] += value.good;
        }
        tally.recordCount += file.records;
        tally.fileRecords.push_back(file.records);
    }
    return result;
}

std::optional<InputFailure> outcomeTallyOf(const FileTally& file, OutcomeTally& tally) {
    tally = OutcomeTally{};
    if (file.failure) {
        return file.failure;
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
