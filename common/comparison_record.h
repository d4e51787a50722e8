// The comparison record, its ten fields, its outcome, and the reader that every program takes its
// comparison files from: the one header of the reader.
//
// A comparison file is plain text: record after record, each
//
//     param1 param2 generation balance scale param6 initialisation => firstLoss secondLoss
//     thirdValue
//
// with any run of white space (or none, where the next number cannot continue the previous one)
// between the fields, and line ends meaning no more than a space.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "descriptor_status.h"
#include "input_source.h"

// The scan format of one record, as the experiments write it; the reader's definition of a record.
inline constexpr const char* recordFormat =
    "%d\t %d\t %d\t %d\t %d\t %d\t %d\t =>\t  %f  %f\t %f\n";

struct ComparisonRecord {
    std::int32_t param1;
    std::int32_t param2;
    std::int32_t generation;
    std::int32_t balance;
    std::int32_t scale;
    std::int32_t param6;
    std::int32_t initialisation;
    float firstLoss;
    float secondLoss;
    float thirdValue;
};

enum class FieldKind { integer, real };

// One field of the record: its name in diagnostics, its kind, and its member (the one of the kind).
struct RecordField {
    const char* name;
    FieldKind kind;
    std::int32_t ComparisonRecord::*integer;
    float ComparisonRecord::*real;
};

// The fields in the order they are written. Everything that walks a record's fields (the reader,
// its diagnostics, the field sets below, the tests) takes them from here.
inline constexpr RecordField recordFields[] = {
    {"param1", FieldKind::integer, &ComparisonRecord::param1, nullptr},
    {"param2", FieldKind::integer, &ComparisonRecord::param2, nullptr},
    {"generation", FieldKind::integer, &ComparisonRecord::generation, nullptr},
    {"balance", FieldKind::integer, &ComparisonRecord::balance, nullptr},
    {"scale", FieldKind::integer, &ComparisonRecord::scale, nullptr},
    {"param6", FieldKind::integer, &ComparisonRecord::param6, nullptr},
    {"initialisation", FieldKind::integer, &ComparisonRecord::initialisation, nullptr},
    {"firstLoss", FieldKind::real, nullptr, &ComparisonRecord::firstLoss},
    {"secondLoss", FieldKind::real, nullptr, &ComparisonRecord::secondLoss},
    {"thirdValue", FieldKind::real, nullptr, &ComparisonRecord::thirdValue},
};

namespace detail {

constexpr std::size_t countFields(FieldKind kind) {
    std::size_t count = 0;
    for (const RecordField& field : recordFields) {
        count += field.kind == kind;
    }
    return count;
}

// The "=>" stands between the integers and the reals: the scans rely on every integer coming
// first.
constexpr bool integersComeFirst() {
    bool seenReal = false;
    for (const RecordField& field : recordFields) {
        if (field.kind == FieldKind::integer && seenReal) {
            return false;
        }
        seenReal |= field.kind == FieldKind::real;
    }
    return true;
}
static_assert(integersComeFirst(), "the record format puts every integer before the arrow");

template <typename Member, std::size_t count>
constexpr std::array<Member, count> membersOf(FieldKind kind, Member RecordField::*member) {
    std::array<Member, count> members{};
    std::size_t next = 0;
    for (const RecordField& field : recordFields) {
        if (field.kind == kind) {
            members[next++] = field.*member;
        }
    }
    return members;
}

}  // namespace detail

// The integer fields and the real fields, each in the order of the record. Field i of
// recordFields is integerFields[i] for i < std::size(integerFields), and realFields[i -
// std::size(integerFields)] after.
inline constexpr auto integerFields =
    detail::membersOf<std::int32_t ComparisonRecord::*, detail::countFields(FieldKind::integer)>(
        FieldKind::integer, &RecordField::integer);
inline constexpr auto realFields =
    detail::membersOf<float ComparisonRecord::*, detail::countFields(FieldKind::real)>(
        FieldKind::real, &RecordField::real);

// A set of a record's fields, for telling the reader which values a program uses: bit i stands for
// recordFields[i].
using FieldSet = unsigned;
namespace fields {

inline constexpr int integerCount = static_cast<int>(std::size(integerFields));

constexpr FieldSet of(std::int32_t ComparisonRecord::*member) {
    for (std::size_t i = 0; i < std::size(recordFields); ++i) {
        if (recordFields[i].integer == member) {
            return 1u << i;
        }
    }
    return 0;
}
constexpr FieldSet of(float ComparisonRecord::*member) {
    for (std::size_t i = 0; i < std::size(recordFields); ++i) {
        if (recordFields[i].real == member) {
            return 1u << i;
        }
    }
    return 0;
}

inline constexpr FieldSet param1 = of(&ComparisonRecord::param1);
inline constexpr FieldSet param2 = of(&ComparisonRecord::param2);
inline constexpr FieldSet generation = of(&ComparisonRecord::generation);
inline constexpr FieldSet balance = of(&ComparisonRecord::balance);
inline constexpr FieldSet scale = of(&ComparisonRecord::scale);
inline constexpr FieldSet param6 = of(&ComparisonRecord::param6);
inline constexpr FieldSet initialisation = of(&ComparisonRecord::initialisation);
inline constexpr FieldSet firstLoss = of(&ComparisonRecord::firstLoss);
inline constexpr FieldSet secondLoss = of(&ComparisonRecord::secondLoss);
inline constexpr FieldSet thirdValue = of(&ComparisonRecord::thirdValue);
inline constexpr FieldSet all = (1u << std::size(recordFields)) - 1;

// Whether the set holds integerFields[k], realFields[r].
inline constexpr bool hasInteger(FieldSet set, int k) {
    return (set & (1u << k)) != 0;
}
inline constexpr bool hasReal(FieldSet set, int r) {
    return (set & (1u << (integerCount + r))) != 0;
}

}  // namespace fields

