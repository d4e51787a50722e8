#include "record_columns.h"

#include <pybind11/numpy.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <new>
#include <stdexcept>

#include "file_error.h"
#include "python_text.h"

namespace py = pybind11;

namespace {

// Records read into a small buffer, then copied out field by field: each copy is a short loop
// over a buffer in the processor's cache, whatever the fields asked.
constexpr std::int64_t batchRecords = 4096;

// The shortest record, "1 1 1 1 1 1 1=>1 1 1" and the white space after it, takes 21 bytes: a
// file of n bytes holds at most n / 20 + 1 records. Memory reserved for them and not written is
// never touched, and the buffers shrink to the records read.
constexpr std::int64_t shortestRecordBytes = 20;

int fieldNamed(const std::string& name) {
    for (std::size_t k = 0; k < std::size(recordFields); ++k) {
        if (name == recordFields[k].name) {
            return static_cast<int>(k);
        }
    }
    std::string names;
    for (const RecordField& field : recordFields) {
        names += (names.empty() ? "" : ", ") + std::string(field.name);
    }
    throw py::value_error("unknown field '" + name + "' (" + names + ")");
}

template <typename Value>
py::array arrayOwning(void* values, std::int64_t count) {
    py::capsule owner(values, [](void* p) { std::free(p); });
    return py::array_t<Value>(static_cast<py::ssize_t>(count), static_cast<Value*>(values), owner);
}

}  // namespace

FieldChoice chooseFields(const py::object& names) {
    FieldChoice choice;
    if (names.is_none()) {
        for (std::size_t k = 0; k < std::size(recordFields); ++k) {
            choice.fields.push_back(static_cast<int>(k));
        }
        choice.set = fields::all;
        return choice;
    }
    if (py::isinstance<py::str>(names)) {
        throw py::type_error("fields: a list of field names, not one name");
    }
    for (const py::handle name : names) {
        const int k = fieldNamed(name.cast<std::string>());
        if (choice.set & (1u << k)) {
            throw py::value_error("field '" + std::string(recordFields[k].name) +
                                  "' asked for twice");
        }
        choice.fields.push_back(k);
        choice.set |= 1u << k;
    }
    if (choice.fields.empty()) {
        throw py::value_error("fields: no field asked for");
    }
    return choice;
}

RecordColumns::RecordColumns(const std::string& path, FieldChoice choice)
    : path_(path), batch_(batchRecords) {
    struct stat status;
    if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
        sizeHint_ = status.st_size;
    }
    // Every field is still scanned and checked; only those asked for are converted.
    file_ = openComparisonFileQuietly(path.c_str(), choice.set);
    for (int field : choice.fields) {
        columns_.push_back({field, nullptr, 0});
    }
}

RecordColumns::~RecordColumns() {
    for (Column& column : columns_) {
        std::free(column.values);
    }
}

void RecordColumns::reserve(std::int64_t count) {
    for (Column& column : columns_) {
        if (count <= column.capacity) {
            continue;
        }
        void* const grown = std::realloc(column.values, static_cast<std::size_t>(count) * 4);
        if (grown == nullptr) {
            throw std::bad_alloc();
        }
        column.values = grown;
        column.capacity = count;
    }
}

void RecordColumns::append(const ComparisonRecord* records, std::int64_t count, std::int64_t at) {
    for (Column& column : columns_) {
        const RecordField& field = recordFields[column.field];
        if (field.kind == FieldKind::integer) {
            std::int32_t* const out = static_cast<std::int32_t*>(column.values) + at;
            for (std::int64_t i = 0; i < count; ++i) {
                out[i] = records[i].*field.integer;
            }
        } else {
            float* const out = static_cast<float*>(column.values) + at;
            for (std::int64_t i = 0; i < count; ++i) {
                out[i] = records[i].*field.real;
            }
        }
    }
}

std::int64_t RecordColumns::fill(std::int64_t limit, std::int64_t capacity) {
    reserve(std::max<std::int64_t>(1, std::min(limit, capacity)));
    std::int64_t count = 0;
    while (count < limit && !atEnd_) {
        const std::int64_t room = std::min(batchRecords, limit - count);
        std::int64_t read = 0;
        while (read < room && file_->read(batch_[static_cast<std::size_t>(read)])) {
            ++read;
        }
        atEnd_ = read < room;
        if (count + read > columns_.front().capacity) {
            reserve(std::min(limit, 2 * (count + read)));
        }
        append(batch_.data(), read, count);
        count += read;
    }
    return count;
}

py::dict RecordColumns::read(std::int64_t limit) {
    std::int64_t count = 0;
    {
        py::gil_scoped_release released;
        const std::lock_guard<std::mutex> lock(reading_);
        count = fill(limit, sizeHint_ / shortestRecordBytes + 1);
    }
    if (file_->failed()) {
        atEnd_ = true;
        throw FileFailure{readFailure(*file_)};
    }
    lastCount_ = count;
    py::dict arrays;
    for (Column& column : columns_) {
        // The buffer shrinks to the records it holds, and numpy takes it over.
        void* values = std::realloc(column.values,
                                    static_cast<std::size_t>(std::max<std::int64_t>(count, 1)) * 4);
        if (values == nullptr) {
            values = column.values;
        }
        column.values = nullptr;
        column.capacity = 0;
        const RecordField& field = recordFields[column.field];
        arrays[field.name] = field.kind == FieldKind::integer
                                 ? arrayOwning<std::int32_t>(values, count)
                                 : arrayOwning<float>(values, count);
    }
    return arrays;
}
