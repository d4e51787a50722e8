// Counts the values of one field while a file is read, at the reader's speed: the small values
// that levels and scale values take are counted in place, a record's three counts (records, Good,
// Bad) packed into one word so that a record costs one addition a field.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "comparison_record.h"
#include "file_tally.h"

class ValueCounter {
  public:
    // The scale field holds the five scale values even past maxFieldValues.
    explicit ValueCounter(bool holdsScaleValues);

    // What one record adds to its value's packed word: one record, and one Good or one Bad.
    static std::uint64_t stepOf(const ComparisonRecord& record) {
        const std::uint64_t good = record.firstLoss > record.secondLoss;
        const std::uint64_t bad = record.firstLoss < record.secondLoss;
        return 1 + (good << countBits) + (bad << (2 * countBits));
    }
    // At most this many records between two calls of flush(), so that no packed count overflows.
    static constexpr std::int64_t recordsBetweenFlushes = (std::int64_t{1} << 21) - 1;

    // Values 0 to inPlaceCount - 1 are counted in place, each in one packed word of the reading
    // loop's own (kept there so that the loop holds one address for the words of every field);
    // the others in a map.
    static constexpr std::uint32_t inPlaceCount = 256;
    using InPlaceWords = std::array<std::uint64_t, inPlaceCount>;

    // Counts one record whose field holds `value` in `words`, if it can be counted there and is
    // not new there. Otherwise returns false, and add() must count it.
    static bool countInPlace(InPlaceWords& words, std::int32_t value, std::uint64_t step) {
        const auto index = static_cast<std::uint32_t>(value);
        if (index >= inPlaceCount) {
            return false;
        }
        const std::uint64_t before = words[index];
        words[index] = before + step;
        // A word is zero before the value's first record and after each flush.
        return before != 0;
    }

    // Counts one record that countInPlace() did not count whole; `record` is its number in the
    // file, and `file` tells its line where the value is new. Returns whether this may be the
    // value's first record in this reading (true for every record of a value not held).
    bool add(std::int32_t value, std::uint64_t step, std::int64_t record,
             const ComparisonFile& file);

    // Moves the packed counts of `words` into the totals, and zeroes them.
    void flush(InPlaceWords& words);

    // The values counted, in ascending order, once the words are flushed.
    FieldValues result() const;

  private:
    static constexpr int countBits = 21;
    static constexpr std::uint64_t countMask = (std::uint64_t{1} << countBits) - 1;
    // firstRecord is 0 for a value not seen, -1 for one seen but not held.
    struct Totals {
        std::int64_t records = 0;
        std::int64_t good = 0;
        std::int64_t bad = 0;
        std::int64_t firstRecord = 0;
        long firstLine = 0;
    };

    bool seeInPlace(std::uint32_t index, std::int64_t record, const ComparisonFile& file);
    bool addElsewhere(std::int32_t value, std::uint64_t step, std::int64_t record,
                      const ComparisonFile& file);
    // Whether a new value can be held; notes the first record of one that cannot.
    bool hold(std::int32_t value, std::int64_t record, const ComparisonFile& file);

    std::array<Totals, inPlaceCount> inPlace_{};
    std::unordered_map<std::int32_t, Totals> elsewhere_;
    std::size_t held_ = 0;
    bool holdsScaleValues_;
    std::optional<RecordPlace> tooManyValues_;
};