enum class Outcome { Good, Bad, Id };

// Compares the two losses exactly as read, in single precision. Both tests are ordered
// comparisons, so a NaN in either loss makes the record Id; +0 and -0 are equal.
//
// Which way the comparison goes changes at random from record to record, so it is worked out
// without branches: a mispredicted branch here would throw away the work the processor has begun
// on the records after this one.
inline Outcome classify(const ComparisonRecord& record) {
    const int bad = record.firstLoss < record.secondLoss;
    const int good = record.firstLoss > record.secondLoss;
    return static_cast<Outcome>(static_cast<int>(Outcome::Id) - 2 * good - bad);
}
static_assert(static_cast<int>(Outcome::Good) == 0 && static_cast<int>(Outcome::Bad) == 1 &&
                  static_cast<int>(Outcome::Id) == 2,
              "classify() computes the outcome from these values");

// A record that the reader scanned ahead of its caller, and where its text lies in the reader's
// buffer: from its first character to the one after its last.
struct ScannedRecord {
    ComparisonRecord record;
    const char* start;
    const char* end;
};

// The reader.
//
// The reader accepts exactly what the C library's fscanf accepts with recordFormat and delivers
// bit-identical values, numbers of any length included, with one deliberate exception where that
// scan would tally a silently changed record: an integer outside the 32-bit range is a failure.
//
// Anything that does not fit the format is a failure at that record, never skipped and never
// taken for the end of the input; so is a file that cannot be opened or read.
namespace scan {
struct WindowRunLimits;
struct WindowRun;
enum class ScanStatus;
}  // namespace scan

class StopRequest;

// Where the reading of a file stood when its reader was let go of: the byte offset and its line.
struct ReadingEnd {
    std::int64_t offset = -1;
    long line = 0;
};

// Why the value of COMPARISON_READER_ISA cannot be used ("COMPARISON_READER_ISA=avx512: unknown
// value; this program takes avx2, sse2 or plain"), or an empty text where it can. A program
// that links reader_at_start.cpp stops on it before main, status 2; a library that loads the
// reader (the Python module) says it in its own way before anything is read, as the first reader
// made would end the process.
const std::string& readerChoiceRefusal();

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
    // Reads from `descriptor`, just opened and known by `status`, shown as `name`; the reader
    // closes it.
    ComparisonFile(int descriptor, const DescriptorStatus& status, std::string name, FieldSet used);
    // Reads the text that `source` delivers, shown as `name`: a decoder, say. A failure of the
    // source is the file's failure, in the source's words, with no line.
    ComparisonFile(std::unique_ptr<InputSource> source, std::string name, FieldSet used);
    // Reads the regular file at `path` from byte `start`, which is taken for the start of a line:
    // line numbers count from 1 there. Reads the records that begin before byte `stop`; the last
    // of them may run past it. readRecord() returns false, with no failure, at a record that would
    // begin at `stop` or after it. This is how one file is read in parts at the same time.
    // `device` and `inode` are those of the file the parts were cut from: another file found at
    // the path (one renamed over it since) fails, as its parts and those of the first would join
    // into the records of neither.
    ComparisonFile(std::string path, FieldSet used, std::int64_t start, std::int64_t stop,
                   std::uint64_t device, std::uint64_t inode);
    ~ComparisonFile();
    ComparisonFile(const ComparisonFile&) = delete;
    ComparisonFile& operator=(const ComparisonFile&) = delete;

    // Reading record after record, and what went wrong: the free functions below.
    friend bool readRecord(ComparisonFile& file, ComparisonRecord& record);
    friend bool readFailed(const ComparisonFile& file);
    friend const std::string& filePath(const ComparisonFile& file);
    friend long failureLine(const ComparisonFile& file);
    friend const std::string& failureText(const ComparisonFile& file);
    friend long recordLine(const ComparisonFile& file);
    friend std::optional<DescriptorStatus> openedStatus(const ComparisonFile& file);

    // The file read, as it was found when it was opened, for a reader of a source that opened it.
    void setOpenedStatus(const DescriptorStatus& status) { status_ = status; }

    // Skips the white space before the next record, fetching text as needed; false on a failure.
    // Afterwards offset() and line() tell where that record begins, or where the input ends.
    bool skipToRecord();
    // Where reading stands, as a byte offset in the file, and its line. After readRecord() returned
    // false without a failure, that is where the next record begins (at or after the stop of a
    // part), or the end of the input.
    std::int64_t offset() const { return bufferOffset_ + (position_ - textStart()); }
    long line() const { return lineAt(position_); }
    // On destruction, writes offset() and line() to `end`: for a caller that hands the reader to
    // code that closes it, and needs to know afterwards where reading ended.
    void reportEndTo(ReadingEnd* end) { reportedEnd_ = end; }
    // Ends the reading at the next fill of the buffer once `stop` is requested, also while it
    // waits for a pipe's writer, as a read error (stop_request.h). The request must outlive the
    // reading.
    void stopOn(const StopRequest* stop) { stopRequest_ = stop; }

  private:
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
    long recordLine() const;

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
    void endTextAt(char* end);
    void sizeBufferForDescriptor();
    void sizeBufferFor(bool regular);
    bool refill();
    bool stopBeforeRead() const;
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
    // The file as it was when it was opened, where the opening looked at it.
    std::optional<DescriptorStatus> status_;
    // Read in place of the descriptor where there is one: a decoder, say.
    std::unique_ptr<InputSource> source_;
    std::unique_ptr<char[]> buffer_;  // the text and a NUL, with margins around them
    long bufferSize_ = 0;             // room for text in buffer_; none before the first refill
    const char* position_;            // next unread character
    const char* end_;                 // one past the last buffered character; *end_ == '\0'
    bool atEndOfInput_ = false;       // no more text beyond end_
    long lineAtBufferStart_ = 1;
    // The last line counted in the buffer, and where: a tally asks the line of each value's first
    // record, and counting each from the buffer's start made files of many values quadratic.
    mutable const char* countedTo_ = nullptr;
    mutable long countedLine_ = 1;
    std::int64_t bufferOffset_ = 0;  // the file offset of the buffer's first character
    // Records that begin at or after this offset are not read; kept as the address in the buffer
    // where it falls, or past every address while it lies beyond the buffered text.
    std::int64_t stopOffset_ = std::numeric_limits<std::int64_t>::max();
    std::uintptr_t stopAddress_ = std::numeric_limits<std::uintptr_t>::max();
    const char* recordStart_ = nullptr;  // where the last record began, while it is buffered
    long recordStartLine_ = 0;           // its line, once it is no longer buffered
    ReadingEnd* reportedEnd_ = nullptr;
    const StopRequest* stopRequest_ = nullptr;
    bool mayWaitForWriter_ = false;  // the descriptor is a pipe, a terminal: not a regular file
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

