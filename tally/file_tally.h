// The tally of one comparison file: for each integer field, every value seen with its counts and
// its first record. Every summary the command makes of a file is a sum over its records, so one
// tally answers each of them (a ranking of any field with any levels, the outcome test) without
// reading the file again, its failures included: the first record of each value says where a
// ranking with given levels meets its first level out of range, as a reading would.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "comparison_record.h"
#include "input_failure.h"

// The most distinct values a field holds (the levels that a count from the data allows).
inline constexpr std::size_t maxFieldValues = 65536;

// The most records that a summary takes from tallies, all its files together. A reading never
// comes near it, but a tally document may hold any count: past it the sums of the counts, and a
// hundred times a sum (a percentage), would no longer fit in 64 bits.
inline constexpr std::int64_t maxTallyRecords = std::int64_t{1} << 56;
inline constexpr const char* tooManyTallyRecords =
    "more records in the tallies than a run counts (over 72057594037927936 in all)";

// The records of one value of a field. Id records are the rest: records - good - bad.
struct ValueCount {
    std::int32_t value = 0;
    std::int64_t records = 0;
    std::int64_t good = 0;
    std::int64_t bad = 0;
    std::int64_t firstRecord = 0;  // its first record's number in the file, from 1
    long firstLine = 0;            // the line on which that record begins
    bool operator==(const ValueCount& other) const;
};

// One record of a file, by its field's value, its number from 1 and the line it begins on.
struct RecordPlace {
    std::int32_t value = 0;
    std::int64_t record = 0;
    long line = 0;
    bool operator==(const RecordPlace& other) const;
};

struct FieldValues {
    bool tallied = false;  // a tally may hold only the fields its run needs
    // In ascending order of value. Each is counted over every record of the file read.
    std::vector<ValueCount> values;
    // A field holds at most maxFieldValues values (the scale field also the five scale values
    // past that, which the outcome test needs). Past them, the first record of a value it could
    // not hold: the values held are exactly those seen before that record, and so the first
    // record of any value not held is this one or a later one.
    std::optional<RecordPlace> tooManyValues;
    bool operator==(const FieldValues& other) const;
};

// What tells a file from its later versions.
struct FileIdentity {
    std::int64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity& other) const;
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

struct FileTally {
    std::string path;  // as the run opens it
    // As the file was found before it was read; none for standard input or a file not there.
    std::optional<FileIdentity> identity;
    std::int64_t records = 0;  // records read, up to the failure if there is one
    std::array<FieldValues, fields::integerCount> fields;
    // Where reading stopped early: the counts above are those of the records before it.
    std::optional<InputFailure> failure;
    // Read only up to a record that stopped every ranking of the run (read_tally.h): such a tally
    // answers those rankings alone, and is never written.
    bool cutShort = false;
    bool operator==(const FileTally& other) const;
    bool operator!=(const FileTally& other) const { return !(*this == other); }
};

// The integer fields of `set`, as indices into integerFields.
std::vector<int> integerFieldsOf(FieldSet set);

// The identity of the file at `path` now (following links, as opening it does); none where it
// cannot be found or is standard input ("-").
std::optional<FileIdentity> fileIdentity(const std::string& path);
