// Text read by the reader and by the C library's fscanf with the record format, for tests that
// hold the one against the other.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "comparison_record.h"

struct TextReading {
    std::vector<ComparisonRecord> records;
    bool failed = false;
    long line = 0;
    std::string failure;
};

// Every record `file` delivers, and how its reading ended.
TextReading readToTheEnd(ComparisonFile& file);

// The reader on `text`, from a file in memory, converting the fields in `used`.
TextReading readTextWithReader(const std::string& text, FieldSet used = fields::all);

// fscanf with recordFormat on `in` until it stops: the records it fills, and whether it ended at
// the end of the input rather than on text that does not fit.
std::vector<ComparisonRecord> fscanfRecords(std::FILE* in, bool& complete);

// fscanfRecords() on `text`, from a stream in memory.
std::vector<ComparisonRecord> readTextWithFscanf(const std::string& text, bool& complete);

// The reader reads `text` as fscanf does: the same records, bit for bit in the fields of `used`
// and 0 in the others, and a failure where fscanf stops before the end of the input.
void expectReadAsFscanf(const std::string& text, FieldSet used = fields::all);

// The field sets of the fixed programs, and all fields: each has a build of its own in the reader.
extern const FieldSet programFieldSets[5];

// Reals that fscanf takes whole, each read by the reader as every real of a record in two layouts
// (the documented one and one of single spaces), as strtof converts it, bit for bit: with all
// fields converted, and with the two losses alone.
void expectRealsReadAsStrtof(const std::vector<std::string>& reals);

// Records gathered one by one: each that fscanf takes whole joins a run of them, read together at
// the end; any other is read on its own at once.
class RecordBatch {
  public:
    void add(const std::string& record, FieldSet used = fields::all);
    // The run, in every field set of the programs and in two others.
    void expectRunsReadAsFscanf() const;

  private:
    std::string runs_;
};
