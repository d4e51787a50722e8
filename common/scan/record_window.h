// Scan of a whole record from one window of 64 bytes, for records in the shape the experiments
// write: eleven tokens separated by white space, namely seven unsigned integers of one to four
// digits, the "=>", and three reals written as one to eight digits, a point, and one to eight
// digits.
//
// The careful scanners (scan_integer.h, scan_real.h) go character by character, and each field
// starts where the previous one ended: every run of digits or white space ends in a branch that
// depends on the data, and the fields are found one after the other. With numbers of one or two
// digits mixed at random those branches are often mispredicted, and each one costs more than the
// arithmetic around it. Here the 64 bytes are classified at once into bit masks (white space,
// digit, point); the starts and ends of the eleven tokens come from the masks with a few bit
// operations, and the fields are converted independently of each other, four or eight digits at
// a time, so that the processor works on all of them at once. Only the end of the record, where
// the next one starts, is on the path from one record to the next.
//
// The window scan gives exactly the record that the careful scan gives, or gives up (returns
// nullptr) and leaves the record to it: unless every token has exactly the shape above and the
// eleventh ends, in white space, inside the window, and where a real it is to convert is one that
// the quick conversion cannot convert with certainty (zero among them). A record spread wider
// than the window, as most are in the other layouts, is told from the white space alone before
// anything else is done, so that it costs little more than the classification of its bytes. A token
// of that shape is also exactly what the careful scan consumes: it stops at the white space after
// it, and takes no exponent.
//
// It reads the 64 bytes from where it starts, which may run past the buffered text, and the eight
// before: the reader keeps that much initialised memory around its buffer. The text is ended by a
// NUL, which is neither white space, digit nor point, so a token that reaches it never has the
// shape, and the tokens beyond it are never looked at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "comparison_record.h"
#include "instruction_set.h"
#include "scan_chars.h"
#include "scan_digits.h"
#include "scan_real.h"
#include "window_byte_classes.h"
#include "window_real_pair.h"

#if !defined(__BYTE_ORDER__) || \
    (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__ && __BYTE_ORDER__ != __ORDER_BIG_ENDIAN__)
#error "the window scan needs to know the byte order of the target"
#endif

