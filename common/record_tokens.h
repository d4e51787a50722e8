// Scan of a record whose eleven tokens lie within 128 bytes, for the records the window scan does
// not take: white space of any run and mix between the fields, or none where the next number
// cannot continue the previous one, signs and leading zeros in the integers, long reals with
// exponents.
//
// The careful scan finds each field where the previous one ended, so that every record is a chain
// of data-dependent branches, one field after the other. Here the 128 bytes are classified at
// once into bit masks, and the starts and ends of all eleven tokens come from the masks; the
// integers are converted without a branch on their length, and the reals are scanned from their
// starts, independently of each other.
//
// Token boundaries are those at which the careful scan starts a new field: runs of white space;
// before a "=", where a number ends and the arrow begins; after the ">" of an arrow; and before a
// sign that follows a digit or a point, where no number can go on. The scan gives exactly the
// record that the careful scan gives, or gives up and leaves it to that scan: unless each integer
// token is an optional sign and one to eight digits, the eighth token is "=>", every real the
// careful scan reads ends where its token ends, and the eleventh token ends inside the 128 bytes.
// A token that the careful scan would read differently (a point or an exponent in an integer, a
// "nan" glued to a sign) never passes those tests.
#pragma once

#include <cstdint>
#include <cstring>

#include "comparison_record.h"
#include "plain_real.h"
#include "scan_digits.h"
#include "scan_real.h"
#include "token_bytes.h"
#include "window_byte_classes.h"

namespace scan {

// The bytes that the scan classifies, from the record's start. The reader calls it only where
// that much text, and the longest number after it, stands in its buffer, so that every number
// the scan reads is whole and every byte it reads is buffered text.
inline constexpr long recordTokenSpan = 128;

// Reads the record at `p` and returns the end of its last real, or nullptr where it gives up.
// Converts the reals in `used` only; the integers are all converted, as that costs less than the
// tests of which are used.
using RecordTokenScan = const char* (*)(const char* p, FieldSet used, ComparisonRecord& record);

// The scan for this processor, or nullptr where it lacks the instructions the scan needs.
RecordTokenScan recordTokenScanForProcessor();

#if WINDOW_WIDE_BYTE_SETS

namespace tokens {

// 128 bits, one for each byte: bit i of `low` for byte i, bit i of `high` for byte 64 + i.
struct Bits {
    std::uint64_t low;
    std::uint64_t high;
};

inline Bits operator&(Bits a, Bits b) {
    return {a.low & b.low, a.high & b.high};
}
inline Bits operator|(Bits a, Bits b) {
    return {a.low | b.low, a.high | b.high};
}
inline Bits operator~(Bits a) {
    return {~a.low, ~a.high};
}
inline bool none(Bits a) {
    return (a.low | a.high) == 0;
}

// Each bit moved to the next byte: the bit of the byte before. The byte before the record is
// taken for white space, as the record starts after it.
inline Bits fromByteBefore(Bits a) {
    return {a.low << 1, a.high << 1 | a.low >> 63};
}

// The bits of the bytes before byte n, 0 <= n < 128.
inline Bits before(int n) {
    const std::uint64_t ones = ~std::uint64_t{0};
    return n < 64 ? Bits{~(ones << n), 0} : Bits{ones, ~(ones << (n - 64))};
}

template <__m256i (*test)(__m256i)>
WINDOW_AVX2_TARGET inline Bits each(const char* p) {
    return {eachOf64<test>(p), eachOf64<test>(p + 64)};
}

// Where the tokens of the 128 bytes start, and where they end: the white space or the boundary
// character after each. The k-th end belongs to the k-th start.
struct Tokens {
    Bits starts;
    Bits ends;
    Bits sign;   // '+' or '-'
    Bits digit;  // '0' to '9'
    Bits word;   // not white space
};

[[gnu::always_inline]] WINDOW_AVX2_TARGET inline Tokens findTokens(const char* p) {
    const Bits space = each<spaceBytes>(p);
    const Bits digit = each<digitBytes>(p);
    const Bits equals = each<equalsBytes>(p);
    const Bits sign = each<signBytes>(p);
    const Bits word = ~space;
    const Bits afterWord = fromByteBefore(word);
    const Bits afterArrow = fromByteBefore(fromByteBefore(equals) & each<greaterBytes>(p));
    const Bits signAfterNumber = sign & fromByteBefore(digit | each<pointBytes>(p));
    const Bits boundary = (equals | afterArrow | signAfterNumber) & word;
    return {word & (~afterWord | boundary), afterWord & (space | boundary), sign, digit, word};
}

WINDOW_AVX2_TARGET inline int bitCount(Bits a) {
    return static_cast<int>(_mm_popcnt_u64(a.low) + _mm_popcnt_u64(a.high));
}

// The byte of the k-th set bit, 0 <= k < 64, where `lowCount` bits are set in the low half and
// there are more than k in all. Both halves are looked at, and the right one taken without a
// branch (a bit deposited nowhere counts 64 zeros).
WINDOW_AVX2_TARGET inline int selectBit(Bits a, int lowCount, int k) {
    const auto inLow = static_cast<int>(_tzcnt_u64(_pdep_u64(std::uint64_t{1} << k, a.low)));
    const auto inHigh =
        static_cast<int>(_tzcnt_u64(_pdep_u64(std::uint64_t{1} << ((k - lowCount) & 63), a.high)));
    return k < lowCount ? inLow : 64 + inHigh;
}

// The value of the token at `p`, n bytes long, an optional sign and n - 1 or n digits, up to
// eight. The eight bytes from the first digit are loaded whole, those past the token shifted out.
inline std::int32_t smallInteger(const char* p, int n) {
    const int hasSign = (p[0] == '+') | (p[0] == '-');
    const auto negative = static_cast<std::int32_t>(p[0] == '-');
    const auto magnitude = static_cast<std::int32_t>(
        digits::leadingDigitsValue(digits::loadEight(p + hasSign), n - hasSign));
    return (magnitude ^ -negative) + negative;
}

}  // namespace tokens

#endif

}  // namespace scan
