// Conversion of a real token of the plain decimal form in straight-line AVX2 code, for the token
// scan (record_tokens.h).
#pragma once

#include <cstdint>
#include <cstring>

#include "scan_digits.h"
#include "scan_real.h"
#include "token_bytes.h"
#include "vector_digits.h"

#if WINDOW_WIDE_BYTE_SETS

namespace scan {
namespace tokens {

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
}  // namespace scan

#endif