namespace scan {

// How far the scan reads beyond its window's start, and before it.
inline constexpr long recordWindowOverread = 64;
inline constexpr long recordWindowUnderread = 8;

namespace window {

// The bits below bit n, 0 <= n < 64.
inline std::uint64_t below(int n) {
    return (std::uint64_t{1} << n) - 1;
}

inline int lowestBit(std::uint64_t mask) {
    return __builtin_ctzll(mask);
}

// The value of the `count` decimal digits that end just before `p`, read as one word with the
// first byte lowest: the last digit lands in the top byte, and the bytes before the first digit,
// masked to zero, act as leading zeros. Then neighbouring digits are merged into two-digit
// values, those into four-digit values, and so on; the first mask also drops the characters' '0'.
// A count outside the range gives some value, and the callers reject it.

// 1 <= count <= 4; reads the four bytes before `p`.
inline std::uint32_t fourDigitsBefore(const char* p, int count) {
    static constexpr std::uint32_t lastBytes[16] = {0, 0xFF000000, 0xFFFF0000, 0xFFFFFF00,
                                                    0xFFFFFFFF};
    std::uint32_t word = digits::loadFirstByteLowest<std::uint32_t>(p - 4) & lastBytes[count & 15];
    word = ((word & 0x0F0F0F0F) * (10 * 256 + 1)) >> 8;
    return ((word & 0x00FF00FF) * (100 * 65536 + 1)) >> 16;
}

// 1 <= count <= 8; reads the eight bytes before `p`.
inline std::uint32_t eightDigitsBefore(const char* p, int count) {
    constexpr std::uint64_t all = ~std::uint64_t{0};
    static constexpr std::uint64_t lastBytes[16] = {
        0, all << 56, all << 48, all << 40, all << 32, all << 24, all << 16, all << 8, all};
    return digits::mergeEightDigits(digits::loadEight(p - 8) & lastBytes[count & 15]);
}

inline constexpr std::uint64_t integerPowersOfTen[16] = {1,      10,      100,      1000,     10000,
                                                         100000, 1000000, 10000000, 100000000};

inline constexpr int integerCount = static_cast<int>(std::size(integerFields));
inline constexpr int realCount = static_cast<int>(std::size(realFields));
// The integers, the arrow, the reals.
inline constexpr int tokenCount = integerCount + 1 + realCount;

}  // namespace window

// Scans the record whose first token starts at or after `p`; returns the position after it. The
// eight bytes before `p` must be readable. The fields outside the set used are checked like the
// others but not converted: they are set to 0. `Bytes` is the byte set the window is classified
// with (window_byte_classes.h).
//
// The set used is `givenUsed`, unless `fixedUsed` is not anyFieldSet: then it is `fixedUsed`,
// known when compiled, so that the tests and stores of the fields left out cost nothing. With
// integersAtRunTime in `fixedUsed`, only its reals are known when compiled, and the integers are
// those of `givenUsed`: a build for whatever integers the tallies ask for beside the two losses
// they all compare.
inline constexpr FieldSet anyFieldSet = ~FieldSet{0};
inline constexpr FieldSet integersAtRunTime = FieldSet{1} << 31;
inline constexpr FieldSet integerFieldBits = (FieldSet{1} << window::integerCount) - 1;
inline constexpr FieldSet realFieldBits =
    fields::firstLoss | fields::secondLoss | fields::thirdValue;

// The fields that the build for `fixedUsed` converts, where `givenUsed` is asked for.
template <FieldSet fixedUsed>
constexpr FieldSet fieldsOfBuild(FieldSet givenUsed) {
    return fixedUsed == anyFieldSet ? givenUsed
           : (fixedUsed & integersAtRunTime) != 0
               ? (givenUsed & integerFieldBits) | (fixedUsed & realFieldBits)
               : fixedUsed;
}

//
// The fields outside the set are left as they are: the reader's queue holds 0 in them.
template <typename Bytes, FieldSet fixedUsed = anyFieldSet>
[[gnu::always_inline]] inline const char* scanRecordWindowWith(const char* p,
                                                               ComparisonRecord& record,
                                                               FieldSet givenUsed) {
    using namespace window;
    const FieldSet used = fieldsOfBuild<fixedUsed>(givenUsed);
    // The white space alone first: a record spread wider than the window, the common case of
    // the other layouts, is told by it, as fewer tokens than a record's end inside the window.
    const std::uint64_t space = Bytes::spaceBits(p);
    const std::uint64_t inToken = ~space;
    std::uint64_t starts = inToken & ~(inToken << 1);
    std::uint64_t ends = space & (inToken << 1);
    if (Bytes::count(ends) < tokenCount) {
        return nullptr;
    }
    const ByteClasses classes{space, Bytes::digitBits(p), Bytes::pointBits(p)};
    int start = 0;
    int end = 0;
    // The next token; the count above made sure there are enough.
    auto nextToken = [&] {
        start = lowestBit(starts);
        end = lowestBit(ends);
        starts &= starts - 1;
        ends &= ends - 1;
    };
    // Every other test is gathered into these and decided by one branch at the end. The lengths,
    // less one, are or-ed together: the result is below n only if every length is from 1 to n, as
    // a negative length sets the high bits.
    bool shaped = true;
    unsigned realLengths = 0;

    // The integers are checked all at once: their tokens hold only digits (below), and no five
    // digits stand in a row before the arrow, so each has one to four. Only the ones the program
    // uses are located and converted. Where the byte set can select the k-th set bit of a mask,
    // each is found from its number alone, and so is the arrow; otherwise the tokens are walked
    // in order.
    auto convertInteger = [&](int k) {
        if (fields::hasInteger(used, k)) {
            record.*integerFields[k] =
                static_cast<std::int32_t>(fourDigitsBefore(p + end, end - start));
        }
    };
    // A real is converted on its own with two words of digits and a product of doubles.
    auto convertReal = [&](int r, int start, int point, int end) {
        const int whole = point - start;
        const int fraction = end - point - 1;
        const std::uint64_t mantissa =
            eightDigitsBefore(p + point, whole) * integerPowersOfTen[fraction & 15] +
            eightDigitsBefore(p + end, fraction);
        // At most sixteen digits: the mantissa may exceed 2^53, and then its conversion to double
        // would round.
        shaped &= mantissa <= (std::uint64_t{1} << 53);
        shaped &= detail::nearestFloat(mantissa, detail::reciprocalPowersOfTen[fraction & 15],
                                       record.*realFields[r]);
    };
    // Where the program wants the two losses and not the third value, and the byte set can, the
    // two are converted together.
    constexpr FieldSet usedReals = fixedUsed & realFieldBits;
    constexpr bool convertsLossPair =
        Bytes::convertsRealPairs && usedReals == (fields::firstLoss | fields::secondLoss);
    static_assert(realFields[0] == &ComparisonRecord::firstLoss &&
                      realFields[1] == &ComparisonRecord::secondLoss &&
                      offsetof(ComparisonRecord, secondLoss) ==
                          offsetof(ComparisonRecord, firstLoss) + sizeof(float),
                  "the losses are the first two reals, side by side");

    if constexpr (Bytes::selectsBits) {
        for (int k = 0; k < integerCount; ++k) {
            if (fields::hasInteger(used, k)) {
                start = Bytes::select(starts, k);
                end = Bytes::select(ends, k);
            }
            convertInteger(k);
        }
        const int arrowStart = Bytes::select(starts, integerCount);
        const int arrowEnd = Bytes::select(ends, integerCount);
        end = Bytes::select(ends, tokenCount - 1);
        const std::uint64_t integerBytes = below(arrowStart);
        const std::uint64_t integerDigits = classes.digit & integerBytes;
        shaped &= (inToken & integerBytes & ~classes.digit) == 0;
        shaped &= (integerDigits & (integerDigits >> 1) & (integerDigits >> 2) &
                   (integerDigits >> 3) & (integerDigits >> 4)) == 0;
        shaped &= (arrowEnd - arrowStart == 2) & (std::memcmp(p + arrowStart, "=>", 2) == 0);

        // The reals are checked all at once as well. Their tokens hold only digits and points;
        // the points and the tokens' starts alternate, a start first, so that each token has
        // exactly one point, and it is not its first byte; a digit follows each point; and no
        // nine digits stand in a row, so that each side of a point has one to eight.
        const std::uint64_t realBytes = below(end) & ~below(arrowEnd);
        std::uint64_t realStarts = starts & realBytes;
        std::uint64_t realEnds = ends & (~below(arrowEnd) << 1);
        std::uint64_t points = classes.point & realBytes;
        const std::uint64_t d1 = classes.digit & realBytes;
        const std::uint64_t d2 = d1 & (d1 >> 1);
        const std::uint64_t d4 = d2 & (d2 >> 2);
        const std::uint64_t d8 = d4 & (d4 >> 4);  // bit i: digits at i to i + 7
        shaped &= (inToken & realBytes & ~(classes.digit | classes.point)) == 0;
        shaped &= Bytes::extract(points, points | realStarts) == 0b101010;
        shaped &= ((points << 1) & space) == 0;
        shaped &= (d8 & (d1 >> 8)) == 0;
        // Each real's start, point and end, in order. The tokens are there, as counted; the
        // points may not be, in a record the tests above reject, and the bit added on top keeps
        // the search defined.
        auto nextReal = [&] {
            const window::RealPlace real{lowestBit(realStarts),
                                         lowestBit(points | (std::uint64_t{1} << 63)),
                                         lowestBit(realEnds)};
            realStarts &= realStarts - 1;
            points &= points - 1;
            realEnds &= realEnds - 1;
            return real;
        };
        if constexpr (convertsLossPair) {
            // The pair takes fifteen digits at most (window_real_pair.h): no point may have
            // eight digits on both sides.
            shaped &= (points & (d8 << 8) & (d8 >> 1)) == 0;
            const window::RealPlace first = nextReal();
            const window::RealPlace second = nextReal();
#if WINDOW_WIDE_BYTE_SETS
            shaped &= window::convertRealPair(p, first, second, &record.firstLoss);
#endif
        } else {
            for (int r = 0; r < realCount; ++r) {
                const window::RealPlace real = nextReal();
                if (fields::hasReal(used, r)) {
                    convertReal(r, real.start, real.point, real.end);
                }
            }
        }
        if (!shaped) {
            return nullptr;
        }
        return p + end;
    } else {
        for (int k = 0; k < integerCount; ++k) {
            nextToken();
            convertInteger(k);
        }
        nextToken();
        const std::uint64_t integerBytes = below(start);
        const std::uint64_t integerDigits = classes.digit & integerBytes;
        shaped &= (integerDigits & (integerDigits >> 1) & (integerDigits >> 2) &
                   (integerDigits >> 3) & (integerDigits >> 4)) == 0;

        shaped &= (end - start == 2) & (p[start] == '=') & (p[start + 1] == '>');
        const std::uint64_t afterArrow = ~below(end);

        // The points after the arrow, taken one for each real. The bit added on top keeps the
        // search defined where none is left; the lengths then come out wrong and reject the
        // record.
        std::uint64_t points = classes.point & afterArrow;
        for (int r = 0; r < realCount; ++r) {
            nextToken();
            const int point = lowestBit(points | (std::uint64_t{1} << 63));
            points &= points - 1;
            const int whole = point - start;
            const int fraction = end - point - 1;
            realLengths |= static_cast<unsigned>(whole - 1) | static_cast<unsigned>(fraction - 1);
            if (fields::hasReal(used, r)) {
                convertReal(r, start, point, end);
            }
        }
        const std::uint64_t realBytes = afterArrow & below(end);

        // The integers' tokens hold only digits, the reals' only digits and their one point
        // each.
        shaped &= (inToken & integerBytes & ~classes.digit) == 0;
        shaped &= (inToken & realBytes & ~(classes.digit | classes.point)) == 0;
        shaped &= (points & realBytes) == 0;
        if (!shaped || realLengths >= 8) {
            return nullptr;
        }
        return p + end;
    }
}

// Where a run of window scans may go in the reader's buffer, as addresses.
struct WindowRunLimits {
    std::uintptr_t stop;     // a record that begins here or beyond is not read
    std::uintptr_t lastEnd;  // a record must end here or before: its numbers wholly buffered
};

// How a run of window scans ended.
struct WindowRun {
    int count;    // the records taken
    bool missed;  // whether it stopped at a record that the window does not take
};

// Scans records one after the other, the first starting at `p`, for as long as the window takes
// them and they lie within `limits`, at most `capacity` of them; each is followed by the white
// space after it. The records in `out` must hold 0 in the fields outside `used` beforehand: they
// are not written (the reader's records read ahead are always read with the same set). Called once
// for many records, the loop keeps the window's constants and the reader's state in registers,
// where a call for each record would set them up again each time. A record beyond the limits counts
// as missed: the careful scan, which fetches more text, reads it.
template <typename Bytes, FieldSet fixedUsed>
[[gnu::always_inline]] inline WindowRun scanRecordWindowRunWith(const char* p,
                                                                WindowRunLimits limits,
                                                                FieldSet used, ScannedRecord* out,
                                                                int capacity) {
    WindowRun run{0, false};
    for (;;) {
        const char* const after = scanRecordWindowWith<Bytes, fixedUsed>(p, out->record, used);
        if (after == nullptr || reinterpret_cast<std::uintptr_t>(after) > limits.lastEnd) {
            run.missed = true;
            return run;
        }
        out->start = p;
        out->end = after;
        ++out;
        ++run.count;
        // The white space between records is most often the one line feed: one byte at a time,
        // the loop is predicted right. It stops at the NUL after the buffered text.
        p = after;
        while (isSpace(*p)) {
            ++p;
        }
        if (run.count == capacity || reinterpret_cast<std::uintptr_t>(p) >= limits.stop) {
            return run;
        }
    }
}

// The run of window scans as the reader calls it, for one byte set, and built for the field set
// where the programs' own sets are concerned.
using RecordWindowRunScan = WindowRun (*)(const char* p, WindowRunLimits limits, FieldSet used,
                                          ScannedRecord* out, int capacity);

// The run for the byte set of `set`, and for the field set `used`.
RecordWindowRunScan recordWindowRun(InstructionSet set, FieldSet used);

}  // namespace scan
