// The comparison record, its outcome, and the reader that every program takes its input from.
//
// A comparison file is plain text: record after record, each
//
//     param1 param2 generation balance scale param6 initialisation => firstLoss secondLoss
//     thirdValue
//
// with any run of white space (or none, where the next number cannot continue the previous one)
// between the fields, and line ends meaning no more than a space. The reader accepts exactly what
// the C library's fscanf accepts with recordFormat and delivers bit-identical values, with two
// deliberate exceptions where that scan would tally a silently changed record: integers outside
// the 32-bit range, and numbers longer than scan::maxNumberLength characters, are failures.
//
// Anything that does not fit the format is a failure at that record, never skipped and never
// taken for the end of the input; so is a file that cannot be opened or read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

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

// The integer fields and the real fields, each in the order of the record.
inline constexpr std::int32_t ComparisonRecord::*integerFields[7] = {
    &ComparisonRecord::param1,        &ComparisonRecord::param2, &ComparisonRecord::generation,
    &ComparisonRecord::balance,       &ComparisonRecord::scale,  &ComparisonRecord::param6,
    &ComparisonRecord::initialisation};
inline constexpr float ComparisonRecord::*realFields[3] = {
    &ComparisonRecord::firstLoss, &ComparisonRecord::secondLoss, &ComparisonRecord::thirdValue};

// A set of a record's fields, for telling the reader which values a program uses: bit k stands for
// integerFields[k], bit 7 + r for realFields[r].
using FieldSet = unsigned;
namespace fields {
inline constexpr FieldSet param1 = 1u << 0;
inline constexpr FieldSet param2 = 1u << 1;
inline constexpr FieldSet generation = 1u << 2;
inline constexpr FieldSet balance = 1u << 3;
inline constexpr FieldSet scale = 1u << 4;
inline constexpr FieldSet param6 = 1u << 5;
inline constexpr FieldSet initialisation = 1u << 6;
inline constexpr FieldSet firstLoss = 1u << 7;
inline constexpr FieldSet secondLoss = 1u << 8;
inline constexpr FieldSet thirdValue = 1u << 9;
inline constexpr FieldSet all = (1u << 10) - 1;

inline constexpr bool hasInteger(FieldSet set, int k) {
    return (set & (1u << k)) != 0;
}
inline constexpr bool hasReal(FieldSet set, int r) {
    return (set & (1u << (7 + r))) != 0;
}

// The bit of one of the integer fields.
constexpr FieldSet of(std::int32_t ComparisonRecord::*field) {
    for (int k = 0; k < 7; ++k) {
        if (integerFields[k] == field) {
            return 1u << k;
        }
    }
    return 0;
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

// An open comparison file: the descriptor, a fixed buffer, and where reading stands. Its fields
// belong to the reader; callers use the functions below.
//
// Line numbers are needed only for diagnostics, so the reader does not count lines as it goes: it
// knows the line of the buffer's first character and counts line feeds from there when asked.
struct ComparisonFile {
    std::string path;
    FieldSet usedFields = fields::all;  // the values that readRecord() converts
    int descriptor = -1;
    bool ownsDescriptor = true;  // closed by closeComparisonFile()
    std::unique_ptr<char[]> buffer;  // bufferSize bytes of text and a NUL, with margins around them
    const char* position = nullptr;  // next unread character
    const char* end = nullptr;       // one past the last buffered character; *end == '\0'
    bool atEndOfInput = false;       // no more text beyond `end`
    long lineAtBufferStart = 1;
    const char* recordStart = nullptr;  // where the last record began, while it is buffered
    long recordStartLine = 0;           // its line, once it is no longer buffered
    bool failed = false;
    long failureLine = 0;  // 0 where the failure has no line (the file could not be opened)
    std::string failure;   // what was wrong, for the diagnostic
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

// Reads the next record into `record`. Returns false at the end of the input and on a failure;
// readFailed() tells the two apart.
bool readRecord(ComparisonFile& file, ComparisonRecord& record);

inline bool readFailed(const ComparisonFile& file) {
    return file.failed;
}

// What went wrong, for the diagnostic "path:line: what": the path or name the file was opened
// with, the line (0 where the failure has no line, as for a file that cannot be opened) and the
// words.
inline const std::string& filePath(const ComparisonFile& file) {
    return file.path;
}
inline long failureLine(const ComparisonFile& file) {
    return file.failureLine;
}
inline const std::string& failureText(const ComparisonFile& file) {
    return file.failure;
}

// The line on which the last record delivered began, for diagnostics about its values.
long recordLine(const ComparisonFile& file);

void closeComparisonFile(std::unique_ptr<ComparisonFile> file);
