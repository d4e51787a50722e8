#include "read_tally.h"

#include <algorithm>
#include <array>
#include <utility>

#include "read_in_parts.h"
#include "scale_values.h"
#include "value_counter.h"
#include "work_counters.h"

namespace {

constexpr int scaleField = 4;
static_assert(integerFields[scaleField] == &ComparisonRecord::scale, "the scale field's index");

// Which rankings the values of a reading have stopped. A record that stops a ranking holds a value
// that stops it, and the first such record is that value's first: so only values seen for the
// first time are looked at, off the loop's quick path.
class ReadingStops {
  public:
    ReadingStops(const std::vector<LevelField>& rankings, const std::vector<int>& fieldIndices)
        : rankings_(rankings), fields_(fieldIndices), live_(rankings.size()), stopped_(live_) {}

    // Notes a value of field fields_[k] seen for the first time; true where every ranking has
    // stopped.
    bool see(std::size_t k, std::int32_t value) {
        const int field = fields_[k];
        for (std::size_t r = 0; r < rankings_.size(); ++r) {
            const LevelField& level = rankings_[r];
            const std::int64_t limit = level.automaticCount ? maxLevelCount : level.levelCount;
            // With seen levels the limit lies in the values of every file so far: it stops no
            // reading early.
            const bool levelStops = integerFields[static_cast<std::size_t>(field)] == level.field &&
                                    !level.seenLevels && (value < 0 || value >= limit);
            const bool scaleStops = field == scaleField && scaleIndex(value) < 0;
            if (!stopped_[r] && (levelStops || scaleStops)) {
                stopped_[r] = true;
                --live_;
            }
        }
        return !rankings_.empty() && live_ == 0;
    }

    bool any() const { return !rankings_.empty(); }

