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
#include "scan_digits.h"
#include "scan_real.h"
#include "vector_digits.h"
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
WINDOW_AVX2_TARGET inline std::uint64_t eachOf64(const char* p) {
    const auto first = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(test(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)))));
    const auto second = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(test(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)))));
    return std::uint64_t{second} << 32 | first;
}

template <__m256i (*test)(__m256i)>
WINDOW_AVX2_TARGET inline Bits each(const char* p) {
    return {eachOf64<test>(p), eachOf64<test>(p + 64)};
}

// The window scan's AVX2 tests of white space and digits.
WINDOW_AVX2_TARGET inline __m256i spaceBytes(__m256i b) {
    return window::Avx2Bytes::isSpace(b);
}
WINDOW_AVX2_TARGET inline __m256i digitBytes(__m256i b) {
    return window::Avx2Bytes::inRange(b, '0', '9');
}
WINDOW_AVX2_TARGET inline __m256i equalsBytes(__m256i b) {
    return _mm256_cmpeq_epi8(b, _mm256_set1_epi8('='));
}
WINDOW_AVX2_TARGET inline __m256i greaterBytes(__m256i b) {
    return _mm256_cmpeq_epi8(b, _mm256_set1_epi8('>'));
}
WINDOW_AVX2_TARGET inline __m256i signBytes(__m256i b) {
    return _mm256_or_si256(_mm256_cmpeq_epi8(b, _mm256_set1_epi8('+')),
                           _mm256_cmpeq_epi8(b, _mm256_set1_epi8('-')));
}
WINDOW_AVX2_TARGET inline __m256i pointBytes(__m256i b) {
    return _mm256_cmpeq_epi8(b, _mm256_set1_epi8('.'));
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

WINDOW_AVX2_TARGET inline std::uint32_t maskOf(__m256i m) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(m));
}

// The longest real token that plainReal() reads: one 32-byte load.
inline constexpr int plainRealLength = 32;

