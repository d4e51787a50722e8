/*
 * Totals the records, Good and Bad of each value a field takes, with the place where each held
 * value first appeared. Small values reach add() already counted in packed words, so it only
 * registers their first record and flush() brings the counts over later; other values are counted
 * at once in a map. Both ways ask hold() before taking in a new value, so they share one limit.
 * Counts still in the words at result() are missing from it.
 */
#include "value_counter.h"

#include <algorithm>

#include "scale_values.h"

ValueCounter::ValueCounter(bool holdsScaleValues) : holdsScaleValues_(holdsScaleValues) {}

// A scale value taken in past the limit still raises held_. Only the first refusal is noted; later
// ones leave tooManyValues_ as it is.
bool ValueCounter::hold(std::int32_t value, std::int64_t record, const ComparisonFile& file) {
    if (held_ < maxFieldValues || (holdsScaleValues_ && scaleIndex(value) >= 0)) {
        ++held_;
        return true;
    }
    if (!tooManyValues_) {
        tooManyValues_ = RecordPlace{value, record, recordLine(file)};
    }
    return false;
}

bool ValueCounter::seeInPlace(std::uint32_t index, std::int64_t record,
                              const ComparisonFile& file) {
    Totals& totals = inPlace_[index];
    if (totals.firstRecord != 0) {
        return false;  // seen before the last flush
    }
    if (hold(static_cast<std::int32_t>(index), record, file)) {
        totals.firstRecord = record;
        totals.firstLine = recordLine(file);
    } else {
        // The -1 keeps later calls from asking hold() again, and makes flush() and result() pass
        // over this value.
        totals.firstRecord = -1;
    }
    return true;
}

bool ValueCounter::add(std::int32_t value, std::uint64_t step, std::int64_t record,
                       const ComparisonFile& file) {
    const auto index = static_cast<std::uint32_t>(value);
    if (index < inPlaceCount) {
        return seeInPlace(index, record, file);  // countInPlace() has counted it
    }
    return addElsewhere(value, step, record, file);
}

bool ValueCounter::addElsewhere(std::int32_t value, std::uint64_t step, std::int64_t record,
                                const ComparisonFile& file) {
    auto found = elsewhere_.find(value);
    const bool first = found == elsewhere_.end();
    if (first) {
        if (!hold(value, record, file)) {
            return true;
        }
        found = elsewhere_.emplace(value, Totals{0, 0, 0, record, recordLine(file)}).first;
    }
    Totals& totals = found->second;
    totals.records += 1;
    // A Good record's step is 1 + 2^21, so bit 21 adds 1 here and bit 42 adds 0 to Bad.
    totals.good += static_cast<std::int64_t>((step >> countBits) & 1);
    totals.bad += static_cast<std::int64_t>((step >> (2 * countBits)) & 1);
    return first;
}

void ValueCounter::flush(InPlaceWords& words) {
    for (std::uint32_t index = 0; index < inPlaceCount; ++index) {
        const std::uint64_t word = words[index];
        Totals& totals = inPlace_[index];
        if (word != 0 && totals.firstRecord > 0) {
            totals.records += static_cast<std::int64_t>(word & countMask);
            totals.good += static_cast<std::int64_t>((word >> countBits) & countMask);
            totals.bad += static_cast<std::int64_t>((word >> (2 * countBits)) & countMask);
        }
        // Cleared for refused values too, whose counts would otherwise run into the neighbouring
        // bits.
        words[index] = 0;
    }
}

FieldValues ValueCounter::result() const {
    FieldValues field;
    field.tallied = true;
    const auto entry = [](std::int32_t value, const Totals& totals) {
        return ValueCount{value,      totals.records,     totals.good,
                          totals.bad, totals.firstRecord, totals.firstLine};
    };
    for (const auto& [value, totals] : elsewhere_) {
        field.values.push_back(entry(value, totals));
    }
    for (std::uint32_t index = 0; index < inPlaceCount; ++index) {
        if (inPlace_[index].firstRecord > 0) {
            field.values.push_back(entry(static_cast<std::int32_t>(index), inPlace_[index]));
        }
    }
    // The map has no order, and its values lie on both sides of the in-place ones: -5 belongs
    // before 0, 300 after 255.
    std::sort(field.values.begin(), field.values.end(),
              [](const ValueCount& a, const ValueCount& b) { return a.value < b.value; });
    field.tooManyValues = tooManyValues_;
    return field;
}
