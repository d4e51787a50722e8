// The comparison record, its ten fields, and its outcome.
//
// A comparison file is plain text: record after record, each
//
//     param1 param2 generation balance scale param6 initialisation => firstLoss secondLoss
//     thirdValue
//
// with any run of white space (or none, where the next number cannot continue the previous one)
// between the fields, and line ends meaning no more than a space. comparison_reader.h reads them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The scan format of one record, as the experiments write it; the reader's definition of a record.
inline constexpr const char* recordFormat =
    "%d\t %d\t %d\t %d\t %d\t %d\t %d\t =>\t  %f  %f\t %f\n";

struct ComparisonRecord {
    std::int32_t param1;
    std::int32_t param2;
    std::int32_t generation;
    std::int32_t balance;
    std::int32_t scale;
    std::int32_t param6;
    std::int32_t initialisation;
    float firstLoss;
    float secondLoss;
    float thirdValue;
};

enum class FieldKind { integer, real };

// One field of the record: its name in diagnostics, its kind, and its member (the one of the kind).
struct RecordField {
    const char* name;
    FieldKind kind;
    std::int32_t ComparisonRecord::*integer;
    float ComparisonRecord::*real;
};

// The fields in the order they are written. Everything that walks a record's fields (the reader,
// its diagnostics, the field sets below, the tests) takes them from here.
inline constexpr RecordField recordFields[] = {
    {"param1", FieldKind::integer, &ComparisonRecord::param1, nullptr},
    {"param2", FieldKind::integer, &ComparisonRecord::param2, nullptr},
    {"generation", FieldKind::integer, &ComparisonRecord::generation, nullptr},
    {"balance", FieldKind::integer, &ComparisonRecord::balance, nullptr},
    {"scale", FieldKind::integer, &ComparisonRecord::scale, nullptr},
    {"param6", FieldKind::integer, &ComparisonRecord::param6, nullptr},
    {"initialisation", FieldKind::integer, &ComparisonRecord::initialisation, nullptr},
    {"firstLoss", FieldKind::real, nullptr, &ComparisonRecord::firstLoss},
    {"secondLoss", FieldKind::real, nullptr, &ComparisonRecord::secondLoss},
    {"thirdValue", FieldKind::real, nullptr, &ComparisonRecord::thirdValue},
};

namespace detail {

constexpr std::size_t countFields(FieldKind kind) {
    std::size_t count = 0;
    for (const RecordField& field : recordFields) {
        count += field.kind == kind;
    }
    return count;
}

// The "=>" stands between the integers and the reals: the scans rely on every integer coming
// first.
constexpr bool integersComeFirst() {
    bool seenReal = false;
    for (const RecordField& field : recordFields) {
        if (field.kind == FieldKind::integer && seenReal) {
            return false;
        }
        seenReal |= field.kind == FieldKind::real;
    }
    return true;
}
static_assert(integersComeFirst(), "the record format puts every integer before the arrow");

template <typename Member, std::size_t count>
constexpr std::array<Member, count> membersOf(FieldKind kind, Member RecordField::*member) {
    std::array<Member, count> members{};
    std::size_t next = 0;
    for (const RecordField& field : recordFields) {
        if (field.kind == kind) {
            members[next++] = field.*member;
        }
    }
    return members;
}

}  // namespace detail

// The integer fields and the real fields, each in the order of the record. Field i of
// recordFields is integerFields[i] for i < std::size(integerFields), and realFields[i -
// std::size(integerFields)] after.
inline constexpr auto integerFields =
    detail::membersOf<std::int32_t ComparisonRecord::*, detail::countFields(FieldKind::integer)>(
        FieldKind::integer, &RecordField::integer);
inline constexpr auto realFields =
    detail::membersOf<float ComparisonRecord::*, detail::countFields(FieldKind::real)>(
        FieldKind::real, &RecordField::real);

// A set of a record's fields, for telling the reader which values a program uses: bit i stands for
// recordFields[i].
using FieldSet = unsigned;
namespace fields {

inline constexpr int integerCount = static_cast<int>(std::size(integerFields));

constexpr FieldSet of(std::int32_t ComparisonRecord::*member) {
    for (std::size_t i = 0; i < std::size(recordFields); ++i) {
        if (recordFields[i].integer == member) {
            return 1u << i;
        }
    }
    return 0;
}
constexpr FieldSet of(float ComparisonRecord::*member) {
    for (std::size_t i = 0; i < std::size(recordFields); ++i) {
        if (recordFields[i].real == member) {
            return 1u << i;
        }
    }
    return 0;
}

inline constexpr FieldSet param1 = of(&ComparisonRecord::param1);
inline constexpr FieldSet param2 = of(&ComparisonRecord::param2);
inline constexpr FieldSet generation = of(&ComparisonRecord::generation);
inline constexpr FieldSet balance = of(&ComparisonRecord::balance);
inline constexpr FieldSet scale = of(&ComparisonRecord::scale);
inline constexpr FieldSet param6 = of(&ComparisonRecord::param6);
inline constexpr FieldSet initialisation = of(&ComparisonRecord::initialisation);
inline constexpr FieldSet firstLoss = of(&ComparisonRecord::firstLoss);
inline constexpr FieldSet secondLoss = of(&ComparisonRecord::secondLoss);
inline constexpr FieldSet thirdValue = of(&ComparisonRecord::thirdValue);
inline constexpr FieldSet all = (1u << std::size(recordFields)) - 1;

// Whether the set holds integerFields[k], realFields[r].
inline constexpr bool hasInteger(FieldSet set, int k) {
    return (set & (1u << k)) != 0;
}
inline constexpr bool hasReal(FieldSet set, int r) {
    return (set & (1u << (integerCount + r))) != 0;
}

}  // namespace fields

enum class Outcome { Good, Bad, Id };

// Compares the two losses exactly as read, in single precision. Both tests are ordered
// comparisons, so a NaN in either loss makes the record Id; +0 and -0 are equal.
//
// Which way the comparison goes changes at random from record to record, so it is worked out
// without branches: a mispredicted branch here would throw away the work the processor has begun
// on the records after this one.
inline Outcome classify(const ComparisonRecord& record) {
    const int bad = record.firstLoss < record.secondLoss;
    const int good = record.firstLoss > record.secondLoss;
    return static_cast<Outcome>(static_cast<int>(Outcome::Id) - 2 * good - bad);
}
static_assert(static_cast<int>(Outcome::Good) == 0 && static_cast<int>(Outcome::Bad) == 1 &&
                  static_cast<int>(Outcome::Id) == 2,
              "classify() computes the outcome from these values");

// A record that the reader scanned ahead of its caller, and where its text lies in the reader's
// buffer: from its first character to the one after its last.
struct ScannedRecord {
    ComparisonRecord record;
    const char* start;
    const char* end;
};

// The programs include this header for the reader too.
#include "comparison_reader.h"
