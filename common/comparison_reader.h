// The reader that every program takes its comparison files from.
//
// The reader accepts exactly what the C library's fscanf accepts with recordFormat and delivers
// bit-identical values, numbers of any length included, with one deliberate exception where that
// scan would tally a silently changed record: an integer outside the 32-bit range is a failure.
//
// Anything that does not fit the format is a failure at that record, never skipped and never
// taken for the end of the input; so is a file that cannot be opened or read.
#pragma once

#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "comparison_record.h"
#include "scan_status.h"

namespace scan {
struct WindowRunLimits;
struct WindowRun;
}  // namespace scan

// Where the reading of a file stood when its reader was let go of: the byte offset and its line.
struct ReadingEnd {
    std::int64_t offset = -1;
    long line = 0;
};

// An open comparison file: the descriptor, a fixed buffer, and where reading stands.
//
// Line numbers are needed only for diagnostics, so the reader does not count lines as it goes: it
// knows the line of the buffer's first character and counts line feeds from there when asked.
class ComparisonFile {
  public:
    // Opens the file at `path`; one that cannot be opened is in the failed state, with no line.
    ComparisonFile(std::string path, FieldSet used);
    // Reads from `descriptor`, shown as `name`; the descriptor stays open, it is the caller's.
    ComparisonFile(int descriptor, std::string name, FieldSet used);
    // Reads the regular file at `path` from byte `start`, which is taken for the start of a line:
    // line numbers count from 1 there. Reads the records that begin before byte `stop`; the last
    // of them may run past it. read() returns false, with no failure, at a record that would begin
    // at `stop` or after it. This is how one file is read in parts at the same time.
    ComparisonFile(std::string path, FieldSet used, std::int64_t start, std::int64_t stop);
    ~ComparisonFile();
    ComparisonFile(const ComparisonFile&) = delete;
    ComparisonFile& operator=(const ComparisonFile&) = delete;

    // Reads the next record. Returns false at the end of the input and on a failure; failed()
    // tells the two apart.
    bool read(ComparisonRecord& record) {
        if (nextReadAhead_ != readAheadEnd_) {
            const ScannedRecord& next = *nextReadAhead_++;
            record = next.record;
            recordStart_ = next.start;
            position_ = next.end;
            return true;
        }
        return readMore(record);
    }

    bool failed() const { return failed_; }
    // What went wrong, for the diagnostic "path:line: what": the path or name the file was opened
    // with, the line (0 where the failure has no line, as for a file that cannot be opened) and
    // the words.
    const std::string& path() const { return path_; }
    long failureLine() const { return failureLine_; }
    const std::string& failureText() const { return failure_; }

    // The line on which the last record delivered began, for diagnostics about its values.
    long recordLine() const;

    // Skips the white space before the next record, fetching text as needed; false on a failure.
    // Afterwards offset() and line() tell where that record begins, or where the input ends.
    bool skipToRecord();
    // Where reading stands, as a byte offset in the file, and its line. After read() returned
    // false without a failure, that is where the next record begins (at or after the stop of a
    // part), or the end of the input.
    std::int64_t offset() const { return bufferOffset_ + (position_ - textStart()); }
    long line() const { return lineAt(position_); }
    // On destruction, writes offset() and line() to `end`: for a caller that hands the reader to
    // code that closes it, and needs to know afterwards where reading ended.
    void reportEndTo(ReadingEnd* end) { reportedEnd_ = end; }

  private:
    // Where a record's scan stands. Kept in locals while a record is read, so that the compiler
    // need not assume that storing the position changes the buffered text.
    struct Cursor {
        const char* position;
        const char* end;
    };

    // Records that the window scan read in one run, ahead of the caller: the buffer is not
    // refilled while any are left.
    static constexpr int readAheadCapacity = 32;
    using WindowRunScan = scan::WindowRun (*)(const char*, scan::WindowRunLimits, FieldSet,
                                              ScannedRecord*, int);

