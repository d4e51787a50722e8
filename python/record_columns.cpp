#include "record_columns.h"

#include <pybind11/numpy.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <optional>
#include <thread>

#include "compressed_input.h"
#include "file_error.h"
#include "file_parts.h"
#include "interruptible_work.h"
#include "jobs_argument.h"
#include "read_in_parts.h"
#include "started_threads.h"

namespace py = pybind11;

namespace {

// Records read into a small buffer, then copied out field by field: each copy is a short loop
// over a buffer in the processor's cache, whatever the fields asked.
constexpr std::int64_t batchRecords = 4096;

// The shortest record, "1 1 1 1 1 1 1=>1 1 1" and the white space after it, takes 21 bytes: n
// bytes hold at most n / 20 + 1 records. Memory reserved for them and not written is never
// touched, and the buffers shrink to the records read.
constexpr std::int64_t shortestRecordBytes = 20;

constexpr std::int64_t noLimit = std::numeric_limits<std::int64_t>::max();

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
py::array arrayOwning(char* values, std::int64_t count) {
    py::capsule owner(values, [](void* p) { std::free(p); });
    return py::array_t<Value>(static_cast<py::ssize_t>(count), reinterpret_cast<Value*>(values),
                              owner);
}

// The size of the regular file that `file` reads, as its opening found it: how many records to
// make room for. 0 for standard input, a pipe, a file that could not be opened.
std::int64_t regularFileSize(const std::string& path, const ComparisonFile& file) {
    const std::optional<DescriptorStatus> status = path == "-" ? std::nullopt : openedStatus(file);
    return status && status->regular ? status->size : 0;
}

// A column of millions of records is written once, front to back, in fresh memory: in pages of
// 4 KiB that is a fault every thousand records, and the faults of threads wait on each other. In
// the large pages of the kernel (where it makes them on request), one in half a million.
void askForLargePages(char* values, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t largePage = std::uintptr_t{2} << 20;
    const auto start =
        (reinterpret_cast<std::uintptr_t>(values) + largePage - 1) & ~(largePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(values) + bytes) & ~(largePage - 1);
    if (end > start) {
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    }
#else
    (void)values;
    (void)bytes;
#endif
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
        if (!py::isinstance<py::str>(name)) {
            throw py::type_error("fields: a field name is a str, not " +
                                 std::string(py::repr(name)));
        }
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

RecordColumns::RecordColumns(std::unique_ptr<ComparisonFile> file, FieldChoice choice,
                             std::int64_t sizeHint)
    : choice_(std::move(choice)), sizeHint_(sizeHint), file_(std::move(file)) {
    for (int field : choice_.fields) {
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
        column.values = static_cast<char*>(grown);
        column.capacity = count;
        askForLargePages(column.values, static_cast<std::size_t>(count) * 4);
    }
}

void RecordColumns::copyBatch(std::int64_t records) {
    const ComparisonRecord* const batch = batch_.data();
    for (Column& column : columns_) {
        const RecordField& field = recordFields[column.field];
        if (field.kind == FieldKind::integer) {
            std::int32_t* const out = reinterpret_cast<std::int32_t*>(column.values) + count_;
            for (std::int64_t i = 0; i < records; ++i) {
                out[i] = batch[i].*field.integer;
            }
        } else {
            float* const out = reinterpret_cast<float*>(column.values) + count_;
            for (std::int64_t i = 0; i < records; ++i) {
                out[i] = batch[i].*field.real;
            }
        }
    }
    count_ += records;
}

std::int64_t RecordColumns::fill(std::int64_t limit, const StopRequest* stop) {
    batch_.resize(batchRecords);
    const std::int64_t wanted = limit == noLimit ? noLimit : count_ + limit;
    reserve(std::max<std::int64_t>(1, std::min(wanted, sizeHint_ / shortestRecordBytes + 1)));
    const auto stopped = [stop] { return stop != nullptr && stop->requested(); };
    while (count_ < wanted && file_ != nullptr && !stopped()) {
        const std::int64_t room = std::min(batchRecords, wanted - count_);
        std::int64_t read = 0;
        while (read < room && readRecord(*file_, batch_[static_cast<std::size_t>(read)])) {
            ++read;
        }
        if (count_ + read > columns_.front().capacity) {
            reserve(std::min(wanted, 2 * (count_ + read)));
        }
        copyBatch(read);
        if (read < room) {
            if (readFailed(*file_)) {
                failure_ = readFailure(*file_);
            }
            file_.reset();
        }
    }
    return count_;
}

void RecordColumns::append(const std::vector<std::unique_ptr<RecordColumns>>& parts, int jobs) {
    std::vector<std::int64_t> starts;
    std::int64_t total = count_;
    for (const auto& part : parts) {
        starts.push_back(total);
        total += part->count_;
    }
    reserve(total);
    // The copies touch the new memory for the first time: in threads, its pages are found at the
    // same time too.
    std::atomic<std::size_t> next{0};
    const auto copy = [&] {
        for (std::size_t p = next++; p < parts.size(); p = next++) {
            for (std::size_t c = 0; c < columns_.size(); ++c) {
                std::memcpy(columns_[c].values + starts[p] * 4, parts[p]->columns_[c].values,
                            static_cast<std::size_t>(parts[p]->count_) * 4);
            }
        }
    };
    const int helpers = std::min<int>(jobs, static_cast<int>(parts.size())) - 1;
    StartedThreads threads(static_cast<std::size_t>(std::max(helpers, 0)), copy);
    copy();
    threads.join();
    count_ = total;
}

py::dict RecordColumns::release() {
    py::dict arrays;
    for (Column& column : columns_) {
        // The buffer shrinks to the records it holds, and numpy takes it over.
        const auto bytes = static_cast<std::size_t>(std::max<std::int64_t>(count_, 1)) * 4;
        char* values = static_cast<char*>(std::realloc(column.values, bytes));
        if (values == nullptr) {
            values = column.values;
        }
        column.values = nullptr;
        column.capacity = 0;
        const RecordField& field = recordFields[column.field];
        arrays[field.name] = field.kind == FieldKind::integer
                                 ? arrayOwning<std::int32_t>(values, count_)
                                 : arrayOwning<float>(values, count_);
    }
    count_ = 0;
    return arrays;
}

py::dict readRecords(const std::string& path, const FieldChoice& choice, int jobs) {
    const std::vector<std::string> paths = {path};
    // The first part's columns, which the others are copied after once all are read.
    std::unique_ptr<RecordColumns> whole;
    std::vector<std::unique_ptr<RecordColumns>> later;
    std::optional<InputFailure> failure;
    const std::int64_t partBytes = partBytesOrRefuse();
    runInterruptibly([&](const StopRequest& stop) {
        const std::vector<FilePart> parts = planFileParts(paths, jobs, partBytes);
        const auto readPart = [&](const std::string& name, const OpenInput& open) {
            std::unique_ptr<ComparisonFile> file = open(name.c_str(), choice.set);
            const std::int64_t size = regularFileSize(name, *file);
            auto columns = std::make_unique<RecordColumns>(std::move(file), choice, size);
            columns->fill(noLimit, &stop);
            if (stop.requested()) {
                // The part's file reports where it ended as it closes: here, while the bounds
                // it reports to are still there.
                columns = std::make_unique<RecordColumns>(nullptr, choice, 0);
            }
            return columns;
        };
        const auto joinPart = [&](const FilePart&, std::unique_ptr<RecordColumns>& part,
                                  long lineBase) {
            if (part->failure()) {
                failure = inFile(*part->failure(), lineBase);
                return false;
            }
            (whole == nullptr ? whole : later.emplace_back()) = std::move(part);
            return true;
        };
        // Opened with the stop, so that a pipe whose writer sends nothing holds no Ctrl-C back.
        const OpenInput open = [&stop](const char* name, FieldSet used) {
            return openComparisonInput(name, used, &stop);
        };
        readInParts<std::unique_ptr<RecordColumns>>(paths, parts, jobs, open, readPart, joinPart);
        if (!failure && !later.empty() && !stop.requested()) {
            whole->append(later, jobs);
        }
    });
    if (failure) {
        throw ComparisonFileFailure{*failure};
    }
    return whole->release();
}

RecordChunks::RecordChunks(const std::string& path, FieldChoice choice, std::int64_t chunkRecords)
    : path_(path), chunkRecords_(chunkRecords) {
    // Opening waits for the first bytes, on a pipe for its writer, who may need the interpreter,
    // or for ever: Ctrl-C ends the wait.
    std::unique_ptr<ComparisonFile> file;
    runInterruptibly(
        [&](const StopRequest&) { file = openComparisonInput(path.c_str(), choice.set, &stop_); },
        stop_);
    const std::int64_t size = regularFileSize(path, *file);
    const std::optional<DescriptorStatus> status = openedStatus(*file);
    mayWait_ = path == "-" || !status || !status->regular;
    if (!mayWait_) {
        file->stopOn(nullptr);  // a chunk of it stops between batches, and goes on later
    }
    columns_ = std::make_unique<RecordColumns>(std::move(file), std::move(choice), size);
}

py::dict RecordChunks::next() {
    // One call at a time, from the reading to the arrays handed out, which take the columns' memory
    // over: waited for without the interpreter, which the thread whose turn it is needs.
    std::unique_lock<std::mutex> turn(reading_, std::defer_lock);
    {
        py::gil_scoped_release released;
        turn.lock();
    }
    if (stop_.requested()) {
        throw ComparisonFileFailure{InputFailure{path_, 0, stoppedReadError()}};
    }
    const auto fill = [this](const StopRequest& stop) {
        if (!columns_->atEnd()) {
            columns_->fill(chunkRecords_ - columns_->count(), &stop);
        }
    };
    if (!mayWait_) {
        // A chunk that Ctrl-C cut short keeps its records, and the next call completes it.
        runInterruptibly(fill);
    } else {
        try {
            runInterruptibly(fill, stop_);
        } catch (const py::error_already_set&) {
            // Interrupted: the reading ends with its threads, and the records of the chunk cut
            // short.
            columns_.reset();
            throw;
        }
    }
    if (const auto& failure = columns_->failure()) {
        throw ComparisonFileFailure{*failure};
    }
    if (columns_->count() == 0) {
        throw py::stop_iteration();
    }
    return columns_->release();
}
