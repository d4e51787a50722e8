#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "comparison_record.h"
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

const char* const fieldNames[] = {"param1",         "param2",    "generation", "balance",
                                  "scale",          "param6",    "initialisation",
                                  "firstLoss",      "secondLoss", "thirdValue"};

bool fail(ComparisonFile& file, const std::string& what) {
    file.failed = true;
    file.failureLine = file.line;
    file.failure = what;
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
    char* const start = file.buffer.get();
    const long unread = file.end - file.position;
    std::memmove(start, file.position, static_cast<std::size_t>(unread));
    char* fill = start + unread;
    char* const limit = start + bufferSize;
    while (fill != limit) {
        const ssize_t got = ::read(file.descriptor, fill, static_cast<std::size_t>(limit - fill));
        if (got > 0) {
            fill += got;
        } else if (got == 0) {
            file.atEndOfInput = true;
            break;
        } else if (errno != EINTR) {
            file.position = start;
            file.end = fill;
            *fill = '\0';
            return fail(file, std::string("read error: ") + std::strerror(errno));
        }
    }
    file.position = start;
    file.end = fill;
    *fill = '\0';
    return true;
}

// Skips white space, counting lines, and makes sure that a whole field stands in the buffer.
bool toNextField(ComparisonFile& file) {
    for (;;) {
        const char* p = file.position;
        while (scan::isSpace(*p)) {  // stops at the NUL after the buffered text
            file.line += (*p == '\n');
            ++p;
        }
        file.position = p;
        if (file.end - p >= lookahead || file.atEndOfInput) {
            return true;
        }
        if (!refill(file)) {
            return false;
        }
    }
}

bool failNumber(ComparisonFile& file, int field, scan::ScanStatus status, const char* kind) {
    const std::string name = fieldNames[field];
    switch (status) {
        case scan::ScanStatus::outOfRange:
            return fail(file, name + " " + foundText(file) + " is outside the 32-bit integer range");
        case scan::ScanStatus::tooLong:
            return fail(file, name + " is a number longer than " +
                                  std::to_string(scan::maxNumberLength) + " characters");
        default:
            if (file.position == file.end) {
                return fail(file, "record cut off: expected " + std::string(kind) + " for " +
                                      name + ", found the end of the file");
            }
            return fail(file, "expected " + std::string(kind) + " for " + name + ", found " +
                                  foundText(file));
    }
}

bool readInteger(ComparisonFile& file, int field, std::int32_t& out) {
    if (!toNextField(file)) {
        return false;
    }
    const scan::IntegerScan scanned = scan::scanInteger(file.position);
    if (scanned.status != scan::ScanStatus::ok) {
        return failNumber(file, field, scanned.status, "an integer");
    }
    out = scanned.value;
    file.position = scanned.end;
    return true;
}

bool readReal(ComparisonFile& file, int field, float& out) {
    if (!toNextField(file)) {
        return false;
    }
    const scan::RealScan scanned = scan::scanReal(file.position);
    if (scanned.status != scan::ScanStatus::ok) {
        return failNumber(file, field, scanned.status, "a real");
    }
    out = scanned.value;
    file.position = scanned.end;
    return true;
}

bool readArrow(ComparisonFile& file) {
    if (!toNextField(file)) {
        return false;
    }
    if (file.position[0] != '=' || file.position[1] != '>') {
        if (file.position == file.end) {
            return fail(file, "record cut off: expected \"=>\", found the end of the file");
        }
        return fail(file, "expected \"=>\" after initialisation, found " + foundText(file));
    }
    file.position += 2;
    return true;
}

}  // namespace

std::unique_ptr<ComparisonFile> openComparisonFile(const char* path) {
    std::printf("Opening file:%s\nPlease wait...\n", path);
    auto file = std::make_unique<ComparisonFile>();
    file->path = path;
    file->buffer = std::make_unique<char[]>(bufferSize + 1);
    file->position = file->end = file->buffer.get();
    file->buffer[0] = '\0';
    file->descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
    if (file->descriptor < 0) {
        fail(*file, std::string("cannot open: ") + std::strerror(errno));
        file->failureLine = 0;
    }
    return file;
}

bool readRecord(ComparisonFile& file, ComparisonRecord& record) {
    if (file.failed || !toNextField(file)) {
        return false;
    }
    if (file.position == file.end) {
        return false;  // only white space was left: the end of the input
    }
    file.recordLine = file.line;
    return readInteger(file, 0, record.param1) && readInteger(file, 1, record.param2) &&
           readInteger(file, 2, record.generation) && readInteger(file, 3, record.balance) &&
           readInteger(file, 4, record.scale) && readInteger(file, 5, record.param6) &&
           readInteger(file, 6, record.initialisation) && readArrow(file) &&
           readReal(file, 7, record.firstLoss) && readReal(file, 8, record.secondLoss) &&
           readReal(file, 9, record.thirdValue);
}

void closeComparisonFile(std::unique_ptr<ComparisonFile> file) {
    if (file && file->descriptor >= 0) {
        ::close(file->descriptor);
    }
}