// Reads the real token at `token`, `length` bytes, where it has the plain decimal form: an
// optional sign, digits with at most one point among them, and an optional exponent letter with
// an optional sign and one to four digits. Returns false, for the careful scan to decide, on any
// other text (words, hexadecimal, an exponent without digits, more than plainRealLength bytes)
// and where the product of doubles cannot be sure of the nearest float.
//
// A real of 17 to 25 digits costs the careful scan a branch on each run's length and on each
// form, and those lengths vary from one real to the next. Here nothing depends on them but
// arithmetic: the form is checked from bit masks of the token's bytes; the point, the exponent
// letter and the first significant digit are found by counting zeros; the 32 bytes from that
// digit are loaded twice, the second a byte further on, and blended so that the point drops out;
// and the first 19 digits are converted at fixed places, those past the significant ones zeroed.
// That makes the mantissa the careful scan would take, padded with zeros to 19 digits, and the
// power of ten lowered to match: the same value, and the same product of doubles decides, with the
// same margin.
//
// Without `convert`, only the form is checked and the value reads 0.
template <bool convert>
WINDOW_AVX2_TARGET inline bool plainReal(const char* token, int length, float& out) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(token));
    // The bits of the token's bytes; none where it is too long, so that the form fails.
    length = length <= plainRealLength ? length : 0;
    const auto inToken = static_cast<std::uint32_t>(_bzhi_u64(~0ull, length));
    const std::uint32_t digit = maskOf(digitBytes(bytes)) & inToken;
    const std::uint32_t minus = maskOf(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('-'))) & inToken;
    const std::uint32_t sign = maskOf(signBytes(bytes)) & inToken;
    const std::uint32_t point = maskOf(pointBytes(bytes)) & inToken;
    const std::uint32_t letter =
        maskOf(_mm256_cmpeq_epi8(_mm256_or_si256(bytes, _mm256_set1_epi8(0x20)),
                                 _mm256_set1_epi8('e'))) &
        inToken;

    // The exponent letter, or the token's end where there is none: the digits before it are the
    // mantissa's, those after it the exponent's.
    const auto hasLetter = static_cast<int>(letter != 0);
    const int mantissaEnd = static_cast<int>(_tzcnt_u64(std::uint64_t{letter} | 1ull << length));
    const auto mantissaBits = static_cast<std::uint32_t>(_bzhi_u64(inToken, mantissaEnd));
    const std::uint32_t exponentBits = inToken & ~mantissaBits & ~letter;
    const auto exponentDigits = static_cast<int>(_mm_popcnt_u32(digit & exponentBits));
    const auto afterLetter = [&](std::uint32_t bits) {
        return static_cast<int>((std::uint64_t{bits} >> (mantissaEnd + 1) & 1) & hasLetter);
    };

    // The tests are joined without short cuts, so that none is a branch of its own.
    bool plain = (inToken != 0) & ((digit | sign | point | letter) == inToken);
    plain &= ((letter & (letter - 1)) == 0) & ((point & (point - 1)) == 0);
    plain &= ((point & ~mantissaBits) == 0) & ((digit & mantissaBits) != 0);
    // Signs only first and right after the letter.
    plain &= (sign & ~1u & ~(letter << 1)) == 0;
    // No letter, or one to four exponent digits after it.
    plain &= static_cast<unsigned>(exponentDigits - hasLetter) < 4;
    if (!convert) {
        out = 0.0f;
        return plain;
    }

    // Leading zeros, before the point or after it, carry no value.
    const std::uint32_t zero = maskOf(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('0')));
    const std::uint32_t significantBits =
        mantissaBits & ~static_cast<std::uint32_t>(_blsmsk_u64(digit & ~zero & mantissaBits));
    const auto first = static_cast<int>(
        _tzcnt_u64(std::uint64_t{digit & ~zero & mantissaBits} | 1ull << mantissaEnd));
    const auto significant = static_cast<int>(_mm_popcnt_u32(significantBits & digit)) +
                             static_cast<int>((digit & ~zero & mantissaBits) != 0);
    const int pointAt = static_cast<int>(_tzcnt_u64(std::uint64_t{point} | 1ull << mantissaEnd));
    const int fractionDigits = (mantissaEnd - pointAt - 1) & -static_cast<int>(point != 0);

    // The digits from the first significant one, the point dropped: bytes before it from the
    // first load, bytes after it from the second.
    const char* const from = token + first;
    const int pointInRun = pointAt > first ? pointAt - first : 127;
    const __m256i place =
        _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                         21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    const __m256i run = _mm256_blendv_epi8(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 1)),
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)),
        _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(pointInRun)), place));
    const int kept =
        significant < static_cast<int>(detail::keptDigits) ? significant : detail::keptDigits;
    const __m256i keptPlaces = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(kept)), place);
    const __m256i values =
        _mm256_and_si256(_mm256_sub_epi8(run, _mm256_set1_epi8('0')), keptPlaces);
    const __m256i eights = window::mergeEightDigitGroups(values);
    const __m128i low = _mm256_castsi256_si128(eights);
    const auto firstEight = static_cast<std::uint32_t>(_mm_cvtsi128_si32(low));
    const auto secondEight = static_cast<std::uint32_t>(_mm_extract_epi32(low, 1));
    // Digits 17 to 19 at the top of eight places, five zeros after them.
    const auto lastThree =
        static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm256_extracti128_si256(eights, 1))) / 100000;
    // Both terms are exact doubles (the first is below 2^53 times a power of two), so their sum
    // is the 19-digit mantissa rounded once, as its conversion would round it.
    const double mantissa = static_cast<double>(firstEight) * 1e11 +
                            static_cast<double>(std::uint64_t{secondEight} * 1000 + lastThree);

    const int exponentBegin = mantissaEnd + 1 + afterLetter(sign);
    // Kept to four digits where the form fails, so that the arithmetic stays in range.
    const int exponentCount = exponentDigits < 4 ? exponentDigits : 4;
    const auto written = static_cast<int>(
        digits::leadingDigitsValue(digits::loadEight(token + exponentBegin), exponentCount));
    const int negativeExponent = afterLetter(minus);
    const int scale = (written ^ -negativeExponent) + negativeExponent - fractionDigits +
                      significant - static_cast<int>(detail::keptDigits);
    const int power = scale - detail::lowestPowerOfTen;
    const bool inRange =
        static_cast<unsigned>(power) <= detail::highestPowerOfTen - detail::lowestPowerOfTen;
    const double d = mantissa * detail::nearestPowersOfTen[power & -static_cast<int>(inRange)];
    // A zero keeps only its sign; the sign is set on the bits, as a choice of values would be a
    // branch on the sign of every real.
    const bool isZero = significant == 0;
    const float magnitude = static_cast<float>(d);
    std::uint32_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    bits = (bits & (static_cast<std::uint32_t>(isZero) - 1)) | (minus & 1) << 31;
    std::memcpy(&out, &bits, sizeof bits);
    return plain & (isZero | (inRange & detail::roundsToNearestFloat(d)));
}

}  // namespace tokens

#endif

}  // namespace scan