    bool readMore(ComparisonRecord& record);
    bool readAhead(int count, ComparisonRecord& record, const char* scanName);
    char* textStart() const;
    long lineAt(const char* p) const;
    bool fail(const std::string& what);
    bool failCutOff(const std::string& expected);
    std::string foundText() const;
    void allocateBuffer(long size);
    void sizeBufferForDescriptor();
    bool refill();
    bool refillAt(Cursor& cursor);
    bool toNextRecord(Cursor& cursor);
    // Where the careful scan of a record stands, kept in registers while it runs: the reading
    // position, and the last address at which a field may begin with the whole lookahead buffered
    // behind it (past every address once the input has ended).
    struct FieldCursor {
        const char* position;
        std::uintptr_t lastFieldStart;
    };
    FieldCursor fieldCursorAt(const char* position, const char* end) const;
    FieldCursor refillForField(const char* position);
    bool toField(FieldCursor& cursor);
    bool failField(const char* position, int field, scan::ScanStatus status);
    bool failArrow(const char* position);
    template <typename Value, bool convert>
    bool readNumber(FieldCursor& cursor, int field, Value& out);
    template <typename Value, bool convert>
    bool readLongNumber(FieldCursor& cursor, int field, Value& out);
    bool readArrow(FieldCursor& cursor);
    template <std::size_t... k>
    bool readIntegers(FieldCursor& cursor, ComparisonRecord& record, std::index_sequence<k...>);
    template <std::size_t... r>
    bool readReals(FieldCursor& cursor, ComparisonRecord& record, std::index_sequence<r...>);
    bool readFields(Cursor& cursor, ComparisonRecord& record);
    void clearUnusedFields(ComparisonRecord& record) const;
    void checkQuickScan(const char* start, const char* after, const ComparisonRecord& record,
                        const char* scanName);

    std::string path_;
    FieldSet usedFields_;  // the values that read() converts
    // For each field of a record in turn, all ones where it is used, else zero.
    std::uint32_t keptWords_[std::size(recordFields)];
    int descriptor_;
    bool ownsDescriptor_;
    std::unique_ptr<char[]> buffer_;  // the text and a NUL, with margins around them
    long bufferSize_ = 0;             // room for text in buffer_
    bool bufferSized_ = false;        // sized for the kind of file, at the first refill
    const char* position_;            // next unread character
    const char* end_;                 // one past the last buffered character; *end_ == '\0'
    bool atEndOfInput_ = false;       // no more text beyond end_
    long lineAtBufferStart_ = 1;
    std::int64_t bufferOffset_ = 0;  // the file offset of the buffer's first character
    // Records that begin at or after this offset are not read; kept as the address in the buffer
    // where it falls, or past every address while it lies beyond the buffered text.
    std::int64_t stopOffset_ = std::numeric_limits<std::int64_t>::max();
    std::uintptr_t stopAddress_ = std::numeric_limits<std::uintptr_t>::max();
    const char* recordStart_ = nullptr;  // where the last record began, while it is buffered
    long recordStartLine_ = 0;           // its line, once it is no longer buffered
    ReadingEnd* reportedEnd_ = nullptr;
    unsigned windowMisses_ = 0;      // reads in a row in which the window scan took nothing
    bool windowMissedNext_ = false;  // the last run stopped at a record the window does not take
    // The run of window scans for this processor and field set.
    WindowRunScan runWindow_ = nullptr;
    // The run of token scans for this processor and field set, where it has the instructions.
    WindowRunScan runTokens_ = nullptr;
    ScannedRecord readAhead_[readAheadCapacity] = {};  // the fields not used stay 0
    const ScannedRecord* nextReadAhead_ = readAhead_;
    const ScannedRecord* readAheadEnd_ = readAhead_;
    bool failed_ = false;
    long failureLine_ = 0;
    std::string failure_;
};

// Prints "Opening file:<path>\nPlease wait...\n" to standard output, then opens the file. A file
// that cannot be opened comes back in the failed state, so that the first readRecord() reports it.
//
// Every field of every record is scanned and checked against the format, but only the values in
// `used` are converted: the others read as 0. A program that needs a few of the values is spared
// the conversion of the rest, which is a good part of the time of reading a record.
std::unique_ptr<ComparisonFile> openComparisonFile(const char* path, FieldSet used = fields::all);

// The same without the notice, for tools that read comparison files for other ends.
std::unique_ptr<ComparisonFile> openComparisonFileQuietly(const char* path,
                                                          FieldSet used = fields::all);

// Reads from a descriptor that is already open (standard input, say), shown as `name` in
// diagnostics. The descriptor stays open: it belongs to the caller.
std::unique_ptr<ComparisonFile> readComparisonDescriptor(int descriptor, const char* name,
                                                         FieldSet used = fields::all);

inline bool readRecord(ComparisonFile& file, ComparisonRecord& record) {
    return file.read(record);
}

inline bool readFailed(const ComparisonFile& file) {
    return file.failed();
}

inline const std::string& filePath(const ComparisonFile& file) {
    return file.path();
}
inline long failureLine(const ComparisonFile& file) {
    return file.failureLine();
}
inline const std::string& failureText(const ComparisonFile& file) {
    return file.failureText();
}

inline long recordLine(const ComparisonFile& file) {
    return file.recordLine();
}

// Closes the file now rather than when the last owner lets go of it.
inline void closeComparisonFile(std::unique_ptr<ComparisonFile> file) {
    file.reset();
}
