#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "comparison_record.h"
#include "record_window.h"
#include "scan_chars.h"
#include "scan_integer.h"
#include "scan_real.h"

namespace {

// The file is streamed through this much memory, whatever its size.
constexpr long bufferSize = 64 * 1024;

// Before a field is scanned, at least this much text stands in the buffer unless the input ends
// sooner: the longest number the reader takes, the character after it, and one to spare. A number
// therefore never straddles two fills, and reads the same wherever the fill boundaries fall.
constexpr long lookahead = scan::maxNumberLength + 2;

const char* const fieldNames[] = {"param1",     "param2",    "generation",     "balance",
                                  "scale",      "param6",    "initialisation", "firstLoss",
                                  "secondLoss", "thirdValue"};

// Counted sixteen bytes at a time in byte lanes, each lane emptied into the total before it can
// overflow. This runs over every byte the reader drops from its buffer, so it is worth the vector
// code: a plain loop costs more than a tenth of the time of reading a record.
long countLineFeeds(const char* begin, const char* end) {
    long total = 0;
#if defined(__SSE2__)
    const __m128i lineFeed = _mm_set1_epi8('\n');
    while (end - begin >= 16) {
        const long blocks = std::min<long>((end - begin) / 16, 255);
        __m128i counts = _mm_setzero_si128();
        for (long i = 0; i < blocks; ++i, begin += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin));
            counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(bytes, lineFeed));
        }
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        total += _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
    }
#endif
    for (; begin != end; ++begin) {
        total += (*begin == '\n');
    }
    return total;
}

// The buffered text starts after a margin that the window scan may read.
char* textStart(const ComparisonFile& file) {
    return file.buffer.get() + scan::recordWindowUnderread;
}

long lineAt(const ComparisonFile& file, const char* p) {
    return file.lineAtBufferStart + countLineFeeds(textStart(file), p);
}

bool fail(ComparisonFile& file, const std::string& what) {
    file.failed = true;
    file.failureLine = lineAt(file, file.position);
    file.failure = what;
    return false;
}

// A record cut off by the end of the file is reported on the line where it began.
bool failCutOff(ComparisonFile& file, const std::string& expected) {
    fail(file, "record cut off: expected " + expected + ", found the end of the file");
    file.failureLine = recordLine(file);
    return false;
}

// The text at the reading position, quoted and made printable, for a diagnostic.
std::string foundText(const ComparisonFile& file) {
    if (file.position == file.end) {
        return "the end of the file";
    }
    std::string shown = "\"";
    const char* p = file.position;
    for (int n = 0; n < 20 && p != file.end && !scan::isSpace(*p); ++n, ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            shown += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            shown += escaped;
        }
    }
    if (p != file.end && !scan::isSpace(*p)) {
        shown += "...";
    }
    return shown + "\"";
}

// Moves the unread text to the front of the buffer and reads until the buffer is full or the
// input ends. Works for pipes and terminals as well as for regular files.
bool refill(ComparisonFile& file) {
    char* const start = textStart(file);
    // The text before the reading position is dropped: keep the lines it held in the count. The
    // last record began at or before the reading position, so each line feed is counted once.
    if (file.recordStart != nullptr) {
        file.recordStartLine = lineAt(file, file.recordStart);
        file.lineAtBufferStart =
            file.recordStartLine + countLineFeeds(file.recordStart, file.position);
        file.recordStart = nullptr;
    } else {
        file.lineAtBufferStart = lineAt(file, file.position);
    }
    const long unread = file.end - file.position;
    std::memmove(start, file.position, static_cast<std::size_t>(unread));
    char* fill = start + unread;
    char* const limit = start + bufferSize;
    bool ok = true;
    while (fill != limit) {
        const ssize_t got = ::read(file.descriptor, fill, static_cast<std::size_t>(limit - fill));
        if (got > 0) {
            fill += got;
        } else if (got == 0) {
            file.atEndOfInput = true;
            break;
        } else if (errno != EINTR) {
            ok = false;
            break;
        }
    }
    const int error = errno;
    file.position = start;
    file.end = fill;
    *fill = '\0';
    return ok || fail(file, std::string("read error: ") + std::strerror(error));
}

