#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

#include "comparison_record.h"
#include "stop_request.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "instruction_set.h"
#include "line_feeds.h"
#include "long_number.h"
#include "record_tokens.h"
#include "scan_chars.h"
#include "scan_integer.h"
#include "scan_real.h"
#include "work_counters.h"
#if READER_WINDOW
#include "record_window.h"
#endif

namespace {

// The file is streamed through this much memory, whatever its size. A regular file is read in
// larger pieces: fewer system calls, and the kernel's read-ahead is asked to run well in front.
// Pipes and terminals deliver what they have, so a larger buffer would only sit idle; they keep
// the small one, and with it the tests of the reader see many refills.
constexpr long pipeBufferSize = 64 * 1024;
constexpr long regularFileBufferSize = 256 * 1024;

// Before a field is scanned, at least this much text stands in the buffer unless the input ends
// sooner: the longest number the reader takes, the character after it, and one to spare. A number
// therefore never straddles two fills, and reads the same wherever the fill boundaries fall.
constexpr long lookahead = scan::bufferedNumberLength + 2;

// Misses in a row after which the window scan is spared, and how often it is tried then.
constexpr unsigned windowMissesBeforeSparing = 8;
constexpr unsigned windowTrialInterval = 32;

// Room around the text for the window scan, which reads a little before and well beyond where it
// starts.
// The white-space skip reads sixteen bytes at a time, and may start at the NUL; the number scans
// read eight bytes at a time, and may start at most at the NUL.
constexpr long skipOverread = 16;
#if READER_WINDOW
constexpr long marginBefore = scan::recordWindowUnderread;
constexpr long marginAfter = std::max(scan::recordWindowOverread, skipOverread);
#else
constexpr long marginBefore = 0;
constexpr long marginAfter = skipOverread;
#endif

// Off the documented layout the runs of white space are of any length and mix all six
// characters, so a loop of one byte at a time ends in a branch that is often mispredicted, and
// it costs more than the rest of a field's scan. Sixteen bytes are tested at once, and the first
// that is not white space is found from the mask. Reads up to sixteen bytes beyond the NUL after
// the buffered text: the buffer's margin after it holds them.
const char* skipSpaceRun(const char* p) {
#if defined(__SSE2__)
    for (;;) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Tab to carriage return are 9 to 13: unsigned, (byte - 9) <= 4.
        const __m128i controls = _mm_sub_epi8(bytes, _mm_set1_epi8('\t'));
        const __m128i isControlSpace =
            _mm_cmpeq_epi8(_mm_min_epu8(controls, _mm_set1_epi8('\r' - '\t')), controls);
        const __m128i isSpace =
            _mm_or_si128(isControlSpace, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')));
        const unsigned notSpace = ~static_cast<unsigned>(_mm_movemask_epi8(isSpace)) & 0xFFFF;
        if (notSpace != 0) {  // the NUL is not white space, so this ends by the buffer's end
            return p + __builtin_ctz(notSpace);
        }
        p += 16;
    }
#else
    while (scan::isSpace(*p)) {  // stops at the NUL after the buffered text
        ++p;
    }
    return p;
#endif
}

}  // namespace

ComparisonFile::ComparisonFile(std::string path, FieldSet used)
    : ComparisonFile(-1, std::move(path), used) {
    ownsDescriptor_ = true;
    descriptor_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor_ < 0) {
        fail(std::string("cannot open: ") + std::strerror(errno));
        failureLine_ = 0;
    }
}

ComparisonFile::ComparisonFile(int descriptor, std::string name, FieldSet used)
    : path_(std::move(name)),
      usedFields_(used),
      descriptor_(descriptor),
      ownsDescriptor_(false),
      position_(nullptr),
      end_(nullptr) {
#if READER_WINDOW
    const scan::InstructionSet stageOne = scan::readerInstructionSet();
    runWindow_ = scan::recordWindowRun(stageOne, used);
    runTokens_ = scan::recordTokenRun(stageOne, used);
#endif
    for (std::size_t i = 0; i < std::size(recordFields); ++i) {
        keptWords_[i] = (used >> i & 1) != 0 ? ~std::uint32_t{0} : 0;
    }
    // No room for text yet: the first refill makes the buffer, once the kind of file is known.
    allocateBuffer(0);
}