  private:
    const std::vector<LevelField>& rankings_;
    const std::vector<int>& fields_;
    std::size_t live_;
    std::vector<bool> stopped_;
};

// The one loop over the records, for a number of fields known when compiled, `fieldOf(k)` the
// member of field k (known when compiled too, for the tally of a whole file): a ranking's two
// fields cost no more than two, the whole file's seven. Every field's words counted in place are in
// one array, so that the loop holds one address for all of them. Returns the records read, and
// sets `cutShort` where the stops ended the reading.
template <bool mayStop, typename FieldOf, std::size_t... k>
std::int64_t countRecords(ComparisonFile& file, FieldOf fieldOf, ValueCounter* counter,
                          ReadingStops& stops, bool& cutShort, std::index_sequence<k...>) {
    std::array<ValueCounter::InPlaceWords, sizeof...(k)> words{};
    ComparisonRecord record;
    std::int64_t records = 0;
    // The records are counted for the meter a block at a time, and the packed words flushed every
    // so many blocks: one countdown a record serves both.
    constexpr std::int64_t block = std::int64_t{1} << 12;
    constexpr int blocksBetweenFlushes =
        static_cast<int>(ValueCounter::recordsBetweenFlushes / block);
    static_assert(blocksBetweenFlushes > 0, "a block between two flushes");
    std::int64_t untilBlockEnd = block;
    int untilFlush = blocksBetweenFlushes;
    while (readRecord(file, record)) {
        ++records;
        const std::uint64_t step = ValueCounter::stepOf(record);
        // Rare: a value new since the last flush, or one beyond those counted in place; and
        // rarer, a value that stops the last ranking still reading.
        bool stop = false;
        ((__builtin_expect(!ValueCounter::countInPlace(words[k], record.*fieldOf(k), step), 0)
              ? void(stop |= counter[k].add(record.*fieldOf(k), step, records, file) && mayStop &&
                             stops.see(k, record.*fieldOf(k)))
              : void()),
         ...);
        if (mayStop && __builtin_expect(stop, 0)) {
            cutShort = true;
            break;
        }
        if (--untilBlockEnd == 0) {
            countWork(workCounters().records, block);
            untilBlockEnd = block;
            if (--untilFlush == 0) {
                (counter[k].flush(words[k]), ...);
                untilFlush = blocksBetweenFlushes;
            }
        }
    }
    countWork(workCounters().records, block - untilBlockEnd);
    (counter[k].flush(words[k]), ...);
    return records;
}

template <std::size_t N>
std::int64_t countFields(ComparisonFile& file, const std::vector<int>& fieldIndices,
                         std::vector<ValueCounter>& counters, ReadingStops& stops, bool& cutShort) {
    std::array<std::int32_t ComparisonRecord::*, N> field;
    for (std::size_t k = 0; k < N; ++k) {
        field[k] = integerFields[static_cast<std::size_t>(fieldIndices[k])];
    }
    if (N == integerFields.size()) {
        // Every field, in the record's order: each member known when compiled. The tally of a
        // whole file, which no ranking stops, saves the test for a stop too.
        const auto member = [](std::size_t k) { return integerFields[k]; };
        return stops.any() ? countRecords<true>(file, member, counters.data(), stops, cutShort,
                                                std::make_index_sequence<N>())
                           : countRecords<false>(file, member, counters.data(), stops, cutShort,
                                                 std::make_index_sequence<N>());
    }
    return countRecords<true>(
        file, [&field](std::size_t k) { return field[k]; }, counters.data(), stops, cutShort,
        std::make_index_sequence<N>());
}

using CountRecords = std::int64_t (*)(ComparisonFile&, const std::vector<int>&,
                                      std::vector<ValueCounter>&, ReadingStops&, bool&);
constexpr std::array<CountRecords, fields::integerCount + 1> countRecordsOf = {
    nullptr,        countFields<1>, countFields<2>, countFields<3>,
    countFields<4>, countFields<5>, countFields<6>, countFields<7>};

// Adds the values of `part` into `into`, both in ascending order; the part's first records come
// after `recordBase` records and `lineBase` lines. Returns false where the part cannot be added.
bool appendField(FieldValues& into, const FieldValues& part, std::int64_t recordBase, long lineBase,
                 bool holdsScaleValues) {
    if (recordBase == 0) {
        // The part is where the file begins: its tally is the file's so far.
        into = part;
        for (ValueCount& value : into.values) {
            value.firstLine += lineBase;
        }
        if (into.tooManyValues) {
            into.tooManyValues->line += lineBase;
        }
        return true;
    }
    if (part.tooManyValues) {
        return false;
    }
    std::vector<ValueCount> merged;
    std::vector<ValueCount> added;  // values new to `into`
    merged.reserve(into.values.size() + part.values.size());
    auto old = into.values.begin();
    for (const ValueCount& value : part.values) {
        for (; old != into.values.end() && old->value < value.value; ++old) {
            merged.push_back(*old);
        }
        if (old != into.values.end() && old->value == value.value) {
            ValueCount sum = *old++;
            sum.records += value.records;
            sum.good += value.good;
            sum.bad += value.bad;
            merged.push_back(sum);
        } else {
            ValueCount moved = value;
            moved.firstRecord += recordBase;
            moved.firstLine += lineBase;
            added.push_back(moved);
        }
    }
    merged.insert(merged.end(), old, into.values.end());
    // The values new to the file are held in the order they first appear, as long as there is
    // room, as a reading in order holds them.
    std::sort(added.begin(), added.end(), [](const ValueCount& a, const ValueCount& b) {
        return a.firstRecord < b.firstRecord;
    });
    std::size_t held = into.values.size();
    for (const ValueCount& value : added) {
        if (held < maxFieldValues || (holdsScaleValues && scaleIndex(value.value) >= 0)) {
            ++held;
            merged.push_back(value);
        } else if (!into.tooManyValues) {
            into.tooManyValues = RecordPlace{value.value, value.firstRecord, value.firstLine};
        }
    }
    std::sort(merged.begin(), merged.end(),
              [](const ValueCount& a, const ValueCount& b) { return a.value < b.value; });
    into.values = std::move(merged);
    return true;
}

}  // namespace

namespace {

// The identity of the file that was read: its descriptor's, so that a file put at the path after
// it was opened is never taken for the one read; the path's where it could not be opened (a file
// that may not be read is there all the same). Standard input has none.
std::optional<FileIdentity> identityOfRead(const std::string& path, const ComparisonFile& file) {
    if (path == "-") {
        return std::nullopt;
    }
    const std::optional<DescriptorStatus> status = openedStatus(file);
    if (!status) {
        return fileIdentity(path);
    }
    FileIdentity identity;
    identity.size = status->size;
    identity.modifiedNanoseconds = status->modifiedNanoseconds;
    identity.device = status->device;
    identity.inode = status->inode;
    return identity;
}

}  // namespace