// Where a record's scan stands. Kept in locals while a record is read, so that the compiler need
// not assume that storing the position changes the buffered text.
struct Cursor {
    const char* position;
    const char* end;
};

// The slow half of toNextField(): fetches more text. Rarely called, so kept out of line.
[[gnu::noinline]] bool refillAt(ComparisonFile& file, Cursor& cursor) {
    file.position = cursor.position;
    const bool ok = refill(file);
    cursor.position = file.position;
    cursor.end = file.end;
    return ok;
}

inline const char* skipSpace(const char* p) {
    while (scan::isSpace(*p)) {  // stops at the NUL after the buffered text
        ++p;
    }
    return p;
}

// Skips white space and makes sure that a whole field stands in the buffer.
inline bool toNextField(ComparisonFile& file, Cursor& cursor) {
    for (;;) {
        cursor.position = skipSpace(cursor.position);
        if (cursor.end - cursor.position >= lookahead || file.atEndOfInput) {
            return true;
        }
        if (!refillAt(file, cursor)) {
            return false;
        }
    }
}

[[gnu::noinline]] bool failField(ComparisonFile& file, const Cursor& cursor, int field,
                                 scan::ScanStatus status) {
    file.position = cursor.position;
    const std::string name = fieldNames[field];
    const char* const kind = field < 7 ? "an integer" : "a real";
    switch (status) {
        case scan::ScanStatus::outOfRange:
            return fail(file,
                        name + " " + foundText(file) + " is outside the 32-bit integer range");
        case scan::ScanStatus::tooLong:
            return fail(file, name + " is a number longer than " +
                                  std::to_string(scan::maxNumberLength) + " characters");
        default:
            if (file.position == file.end) {
                return failCutOff(file, std::string(kind) + " for " + name);
            }
            return fail(file, "expected " + std::string(kind) + " for " + name + ", found " +
                                  foundText(file));
    }
}

[[gnu::noinline]] bool failArrow(ComparisonFile& file, const Cursor& cursor) {
    file.position = cursor.position;
    if (file.position == file.end) {
        return failCutOff(file, "\"=>\"");
    }
    return fail(file, "expected \"=>\" after initialisation, found " + foundText(file));
}

inline bool readInteger(ComparisonFile& file, Cursor& cursor, int field, std::int32_t& out) {
    if (!toNextField(file, cursor)) {
        return false;
    }
    const scan::IntegerScan scanned = scan::scanInteger(cursor.position);
    if (scanned.status != scan::ScanStatus::ok) {
        return failField(file, cursor, field, scanned.status);
    }
    out = scanned.value;
    cursor.position = scanned.end;
    return true;
}

inline bool readReal(ComparisonFile& file, Cursor& cursor, int field, float& out) {
    if (!toNextField(file, cursor)) {
        return false;
    }
    const scan::RealScan scanned = scan::scanReal(cursor.position);
    if (scanned.status != scan::ScanStatus::ok) {
        return failField(file, cursor, field, scanned.status);
    }
    out = scanned.value;
    cursor.position = scanned.end;
    return true;
}

inline bool readArrow(ComparisonFile& file, Cursor& cursor) {
    if (!toNextField(file, cursor)) {
        return false;
    }
    if (cursor.position[0] != '=' || cursor.position[1] != '>') {
        return failArrow(file, cursor);
    }
    cursor.position += 2;
    return true;
}

// The whole record at `p` in one go, for text well inside the buffer: no refills, no diagnostics.
// Returns the position after the record, or nullptr if anything is amiss, for readFields() to
// redo the record with care.
inline const char* scanWholeRecord(const char* p, ComparisonRecord& record) {
    for (std::int32_t ComparisonRecord::*field : integerFields) {
        const scan::IntegerScan scanned = scan::scanInteger(skipSpace(p));
        if (scanned.status != scan::ScanStatus::ok) {
            return nullptr;
        }
        record.*field = scanned.value;
        p = scanned.end;
    }
    p = skipSpace(p);
    if (p[0] != '=' || p[1] != '>') {
        return nullptr;
    }
    p += 2;
    for (float ComparisonRecord::*field : realFields) {
        const scan::RealScan scanned = scan::scanReal(skipSpace(p));
        if (scanned.status != scan::ScanStatus::ok) {
            return nullptr;
        }
        record.*field = scanned.value;
        p = scanned.end;
    }
    return p;
}