ComparisonFile::ComparisonFile(int descriptor, const DescriptorStatus& status, std::string name,
                               FieldSet used)
    : ComparisonFile(descriptor, std::move(name), used) {
    ownsDescriptor_ = true;
    status_ = status;
    sizeBufferFor(status.regular);  // known already: no need to look again at the first read
}

ComparisonFile::ComparisonFile(std::unique_ptr<InputSource> source, std::string name, FieldSet used)
    : ComparisonFile(-1, std::move(name), used) {
    source_ = std::move(source);
}

// Only the margin before the text and the bytes after its NUL are zeroed (by endTextAt()): no
// scan reads further beyond the NUL, so the rest is read only where a fill has written it. Zeroing
// all of it made a ranking of 2,000 files of 274 records a tenth slower, and a results folder
// holds many such files.
void ComparisonFile::allocateBuffer(long size) {
    bufferSize_ = size;
    buffer_.reset(new char[marginBefore + size + 1 + marginAfter]);
    std::memset(buffer_.get(), 0, marginBefore);
    position_ = textStart();
    endTextAt(textStart());
}

// The NUL after the text, and zeros after it as far as a scan reads beyond it.
void ComparisonFile::endTextAt(char* end) {
    end_ = end;
    std::memset(end, 0, 1 + marginAfter);
}