FileTally tallyFile(const std::string& path, const TallyNeeds& needs, const OpenInput& open) {
    FileTally tally;
    tally.path = path;
    const std::vector<int> indices = integerFieldsOf(needs.fields);
    // Reserved, so that the counters (some 10 KB each) are made in place and never moved.
    std::vector<ValueCounter> counters;
    counters.reserve(indices.size());
    for (const int k : indices) {
        counters.emplace_back(k == scaleField);
    }
    ReadingStops stops(needs.rankings, indices);
    // The outcome of a record needs its two losses.
    const FieldSet used = needs.fields | fields::firstLoss | fields::secondLoss;
    std::unique_ptr<ComparisonFile> file = open(path.c_str(), used);
    if (needs.stop != nullptr) {
        file->stopOn(needs.stop);  // a part is opened without it
    }
    if (!indices.empty()) {
        tally.records =
            countRecordsOf[indices.size()](*file, indices, counters, stops, tally.cutShort);
    } else {
        ComparisonRecord record;
        while (readRecord(*file, record)) {
            ++tally.records;
        }
        countWork(workCounters().records, tally.records);
    }
    if (readFailed(*file)) {
        tally.failure = readFailure(*file);
    }
    tally.identity = identityOfRead(path, *file);
    closeComparisonFile(std::move(file));
    for (std::size_t k = 0; k < indices.size(); ++k) {
        tally.fields[static_cast<std::size_t>(indices[k])] = counters[k].result();
    }
    return tally;
}

bool appendPart(FileTally& into, const FileTally& part, long lineBase) {
    FileTally sum = into;
    for (int k = 0; k < fields::integerCount; ++k) {
        FieldValues& field = sum.fields[static_cast<std::size_t>(k)];
        const FieldValues& added = part.fields[static_cast<std::size_t>(k)];
        if (added.tallied && !appendField(field, added, into.records, lineBase, k == scaleField)) {
            return false;
        }
        field.tallied = field.tallied || added.tallied;
    }
    sum.records += part.records;
    sum.cutShort = part.cutShort;
    if (part.failure) {
        sum.failure = inFile(*part.failure, lineBase);
    }
    into = std::move(sum);
    return true;
}

std::vector<FileTally> tallyFiles(const std::vector<std::string>& paths, const TallyNeeds& needs,
                                  const OpenInput& open, const TallyProgress& progress) {
    std::vector<FileTally> tallies;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        progress.reached(i);
        tallies.push_back(tallyFile(paths[i], needs, open));
        if (!progress.tallied(i, tallies.back())) {
            break;
        }
    }
    return tallies;
}

std::vector<FileTally> tallyFilesInParts(const std::vector<std::string>& paths,
                                         const TallyNeeds& needs, const OpenInput& open,
                                         const std::vector<FilePart>& parts, int jobs,
                                         const TallyProgress& progress) {
    std::vector<FileTally> tallies;
    bool fileDone = false;  // the file being joined is complete: its later parts add nothing
    const auto readPart = [&needs](const std::string& path, const OpenInput& openPart) {
        return tallyFile(path, needs, openPart);
    };
    const auto joinPart = [&](const FilePart& part, const FileTally& found, long lineBase) {
        if (part.firstOfFile) {
            fileDone = false;
            tallies.push_back(FileTally{});
            FileTally& first = tallies.back();
            first.path = paths[part.file];
            // The first part's file: every later part checks that it reads the same one.
            first.identity = found.identity;
            for (const int k : integerFieldsOf(needs.fields)) {
                first.fields[static_cast<std::size_t>(k)].tallied = true;
            }
        }
        if (fileDone) {
            return true;
        }
        FileTally& tally = tallies.back();
        bool whole = part.lastOfFile;
        if (!appendPart(tally, found, lineBase)) {
            // Too many values in one part to add it exactly: the whole file in order instead.
            const std::optional<FileIdentity> identity = tally.identity;
            tally = tallyFile(paths[part.file], needs, open);
            tally.identity = identity;
            whole = true;
        }
        fileDone = whole || tally.failure.has_value() || tally.cutShort;
        return !fileDone || progress.tallied(part.file, tally);
    };
    const auto reachPart = [&](const FilePart& part) {
        if (part.firstOfFile) {
            progress.reached(part.file);
        }
    };
    readInParts<FileTally>(paths, parts, jobs, open, readPart, joinPart, reachPart);
    return tallies;
}