bool readFields(ComparisonFile& file, Cursor& cursor, ComparisonRecord& record) {
    return readInteger(file, cursor, 0, record.param1) &&
           readInteger(file, cursor, 1, record.param2) &&
           readInteger(file, cursor, 2, record.generation) &&
           readInteger(file, cursor, 3, record.balance) &&
           readInteger(file, cursor, 4, record.scale) &&
           readInteger(file, cursor, 5, record.param6) &&
           readInteger(file, cursor, 6, record.initialisation) && readArrow(file, cursor) &&
           readReal(file, cursor, 7, record.firstLoss) &&
           readReal(file, cursor, 8, record.secondLoss) &&
           readReal(file, cursor, 9, record.thirdValue);
}

// The careful scans convert every field; the values the program does not use read as 0 all the
// same, whichever scan read the record.
void clearUnusedFields(ComparisonRecord& record, FieldSet used) {
    if (used == fields::all) {
        return;
    }
    for (int k = 0; k < 7; ++k) {
        if (!fields::hasInteger(used, k)) {
            record.*integerFields[k] = 0;
        }
    }
    for (int r = 0; r < 3; ++r) {
        if (!fields::hasReal(used, r)) {
            record.*realFields[r] = 0.0f;
        }
    }
}

}  // namespace

std::unique_ptr<ComparisonFile> openComparisonFile(const char* path, FieldSet used) {
    std::printf("Opening file:%s\nPlease wait...\n", path);
    return openComparisonFileQuietly(path, used);
}

std::unique_ptr<ComparisonFile> openComparisonFileQuietly(const char* path, FieldSet used) {
    auto file = std::make_unique<ComparisonFile>();
    file->path = path;
    file->usedFields = used;
    // Zeroed, with room for the window scan to read around the text.
    file->buffer = std::make_unique<char[]>(scan::recordWindowUnderread + bufferSize + 1 +
                                            scan::recordWindowOverread);
    file->position = file->end = textStart(*file);
    file->descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
    if (file->descriptor < 0) {
        fail(*file, std::string("cannot open: ") + std::strerror(errno));
        file->failureLine = 0;
    }
    return file;
}

std::unique_ptr<ComparisonFile> readComparisonDescriptor(int descriptor, const char* name,
                                                         FieldSet used) {
    auto file = std::make_unique<ComparisonFile>();
    file->path = name;
    file->usedFields = used;
    file->buffer = std::make_unique<char[]>(scan::recordWindowUnderread + bufferSize + 1 +
                                            scan::recordWindowOverread);
    file->position = file->end = textStart(*file);
    file->descriptor = descriptor;
    file->ownsDescriptor = false;
    return file;
}

bool readRecord(ComparisonFile& file, ComparisonRecord& record) {
    if (file.failed) {
        return false;
    }
    Cursor cursor{file.position, file.end};
    if (!toNextField(file, cursor)) {
        return false;
    }
    file.position = cursor.position;
    if (cursor.position == cursor.end) {
        return false;  // only white space was left: the end of the input
    }
    file.recordStart = cursor.position;
    // Nearly always the record lies well inside the buffer, and the window scan takes it; where
    // it does not, the whole-record scan reads it without diagnostics. If the text beyond the
    // record is buffered deep enough that none of its numbers can have been cut short by the end
    // of the buffer, their result stands. Otherwise the field-by-field scan reads it again.
    const char* after = scan::scanRecordWindow(cursor.position, record, file.usedFields);
    if (after == nullptr) {
        after = scanWholeRecord(cursor.position, record);
        clearUnusedFields(record, file.usedFields);
    }
    if (after != nullptr && (cursor.end - after >= lookahead || file.atEndOfInput)) {
        file.position = after;
        return true;
    }
    const bool complete = readFields(file, cursor, record);
    if (complete) {
        file.position = cursor.position;
        clearUnusedFields(record, file.usedFields);
    }
    return complete;
}

long recordLine(const ComparisonFile& file) {
    return file.recordStart != nullptr ? lineAt(file, file.recordStart) : file.recordStartLine;
}

void closeComparisonFile(std::unique_ptr<ComparisonFile> file) {
    if (file && file->descriptor >= 0 && file->ownsDescriptor) {
        ::close(file->descriptor);
    }
}
