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

#include "comparison_record.h"
#include "scan_chars.h"
#include "scan_digits.h"
#include "scan_real.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if !defined(__BYTE_ORDER__) || \
    (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__ && __BYTE_ORDER__ != __ORDER_BIG_ENDIAN__)
#error "the window scan needs to know the byte order of the target"
#endif

namespace scan {

// How far the scan reads beyond its window's start, and before it.
inline constexpr long recordWindowOverread = 64;
inline constexpr long recordWindowUnderread = 8;

namespace window {

// Bit i of each mask describes byte i of the window.
struct ByteClasses {
    std::uint64_t space;  // one of the six white-space characters
    std::uint64_t digit;  // '0' to '9'
    std::uint64_t point;  // '.'
};

// The bits of the bytes that pass `test`, one byte at a time, for targets without the vector unit.
template <typename Test>
inline std::uint64_t eachByteWhere(const char* p, Test test) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 64; ++i) {
        bits |= test(p[i]) ? std::uint64_t{1} << i : 0;
    }
    return bits;
}

inline ByteClasses classifyEachByte(const char* p) {
    return {eachByteWhere(p, isSpace), eachByteWhere(p, isDigit),
            eachByteWhere(p, [](char c) { return c == '.'; })};
}

#if defined(__SSE2__)

// Sets the bytes of x that lie between low and high (unsigned), as "min(x - low, high - low) ==
// x - low".
inline __m128i inRange(__m128i x, char low, char high) {
    const __m128i offset = _mm_sub_epi8(x, _mm_set1_epi8(low));
    return _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(static_cast<char>(high - low))),
                          offset);
}

// The bits of the bytes that `test` sets, sixteen bytes at a time.
template <typename Test>
inline std::uint64_t bytesWhere(const char* p, Test test) {
    std::uint64_t bits = 0;
    for (int part = 0; part < 4; ++part) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
        bits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(test(bytes))))
                << (16 * part);
    }
    return bits;
}

inline std::uint64_t spaceBits(const char* p) {
    return bytesWhere(p, [](__m128i bytes) {
        return _mm_or_si128(inRange(bytes, '\t', '\r'), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')));
    });
}
inline std::uint64_t digitBits(const char* p) {
    return bytesWhere(p, [](__m128i bytes) { return inRange(bytes, '0', '9'); });
}
inline std::uint64_t pointBits(const char* p) {
    return bytesWhere(p, [](__m128i bytes) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8('.')); });
}

#else

inline std::uint64_t spaceBits(const char* p) {
    return eachByteWhere(p, isSpace);
}
inline std::uint64_t digitBits(const char* p) {
    return eachByteWhere(p, isDigit);
}
inline std::uint64_t pointBits(const char* p) {
    return eachByteWhere(p, [](char c) { return c == '.'; });
}

#endif

inline ByteClasses classify(const char* p) {
    return {spaceBits(p), digitBits(p), pointBits(p)};
}

// The bits below bit n, 0 <= n < 64.
inline std::uint64_t below(int n) {
    return (std::uint64_t{1} << n) - 1;
}

inline int lowestBit(std::uint64_t mask) {
    return __builtin_ctzll(mask);
}

// Counted in place: the x86-64 baseline has no instruction for it, and the compiler's builtin
// becomes a library call there.
inline int bitCount(std::uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555;
    x = (x & 0x3333333333333333) + ((x >> 2) & 0x3333333333333333);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0F;
    return static_cast<int>((x * 0x0101010101010101) >> 56);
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
// eight bytes before `p` must be readable. The fields outside `used` are checked like the others
// but not converted: they are set to 0.
[[gnu::always_inline]] inline const char* scanRecordWindow(const char* p, ComparisonRecord& record,
                                                           FieldSet used) {
    using namespace window;
    // The white space alone first: a record spread wider than the window, the common case of
    // the other layouts, is told by it, as fewer tokens than a record's end inside the window.
    const std::uint64_t space = spaceBits(p);
    const std::uint64_t inToken = ~space;
    std::uint64_t starts = inToken & ~(inToken << 1);
    std::uint64_t ends = space & (inToken << 1);
    if (bitCount(ends) < tokenCount) {
        return nullptr;
    }
    const ByteClasses classes{space, digitBits(p), pointBits(p)};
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
    unsigned integerLengths = 0;
    unsigned realLengths = 0;

    for (int k = 0; k < integerCount; ++k) {
        nextToken();
        integerLengths |= static_cast<unsigned>(end - start - 1);
        record.*integerFields[k] =
            fields::hasInteger(used, k)
                ? static_cast<std::int32_t>(fourDigitsBefore(p + end, end - start))
                : 0;
    }
    const std::uint64_t integerBytes = below(end);

    nextToken();
    shaped &= (end - start == 2) & (p[start] == '=') & (p[start + 1] == '>');
    const std::uint64_t afterArrow = ~below(end);

    // The points after the arrow, taken one for each real. The bit added on top keeps the search
    // defined where none is left; the lengths then come out wrong and reject the record.
    std::uint64_t points = classes.point & afterArrow;
    for (int r = 0; r < realCount; ++r) {
        nextToken();
        const int point = lowestBit(points | (std::uint64_t{1} << 63));
        points &= points - 1;
        const int whole = point - start;
        const int fraction = end - point - 1;
        realLengths |= static_cast<unsigned>(whole - 1) | static_cast<unsigned>(fraction - 1);
        if (!fields::hasReal(used, r)) {
            record.*realFields[r] = 0.0f;
            continue;
        }
        const std::uint64_t mantissa =
            eightDigitsBefore(p + point, whole) * integerPowersOfTen[fraction & 15] +
            eightDigitsBefore(p + end, fraction);
        // At most sixteen digits: the mantissa may exceed 2^53, and then its conversion to double
        // would round.
        shaped &= mantissa <= (std::uint64_t{1} << 53);
        shaped &= detail::nearestFloat(mantissa, detail::reciprocalPowersOfTen[fraction & 15],
                                       record.*realFields[r]);
    }
    const std::uint64_t realBytes = afterArrow & below(end);

    // The integers' tokens hold only digits, the reals' only digits and their one point each.
    shaped &= (inToken & integerBytes & ~classes.digit) == 0;
    shaped &= (inToken & realBytes & ~(classes.digit | classes.point)) == 0;
    shaped &= (points & realBytes) == 0;
    if (!shaped || integerLengths >= 4 || realLengths >= 8) {
        return nullptr;
    }
    return p + end;
}

}  // namespace scan