// Opens the file at `path` for reading. A file that cannot be opened comes back in the failed
// state, so that the first readRecord() reports it. (The programs print their notice before, with
// printOpeningNotice().)
//
// Every field of every record is scanned and checked against the format, but only the values in
// `used` are converted: the others read as 0. A program that needs a few of the values is spared
// the conversion of the rest, which is a good part of the time of reading a record.
std::unique_ptr<ComparisonFile> openComparisonFileQuietly(const char* path,
                                                          FieldSet used = fields::all);

// Reads from a descriptor that is already open (standard input, say), shown as `name` in
// diagnostics. The descriptor stays open: it belongs to the caller.
std::unique_ptr<ComparisonFile> readComparisonDescriptor(int descriptor, const char* name,
                                                         FieldSet used = fields::all);

// Reads from `descriptor`, just opened and known by `status`, shown as `name` in diagnostics. The
// reader closes the descriptor.
std::unique_ptr<ComparisonFile> readOpenedComparisonFile(int descriptor,
                                                         const DescriptorStatus& status,
                                                         const char* name,
                                                         FieldSet used = fields::all);

// Reads the text that `source` delivers, shown as `name` in diagnostics.
std::unique_ptr<ComparisonFile> readComparisonSource(std::unique_ptr<InputSource> source,
                                                     const char* name, FieldSet used = fields::all);

// Reads the next record into `record`. Returns false at the end of the input and on a failure;
// readFailed() tells the two apart.
inline bool readRecord(ComparisonFile& file, ComparisonRecord& record) {
    return file.read(record);
}

inline bool readFailed(const ComparisonFile& file) {
    return file.failed_;
}

// What went wrong, for the diagnostic "path:line: what": the path or name the file was opened
// with, the line (0 where the failure has no line, as for a file that cannot be opened) and the
// words.
inline const std::string& filePath(const ComparisonFile& file) {
    return file.path_;
}
inline long failureLine(const ComparisonFile& file) {
    return file.failureLine_;
}
inline const std::string& failureText(const ComparisonFile& file) {
    return file.failure_;
}

// The line on which the last record delivered began, for diagnostics about its values.
inline long recordLine(const ComparisonFile& file) {
    return file.recordLine();
}

// The file read as fstat() finds its descriptor: where the file was opened, if that looked, else
// now; the one whose bytes are read, whatever is at its path by now. None for a file that could
// not be opened, and for a source that has not said.
std::optional<DescriptorStatus> openedStatus(const ComparisonFile& file);

// Closes the file now rather than when the last owner lets go of it.
inline void closeComparisonFile(std::unique_ptr<ComparisonFile> file) {
    file.reset();
}
