// The records of a comparison file as columns: one array of each field asked for, filled by the
// project's reader with no Python object per record, the interpreter free while the file is read.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comparison_record.h"

// The fields asked for, by their index in recordFields, in the order asked.
struct FieldChoice {
    std::vector<int> fields;
    FieldSet set = 0;
};

// The fields named by `names` (an iterable of field names), or all ten in record order for None.
// An unknown or repeated name, and no name at all, is a ValueError.
FieldChoice chooseFields(const pybind11::object& names);

class RecordColumns {
  public:
    RecordColumns(const std::string& path, FieldChoice choice);
    ~RecordColumns();
    RecordColumns(const RecordColumns&) = delete;
    RecordColumns& operator=(const RecordColumns&) = delete;

    // The next `limit` records, or as many as are left, as a dict of numpy arrays keyed by field
    // name. A failure of the file throws FileFailure; the records before it in this call are lost.
    pybind11::dict read(std::int64_t limit);
    // Whether the file has been read to its end (or its failure).
    bool atEnd() const { return atEnd_; }
    // How many records the last read() returned.
    std::int64_t lastCount() const { return lastCount_; }

  private:
    // One field's values, four bytes each, in a buffer of malloc() so that it grows and shrinks in
    // place where it can, and numpy frees it.
    struct Column {
        int field = 0;
        void* values = nullptr;
        std::int64_t capacity = 0;
    };

    std::int64_t fill(std::int64_t limit, std::int64_t capacity);
    void reserve(std::int64_t count);
    void append(const ComparisonRecord* records, std::int64_t count, std::int64_t at);

    std::string path_;
    std::int64_t sizeHint_ = 0;  // the file's size, where it is a regular file
    std::unique_ptr<ComparisonFile> file_;
    std::vector<Column> columns_;
    std::vector<ComparisonRecord> batch_;
    bool atEnd_ = false;
    std::int64_t lastCount_ = 0;
    std::mutex reading_;  // two threads reading one iterator take turns
};
