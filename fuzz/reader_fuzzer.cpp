// libFuzzer target for the reader: any bytes in, records or a failure out, and the same records as
// the C library's scan.
//
// For every input, the records that sscanf with the record format reads one after another must be
// the reader's records, bit for bit, up to where either stops; and the reader must fail exactly
// where the scan stops short of the end of the text (anything but white space left). Exempt are
// the reader's deliberate departures: integers outside the 32-bit range and numbers over the
// length limit (failures for the reader, silently changed values for the scan), and NUL bytes,
// which end the text for sscanf but are bad input for the reader; for those, the reader's records
// must still be a prefix of the scan's. Read again converting only some fields, the input must
// give the same records in those fields and the same failure. Read in parts at split points taken
// from the input, as a large file is read with several jobs, it must give the same records on the
// same lines and the same failure on the same line. Read with white space after it, as much as
// the quick scans want behind a record, it must give the same.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "comparison_record.h"
#include "read_in_parts.h"

namespace {

bool sameRecord(const ComparisonRecord& a, const ComparisonRecord& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Records read by sscanf; `complete` says only white space followed the last one.
std::vector<ComparisonRecord> scanWithSscanf(const std::string& text, bool& complete) {
    const std::string format = std::string(recordFormat) + "%n";
    std::vector<ComparisonRecord> records;
    const char* p = text.c_str();
    for (;;) {
        ComparisonRecord r;
        std::memset(&r, 0, sizeof r);
        int consumed = 0;
        const int got = std::sscanf(p, format.c_str(), &r.param1, &r.param2, &r.generation,
                                    &r.balance, &r.scale, &r.param6, &r.initialisation,
                                    &r.firstLoss, &r.secondLoss, &r.thirdValue, &consumed);
        if (got != 10) {
            break;
        }
        records.push_back(r);
        p += consumed;
    }
    while (std::isspace(static_cast<unsigned char>(*p)) != 0) {
        ++p;
    }
    complete = (*p == '\0');
    return records;
}

// The fields the level-ranking programs use.
constexpr FieldSet someFields =
    fields::generation | fields::scale | fields::firstLoss | fields::secondLoss;

ComparisonRecord onlySomeFields(const ComparisonRecord& r) {
    ComparisonRecord kept;
    std::memset(&kept, 0, sizeof kept);
    for (int k = 0; k < fields::integerCount; ++k) {
        if (fields::hasInteger(someFields, k)) {
            kept.*integerFields[k] = r.*integerFields[k];
        }
    }
    for (int i = 0; i < static_cast<int>(std::size(realFields)); ++i) {
        if (fields::hasReal(someFields, i)) {
            kept.*realFields[i] = r.*realFields[i];
        }
    }
    return kept;
}

// Every record of the file; `failure` is empty unless the reader failed.
std::vector<ComparisonRecord> readAll(const std::string& path, std::size_t size, FieldSet used,
                                      std::string& failure) {
    std::vector<ComparisonRecord> records;
    auto file = openComparisonFileQuietly(path.c_str(), used);
    ComparisonRecord record;
    std::memset(&record, 0, sizeof record);
    while (readRecord(*file, record)) {
        records.push_back(record);
        if (records.size() > size) {
            std::abort();  // more records than bytes: the reader is not moving on
        }
    }
    failure = readFailed(*file) ? "failed: " + failureText(*file) : "";
    closeComparisonFile(std::move(file));
    return records;
}

// The records, their lines and the failure ("" or "line: what") of one reading.
struct Reading {
    std::vector<ComparisonRecord> records;
    std::vector<long> lines;
    std::string failure;
};

Reading readWholly(const OpenInput& open, const std::string& path) {
    Reading reading;
    auto file = open(path.c_str(), fields::all);
    ComparisonRecord record;
    std::memset(&record, 0, sizeof record);
    while (readRecord(*file, record)) {
        reading.records.push_back(record);
        reading.lines.push_back(recordLine(*file));
    }
    if (readFailed(*file)) {
        reading.failure = std::to_string(failureLine(*file)) + ": " + failureText(*file);
    }
    return reading;
}

// The same records, bit for bit, on the same lines, and the same failure.
bool sameReading(const Reading& a, const Reading& b) {
    if (a.records.size() != b.records.size() || a.lines != b.lines || a.failure != b.failure) {
        return false;
    }
    for (std::size_t i = 0; i < a.records.size(); ++i) {
        if (!sameRecord(a.records[i], b.records[i])) {
            return false;
        }
    }
    return true;
}

Reading readInPartsAt(const std::string& path, const std::vector<std::int64_t>& splitPoints) {
    Reading reading;
    const auto readPart = [](const std::string& partPath, const OpenInput& open) {
        return readWholly(open, partPath);
    };
    const auto joinPart = [&](const FilePart&, const Reading& part, long lineBase) {
        reading.records.insert(reading.records.end(), part.records.begin(), part.records.end());
        for (const long line : part.lines) {
            reading.lines.push_back(line + lineBase);
        }
        if (!part.failure.empty()) {
            const long line = std::stol(part.failure);
            reading.failure = std::to_string(line > 0 ? line + lineBase : line) +
                              part.failure.substr(part.failure.find(':'));
            return false;
        }
        return true;
    };
    readInParts<Reading>({path}, partsAt(path, 0, splitPoints), 2, openComparisonFileQuietly,
                         readPart, joinPart);
    return reading;
}

// Split points from the input's own bytes, so that the fuzzer steers them too.
std::vector<std::int64_t> splitPointsOf(const std::uint8_t* data, std::size_t size) {
    std::vector<std::int64_t> points;
    if (size < 8) {
        return points;
    }
    for (std::size_t k = 0; k < 3; ++k) {
        points.push_back(static_cast<std::int64_t>((data[k] * 257u + data[size - 1 - k]) % size));
    }
    std::sort(points.begin(), points.end());
    return points;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The reader reads files: hand it the bytes as an anonymous in-memory file.
    const int fd = ::memfd_create("comparison", 0);
    if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size)) {
        std::abort();
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    std::string failure;
    const std::vector<ComparisonRecord> records = readAll(path, size, fields::all, failure);
    const bool failed = !failure.empty();
    // A program that converts only some fields must see the same records in those, 0 in the
    // others, and the same failure.
    std::string partFailure;
    const std::vector<ComparisonRecord> part = readAll(path, size, someFields, partFailure);
    const Reading whole = readWholly(openComparisonFileQuietly, path);
    for (const auto& points : {splitPointsOf(data, size),
                               std::vector<std::int64_t>{static_cast<std::int64_t>(size / 2)}}) {
        if (!sameReading(readInPartsAt(path, points), whole)) {
            std::abort();
        }
    }
    ::close(fd);
    // Read again with white space after the text, more than the quick scans want buffered behind
    // a record (the longest number read straight from the buffer, 1,000 characters): those scans
    // then see every record of a short input too.
    // The same records on the same lines, and the same failure.
    const int paddedFd = ::memfd_create("padded", 0);
    const std::string padding(1200, ' ');
    if (paddedFd < 0 || ::write(paddedFd, data, size) != static_cast<ssize_t>(size) ||
        ::write(paddedFd, padding.data(), padding.size()) != static_cast<ssize_t>(padding.size())) {
        std::abort();
    }
    const std::string paddedPath = "/proc/self/fd/" + std::to_string(paddedFd);
    const Reading padded = readWholly(openComparisonFileQuietly, paddedPath);
    // And with only the rankings' fields converted, which the quick scans have builds of their
    // own for: the same as without the white space.
    std::string paddedPartFailure;
    const std::vector<ComparisonRecord> paddedPart =
        readAll(paddedPath, size + padding.size(), someFields, paddedPartFailure);
    ::close(paddedFd);
    if (!sameReading(padded, whole)) {
        std::abort();
    }
    if (part.size() != records.size() || partFailure != failure ||
        paddedPart.size() != records.size() || paddedPartFailure != failure) {
        std::abort();
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
        const ComparisonRecord kept = onlySomeFields(records[i]);
        if (!sameRecord(part[i], kept) || !sameRecord(paddedPart[i], kept)) {
            std::abort();
        }
    }

    const std::string text(reinterpret_cast<const char*>(data), size);
    bool complete = false;
    const std::vector<ComparisonRecord> expected = scanWithSscanf(text, complete);
    const bool exempt = text.find('\0') != std::string::npos ||
                        failure.find("outside the 32-bit integer range") != std::string::npos;
    if (records.size() > expected.size()) {
        std::abort();
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!sameRecord(records[i], expected[i])) {
            std::abort();
        }
    }
    if (!exempt && (records.size() != expected.size() || failed == complete)) {
        std::abort();
    }
    return 0;
}