// Made before the first read, once the kind of file is known.
inline void ComparisonFile::sizeBufferFor(bool regular) {
    allocateBuffer(regular ? regularFileBufferSize : pipeBufferSize);
    mayWaitForWriter_ = descriptor_ >= 0 && !regular;
    if (regular) {
        ::posix_fadvise(descriptor_, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
}

// Once the descriptor is known to be open.
void ComparisonFile::sizeBufferForDescriptor() {
    struct stat status;
    sizeBufferFor(::fstat(descriptor_, &status) == 0 && S_ISREG(status.st_mode));
}

ComparisonFile::ComparisonFile(std::string path, FieldSet used, std::int64_t start,
                               std::int64_t stop, std::uint64_t device, std::uint64_t inode)
    : ComparisonFile(std::move(path), used) {
    if (failed_) {
        return;
    }
    status_ = descriptorStatus(descriptor_);
    if (!status_ || status_->device != device || status_->inode != inode) {
        fail("replaced while read: another file is at this path now");
        failureLine_ = 0;
        return;
    }
    if (::lseek(descriptor_, static_cast<off_t>(start), SEEK_SET) < 0) {
        fail(std::string("cannot seek: ") + std::strerror(errno));
        failureLine_ = 0;
        return;
    }
    sizeBufferFor(status_->regular);  // looked at already: not again at the first read
    bufferOffset_ = start;
    stopOffset_ = stop;
}

ComparisonFile::~ComparisonFile() {
    if (reportedEnd_ != nullptr) {
        *reportedEnd_ = {offset(), line()};
    }
    if (descriptor_ >= 0 && ownsDescriptor_) {
        ::close(descriptor_);
    }
}

char* ComparisonFile::textStart() const {
    return buffer_.get() + marginBefore;
}

long ComparisonFile::lineAt(const char* p) const {
    if (countedTo_ == nullptr || p < countedTo_) {
        countedTo_ = textStart();
        countedLine_ = lineAtBufferStart_;
    }
    countedLine_ += countLineFeeds(countedTo_, p);
    countedTo_ = p;
    return countedLine_;
}

bool ComparisonFile::fail(const std::string& what) {
    failed_ = true;
    failureLine_ = lineAt(position_);
    failure_ = what;
    return false;
}

// A record cut off by the end of the file is reported on the line where it began.
bool ComparisonFile::failCutOff(const std::string& expected) {
    fail("record cut off: expected " + expected + ", found the end of the file");
    failureLine_ = recordLine();
    return false;
}

// The text at the reading position, quoted and made printable, for a diagnostic.
std::string ComparisonFile::foundText() const {
    if (position_ == end_) {
        return "the end of the file";
    }
    std::string shown = "\"";
    const char* p = position_;
    for (int n = 0; n < 20 && p != end_ && !scan::isSpace(*p); ++n, ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            shown += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            shown += escaped;
        }
    }
    if (p != end_ && !scan::isSpace(*p)) {
        shown += "...";
    }
    return shown + "\"";
}

// Whether the reading is to end before its next read: once its stop is requested, looked at
// before each read, and waited on with the descriptor where a read may wait. A source that waits
// looks at the stop itself.
bool ComparisonFile::stopBeforeRead() const {
    return stopRequest_ != nullptr &&
           (stopRequest_->requested() ||
            (mayWaitForWriter_ && !awaitReadable(descriptor_, *stopRequest_)));
}

// Moves the unread text to the front of the buffer and reads until the buffer is full or the
// input ends. Works for pipes and terminals as well as for regular files.
bool ComparisonFile::refill() {
    // The text before the reading position is dropped: keep the lines it held in the count. The
    // last record began at or before the reading position, so each line feed is counted once.
    if (recordStart_ != nullptr) {
        recordStartLine_ = lineAt(recordStart_);
        lineAtBufferStart_ = recordStartLine_ + countLineFeeds(recordStart_, position_);
        recordStart_ = nullptr;
    } else {
        lineAtBufferStart_ = lineAt(position_);
    }
    countedTo_ = nullptr;  // the text moves
    if (bufferSize_ == 0) {
        sizeBufferForDescriptor();  // nothing has been read yet
    }
    char* const start = textStart();
    bufferOffset_ += position_ - start;
    const long unread = end_ - position_;
    std::memmove(start, position_, static_cast<std::size_t>(unread));
    char* fill = start + unread;
    char* const limit = start + bufferSize_;
    bool ok = true;
    bool stopRequested = false;
    while (fill != limit) {
        if (stopBeforeRead()) {
            stopRequested = true;
            break;
        }
        const long got = source_ != nullptr
                             ? source_->read(fill, limit - fill)
                             : ::read(descriptor_, fill, static_cast<std::size_t>(limit - fill));
        if (got > 0) {
            fill += got;
        } else if (got == 0) {
            atEndOfInput_ = true;
            break;
        } else if (source_ != nullptr || errno != EINTR) {
            ok = false;
            break;
        }
    }
    const int error = errno;
    if (source_ == nullptr || !source_->countsFileBytes()) {
        countWork(workCounters().bytes, fill - (start + unread));
    }
    // A source stays failed: the text it delivered before its failure is read first, so that a
    // record amiss in it is reported as it would be in the plain file, and the failure comes at
    // the next fill.
    const bool sourceFailedNow = !ok && source_ != nullptr && !stopRequested;
    if (sourceFailedNow && fill != start + unread) {
        ok = true;
    }
    position_ = start;
    endTextAt(fill);
    // Compared as an integer, so that a stop beyond the buffer forms no pointer outside it.
    if (stopOffset_ - bufferOffset_ <= end_ - start) {
        stopAddress_ =
            reinterpret_cast<std::uintptr_t>(start) +
            static_cast<std::uintptr_t>(std::max<std::int64_t>(stopOffset_ - bufferOffset_, 0));
    } else {
        stopAddress_ = std::numeric_limits<std::uintptr_t>::max();
    }
    if (stopRequested) {
        fail(stoppedReadError());
        failureLine_ = 0;
        return false;
    }
    if (sourceFailedNow && !ok) {
        fail(source_->failure());
        failureLine_ = 0;
        return false;
    }
    return ok || fail(std::string("read error: ") + std::strerror(error));
}

// The slow half of toNextRecord(): fetches more text. Rarely called, so kept out of line.
[[gnu::noinline]] bool ComparisonFile::refillAt(Cursor& cursor) {
    position_ = cursor.position;
    const bool ok = refill();
    cursor.position = position_;
    cursor.end = end_;
    return ok;
}

// Skips the white space before a record and makes sure that a whole field stands in the buffer.
// Records in the usual shape come here once a run of window scans, which skip the white space
// between them on their own; the others come here one by one, with white space of any length
// before them.
//
// A part of a file reads no white space past its stop that it must fetch: the white space there is
// the next part's to read, and a run of it over many parts would otherwise be read by each of
// them. The reading then ends at the stop, in white space, where the next part begins.
inline bool ComparisonFile::toNextRecord(Cursor& cursor) {
    const bool fromBeforeStop = reinterpret_cast<std::uintptr_t>(cursor.position) <= stopAddress_;
    for (;;) {
        cursor.position = skipSpaceRun(cursor.position);
        if (cursor.end - cursor.position >= lookahead || atEndOfInput_) {
            return true;
        }
        const auto at = reinterpret_cast<std::uintptr_t>(cursor.position);
        if (fromBeforeStop && at >= stopAddress_) {
            cursor.position -= at - stopAddress_;
            return true;
        }
        if (!refillAt(cursor)) {
            return false;
        }
    }
}

ComparisonFile::FieldCursor ComparisonFile::fieldCursorAt(const char* position,
                                                          const char* end) const {
    const std::uintptr_t lastFieldStart = atEndOfInput_
                                              ? std::numeric_limits<std::uintptr_t>::max()
                                              : reinterpret_cast<std::uintptr_t>(end) - lookahead;
    return {position, lastFieldStart};
}

// The slow half of toField(): fetches more text. Rarely called, so kept out of line; the cursor
// comes back by value, so that the scan can keep its own in registers.
[[gnu::noinline]] ComparisonFile::FieldCursor ComparisonFile::refillForField(const char* position) {
    position_ = position;
    refill();
    return fieldCursorAt(position_, end_);
}

// Skips white space and makes sure that a whole field stands in the buffer: one comparison where
// it does, which is all but once in a fill.
inline bool ComparisonFile::toField(FieldCursor& cursor) {
    cursor.position = skipSpaceRun(cursor.position);
    while (reinterpret_cast<std::uintptr_t>(cursor.position) > cursor.lastFieldStart) {
        cursor = refillForField(cursor.position);
        if (failed_) {
            return false;
        }
        cursor.position = skipSpaceRun(cursor.position);
    }
    return true;
}

[[gnu::noinline]] bool ComparisonFile::failField(const char* position, int field,
                                                 scan::ScanStatus status) {
    position_ = position;
    const std::string name = recordFields[field].name;
    const char* const kind =
        recordFields[field].kind == FieldKind::integer ? "an integer" : "a real";
    switch (status) {
        case scan::ScanStatus::outOfRange:
            return fail(name + " " + foundText() + " is outside the 32-bit integer range");
        default:
            if (position_ == end_) {
                return failCutOff(std::string(kind) + " for " + name);
            }
            return fail("expected " + std::string(kind) + " for " + name + ", found " +
                        foundText());
    }
}

[[gnu::noinline]] bool ComparisonFile::failArrow(const char* position) {
    position_ = position;
    if (position_ == end_) {
        return failCutOff("\"=>\"");
    }
    const char* const lastInteger = recordFields[std::size(integerFields) - 1].name;
    return fail("expected \"=>\" after " + std::string(lastInteger) + ", found " + foundText());
}

template <typename Value, bool convert>
inline bool ComparisonFile::readNumber(FieldCursor& cursor, int field, Value& out) {
    if (!toField(cursor)) {
        return false;
    }
    const auto scanned = [&] {
        if constexpr (std::is_same_v<Value, float>) {
            return scan::scanReal<convert>(cursor.position);
        } else {
            return scan::scanInteger(cursor.position);
        }
    }();
    if (scanned.status != scan::ScanStatus::ok) {
        if (scanned.status == scan::ScanStatus::tooLong) {
            return readLongNumber<Value, convert>(cursor, field, out);
        }
        return failField(cursor.position, field, scanned.status);
    }
    out = scanned.value;
    cursor.position = scanned.end;
    return true;
}

// A number longer than the buffered scans take is read again from its start, a character at a
// time, with as many refills as it needs; what it keeps of itself is bounded.
template <typename Value, bool convert>
[[gnu::noinline]] bool ComparisonFile::readLongNumber(FieldCursor& cursor, int field, Value& out) {
    constexpr bool real = std::is_same_v<Value, float>;
    std::conditional_t<real, scan::LongReal, scan::LongInteger> number;
    position_ = cursor.position;
    for (;;) {
        if (position_ == end_ && !atEndOfInput_) {
            if (!refill()) {
                return false;
            }
            continue;
        }
        if (!number.take(*position_)) {  // nor the NUL after the buffered text
            break;
        }
        ++position_;
    }
    cursor = fieldCursorAt(position_, end_);
    const scan::ScanStatus status = number.status();
    if constexpr (!real) {
        if (status == scan::ScanStatus::outOfRange) {
            // Quoted as the diagnostic quotes a number that stands whole in the buffer.
            return fail(std::string(recordFields[field].name) + " \"" +
                        std::string(number.shown(), static_cast<std::size_t>(number.shownCount())) +
                        "...\" is outside the 32-bit integer range");
        }
    }
    if (status != scan::ScanStatus::ok) {
        return failField(position_, field, status);
    }
    if constexpr (real) {
        out = convert ? number.value() : 0.0f;
    } else {
        out = number.value();
    }
    return true;
}

inline bool ComparisonFile::readArrow(FieldCursor& cursor) {
    if (!toField(cursor)) {
        return false;
    }
    if (cursor.position[0] != '=' || cursor.position[1] != '>') {
        return failArrow(cursor.position);
    }
    cursor.position += 2;
    return true;
}

// Each field is read by its own copy of the scan, with the field's place in the record fixed.
template <std::size_t... k>
inline bool ComparisonFile::readIntegers(FieldCursor& cursor, ComparisonRecord& record,
                                         std::index_sequence<k...>) {
    return (readNumber<std::int32_t, true>(cursor, static_cast<int>(k), record.*integerFields[k]) &&
            ...);
}

// An integer costs little to convert, and its range is checked all the same; a real that the
// program does not use is only checked.
template <std::size_t... r>
inline bool ComparisonFile::readReals(FieldCursor& cursor, ComparisonRecord& record,
                                      std::index_sequence<r...>) {
    constexpr int integers = static_cast<int>(std::size(integerFields));
    return ((fields::hasReal(usedFields_, r)
                 ? readNumber<float, true>(cursor, integers + static_cast<int>(r),
                                           record.*realFields[r])
                 : readNumber<float, false>(cursor, integers + static_cast<int>(r),
                                            record.*realFields[r])) &&
            ...);
}

// The careful scan: field by field, fetching text as it goes, with a diagnostic for anything
// amiss.
bool ComparisonFile::readFields(Cursor& cursor, ComparisonRecord& record) {
    FieldCursor fields = fieldCursorAt(cursor.position, cursor.end);
    const bool read =
        readIntegers(fields, record, std::make_index_sequence<std::size(integerFields)>()) &&
        readArrow(fields) &&
        readReals(fields, record, std::make_index_sequence<std::size(realFields)>());
    cursor.position = fields.position;
    cursor.end = end_;
    return read;
}

// The careful scan converts every field; the values the program does not use read as 0 all the
// same, whichever scan read the record. The fields are four bytes each, side by side in the order
// of recordFields, so one mask of words clears them all at once, without a test for each.
static_assert(sizeof(ComparisonRecord) == 4 * std::size(recordFields) &&
                  offsetof(ComparisonRecord, param1) == 0 &&
                  offsetof(ComparisonRecord, param2) == 4 &&
                  offsetof(ComparisonRecord, generation) == 8 &&
                  offsetof(ComparisonRecord, balance) == 12 &&
                  offsetof(ComparisonRecord, scale) == 16 &&
                  offsetof(ComparisonRecord, param6) == 20 &&
                  offsetof(ComparisonRecord, initialisation) == 24 &&
                  offsetof(ComparisonRecord, firstLoss) == 28 &&
                  offsetof(ComparisonRecord, secondLoss) == 32 &&
                  offsetof(ComparisonRecord, thirdValue) == 36,
              "a record is its fields, four bytes each, in the order of recordFields");

void ComparisonFile::clearUnusedFields(ComparisonRecord& record) const {
    std::uint32_t words[std::size(recordFields)];
    std::memcpy(words, &record, sizeof words);
    for (std::size_t i = 0; i < std::size(recordFields); ++i) {
        words[i] &= keptWords_[i];
    }
    std::memcpy(&record, words, sizeof words);
}

// In the checked build, the careful scan reads again every record the window or the token scan
// took; the two must agree bit for bit, in the values and in where the record ends. The text is
// buffered deep enough beyond the record that the careful scan needs no refill.
[[gnu::noinline]] void ComparisonFile::checkQuickScan(const char* start, const char* after,
                                                      const ComparisonRecord& record,
                                                      const char* scanName) {
    Cursor cursor{start, end_};
    ComparisonRecord careful;
    std::memset(&careful, 0, sizeof careful);
    const bool read = readFields(cursor, careful);
    clearUnusedFields(careful);
    if (read && cursor.position == after && std::memcmp(&careful, &record, sizeof record) == 0) {
        return;
    }
    std::fprintf(stderr,
                 "reader check failed: %s:%ld: the %s scan and the careful scan read the "
                 "record \"%.*s\" differently\n",
                 path_.c_str(), lineAt(start), scanName, static_cast<int>(after - start), start);
    std::abort();
}

// Queues the `count` records a run of scans read ahead and delivers the first; in the checked
// build, after the careful scan has read each of them again.
bool ComparisonFile::readAhead(int count, ComparisonRecord& record, const char* scanName) {
#if READER_CHECKED
    for (int i = 0; i < count; ++i) {
        checkQuickScan(readAhead_[i].start, readAhead_[i].end, readAhead_[i].record, scanName);
    }
#else
    (void)scanName;
#endif
    nextReadAhead_ = readAhead_;
    readAheadEnd_ = readAhead_ + count;
    return read(record);
}

// Called once the records read ahead are taken.
bool ComparisonFile::readMore(ComparisonRecord& record) {
    if (failed_) {
        return false;
    }
    Cursor cursor{position_, end_};
    if (!toNextRecord(cursor)) {
        return false;
    }
    position_ = cursor.position;
    if (cursor.position == cursor.end) {
        return false;  // only white space was left: the end of the input
    }
    if (reinterpret_cast<std::uintptr_t>(cursor.position) >= stopAddress_) {
        return false;  // the next part of the file begins with this record
    }
    recordStart_ = cursor.position;
#if READER_WINDOW
    // Nearly always the record lies well inside the buffer, and in the usual shape the window
    // scan takes it, and the records after it too: it reads as many as it takes in one run. A
    // record it takes stands if the text beyond it is buffered deep enough that none of its
    // numbers can have been cut short by the end of the buffer.
    //
    // In a file of another layout nearly every record misses the window, and each miss costs a
    // fifth of the careful scan that follows. After a run of misses the window is tried on one
    // record in so many only, until it takes one again. Both scans give the same record, so this
    // changes only the time.
    const bool tryWindow = !windowMissedNext_ && (windowMisses_ < windowMissesBeforeSparing ||
                                                  windowMisses_ % windowTrialInterval == 0);
    windowMissedNext_ = false;
    if (tryWindow) {
        const scan::WindowRunLimits limits{
            stopAddress_, atEndOfInput_ ? std::numeric_limits<std::uintptr_t>::max()
                                        : reinterpret_cast<std::uintptr_t>(end_) - lookahead};
        const scan::WindowRun run =
            runWindow_(cursor.position, limits, usedFields_, readAhead_, readAheadCapacity);
        if (run.count > 0) {
            windowMisses_ = 0;
            windowMissedNext_ = run.missed;
            return readAhead(run.count, record, "window");
        }
    }
    ++windowMisses_;
#endif
    // Off the usual shape, the token scan reads the records from masks of their bytes, many at
    // a time, and their numbers independently of each other. It reads no further than leaves the
    // longest number buffered, so that no field can have been cut short and no refill is in
    // question; the last records of the buffer are left to the careful scan, which refills.
    //
    // Where the window took the records before this one, this is most likely a record of the
    // usual shape that the window cannot convert (a loss of 16 digits, say): the token scan reads
    // it alone, and the window the ones after it. Only where the window keeps missing does the
    // token scan read many records at a time.
    if (runTokens_ != nullptr) {
        const scan::WindowRunLimits limits{stopAddress_,
                                           reinterpret_cast<std::uintptr_t>(end_) - lookahead};
        const int capacity = windowMisses_ > 1 ? readAheadCapacity : 1;
        const scan::WindowRun run =
            runTokens_(cursor.position, limits, usedFields_, readAhead_, capacity);
        if (run.count > 0) {
            return readAhead(run.count, record, "token");
        }
    }
    const bool complete = readFields(cursor, record);
    if (complete) {
        position_ = cursor.position;
        clearUnusedFields(record);
    }
    return complete;
}

bool ComparisonFile::skipToRecord() {
    if (failed_) {
        return false;
    }
    if (nextReadAhead_ != readAheadEnd_) {
        position_ = nextReadAhead_->start;  // the next record, already read ahead
        return true;
    }
    Cursor cursor{position_, end_};
    const bool ok = toNextRecord(cursor);
    position_ = cursor.position;
    return ok;
}

long ComparisonFile::recordLine() const {
    return recordStart_ != nullptr ? lineAt(recordStart_) : recordStartLine_;
}

std::unique_ptr<ComparisonFile> openComparisonFileQuietly(const char* path, FieldSet used) {
    return std::make_unique<ComparisonFile>(path, used);
}

std::unique_ptr<ComparisonFile> readComparisonDescriptor(int descriptor, const char* name,
                                                         FieldSet used) {
    return std::make_unique<ComparisonFile>(descriptor, name, used);
}

std::unique_ptr<ComparisonFile> readOpenedComparisonFile(int descriptor,
                                                         const DescriptorStatus& status,
                                                         const char* name, FieldSet used) {
    return std::make_unique<ComparisonFile>(descriptor, status, name, used);
}

std::optional<DescriptorStatus> openedStatus(const ComparisonFile& file) {
    if (file.status_ || file.descriptor_ < 0) {
        return file.status_;
    }
    return descriptorStatus(file.descriptor_);
}

std::unique_ptr<ComparisonFile> readComparisonSource(std::unique_ptr<InputSource> source,
                                                     const char* name, FieldSet used) {
    return std::make_unique<ComparisonFile>(std::move(source), name, used);
}
