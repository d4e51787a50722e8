// The records of a comparison file as columns: one array of each field asked for, filled by the
// project's reader with no Python object per record, the interpreter free while the file is read.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "comparison_record.h"
#include "input_failure.h"
#include "stop_request.h"

// The fields asked for, by their index in recordFields, in the order asked.
struct FieldChoice {
    std::vector<int> fields;
    FieldSet set = 0;
};

// The fields named by `names` (an iterable of field names), or all ten in record order for None.
// An unknown or repeated name, and no name at all, is a ValueError.
FieldChoice chooseFields(const pybind11::object& names);

// The values of the fields asked for, read from one file or a part of one, up to its end or its
// failure. Needs no interpreter, so that parts are read in threads of their own.
class RecordColumns {
  public:
    // `sizeHint`: the bytes to be read, where known, to reserve room for their records at once.
    RecordColumns(std::unique_ptr<ComparisonFile> file, FieldChoice choice, std::int64_t sizeHint);
    ~RecordColumns();
    RecordColumns(const RecordColumns&) = delete;
    RecordColumns& operator=(const RecordColumns&) = delete;

    // Reads up to `limit` more records after those held. Returns the records now held. At the end
    // of the input, or at a failure, the file is closed. Ends early, the file left open, once
    // `stop` (where given) is requested.
    std::int64_t fill(std::int64_t limit, const StopRequest* stop = nullptr);
    bool atEnd() const { return file_ == nullptr; }
    const std::optional<InputFailure>& failure() const { return failure_; }
    std::int64_t count() const { return count_; }

    // Appends the records of `parts`, which read the same fields, after those held, copied by up
    // to `jobs` threads.
    void append(const std::vector<std::unique_ptr<RecordColumns>>& parts, int jobs);
    // The records held as a dict of numpy arrays keyed by field name, which take over the memory;
    // none are held afterwards.
    pybind11::dict release();

  private:
    // One field's values, four bytes each, in a buffer of malloc() so that it grows and shrinks in
    // place where it can, and numpy frees it.
    struct Column {
        int field = 0;
        char* values = nullptr;
        std::int64_t capacity = 0;
    };

    void reserve(std::int64_t count);
    void copyBatch(std::int64_t records);

    FieldChoice choice_;
    std::int64_t sizeHint_;
    std::unique_ptr<ComparisonFile> file_;
    std::optional<InputFailure> failure_;
    std::vector<Column> columns_;
    std::vector<ComparisonRecord> batch_;
    std::int64_t count_ = 0;
};

// Every record of the file at `path`; a large regular file read in parts by up to `jobs` threads,
// with the same values and the same failure as a reading in order. Throws ComparisonFileFailure.
pybind11::dict readRecords(const std::string& path, const FieldChoice& choice, int jobs);

// The records of the file at `path`, `chunkRecords` at a time, for iter_records(). Ctrl-C stops
// a chunk of a regular file, which the next call completes; it ends the reading of a pipe or of
// standard input, which may be waiting for its writer and whose text cannot be read again: the
// next call says so, as the reader would, a read that a signal interrupted.
class RecordChunks {
  public:
    RecordChunks(const std::string& path, FieldChoice choice, std::int64_t chunkRecords);
    // The next chunk; py::stop_iteration after the last. Throws ComparisonFileFailure.
    pybind11::dict next();

  private:
    std::string path_;
    // The stop of the reading that may wait for a writer, which the reader looks at as long as
    // it reads.
    StopRequest stop_;
    bool mayWait_ = false;
    std::unique_ptr<RecordColumns> columns_;  // none once Ctrl-C ended a reading that may wait
    std::int64_t chunkRecords_;
    std::mutex reading_;  // two threads calling next() take turns
};
