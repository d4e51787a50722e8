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

// The longest real token that plainReal() reads: two 32-byte loads.
inline constexpr int plainRealLength = 64;

namespace detail {

WINDOW_AVX2_TARGET inline __m256i letterBytes(__m256i b) {
    return _mm256_cmpeq_epi8(_mm256_or_si256(b, _mm256_set1_epi8(0x20)), _mm256_set1_epi8('e'));
}
WINDOW_AVX2_TARGET inline __m256i nonZeroDigitBytes(__m256i b) {
    return window::Avx2Bytes::inRange(b, '1', '9');
}

// The bits of the first `width` bytes (32 or 64) for which `test` holds, from their two halves.
template <int width, __m256i (*test)(__m256i)>
WINDOW_AVX2_TARGET inline std::uint64_t bitsOf(__m256i low, __m256i high) {
    const std::uint64_t first = maskOf(test(low));
    return width == 32 ? first : first | std::uint64_t{maskOf(test(high))} << 32;
}

// What the form check of a real token finds for its conversion. The value is that of the
// significant digits read as a fraction, 0.ddd..., times 10^decimalExponent.
struct PlainRealForm {
    bool plain;           // the token has the plain form
    const char* first;    // its first significant digit
    int pointInRun;       // the point's place from `first`, 127 if none comes after `first`
    int significant;      // the digits from `first` on, the point not counted
    int decimalExponent;  // the power of ten of the fraction's 0.
    bool negative;
};

// The form check for tokens of up to `width` bytes (32 or 64).
template <int width>
WINDOW_AVX2_TARGET inline PlainRealForm plainRealFormOf(const char* token, int length) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(token));
    const __m256i high =
        width == 32 ? low : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(token + 32));
    // The bits of the token's bytes; none where it is too long, so that the form fails.
    length = length <= width ? length : 0;
    const std::uint64_t inToken = _bzhi_u64(~0ull, static_cast<unsigned>(length));
    const std::uint64_t digit = bitsOf<width, digitBytes>(low, high) & inToken;
    const std::uint64_t sign = bitsOf<width, signBytes>(low, high) & inToken;
    const std::uint64_t point = bitsOf<width, pointBytes>(low, high) & inToken;
    const std::uint64_t letter = bitsOf<width, letterBytes>(low, high) & inToken;

    // The exponent letter, or the token's end where there is none: the digits before it are the
    // mantissa's, those after it the exponent's. The lowest bit past the token stands for its
    // end, and none for the end of a token of 64 bytes, where counting zeros gives 64 as well.
    const auto mantissaEnd = static_cast<int>(_tzcnt_u64(letter | ~inToken));
    const std::uint64_t mantissaBits = _bzhi_u64(inToken, static_cast<unsigned>(mantissaEnd));
    const auto exponentDigits = static_cast<int>(_mm_popcnt_u64(digit & ~mantissaBits));
    const auto signAfterLetter = static_cast<int>((sign & letter << 1) != 0);

    // The tests are joined without short cuts, so that none is a branch of its own.
    const std::uint64_t mantissaDigits = digit & mantissaBits;
    // Digits, points, letters, and signs only first and right after the letter. A token too
    // long for `width` has no bits, and fails for want of a digit before the letter.
    bool plain = (digit | point | letter | (sign & (1 | letter << 1))) == inToken;
    plain &= mantissaDigits != 0;
    // One letter at most, one point at most, and not after the letter.
    plain &= ((letter & (letter - 1)) | (point & (point - 1)) | (point & ~mantissaBits)) == 0;
    // Up to four exponent digits. None after the letter and its sign reads as no exponent, as
    // the careful scan reads "1e" and "1e+": the letter and the sign are taken, and the value is 1.
    plain &= exponentDigits <= 4;

    // Leading zeros, before the point or after it, carry no value.
    const std::uint64_t leading = bitsOf<width, nonZeroDigitBytes>(low, high) & mantissaBits;
    const auto first = static_cast<int>(_tzcnt_u64(leading | ~mantissaBits));
    const auto significant =
        static_cast<int>(_mm_popcnt_u64(mantissaDigits & (0 - _blsi_u64(leading))));
    const auto pointAt = static_cast<int>(_tzcnt_u64(point | ~mantissaBits));
    const int fractionDigits = (mantissaEnd - pointAt - 1) & -static_cast<int>(point != 0);

    const int exponentBegin = mantissaEnd + 1 + signAfterLetter;
    // Kept to four digits where the form fails, so that the arithmetic stays in range.
    const int exponentCount = exponentDigits < 4 ? exponentDigits : 4;
    const auto written =
        static_cast<int>(digits::leadingFourDigitsValue(token + exponentBegin, exponentCount));
    const int negativeExponent = signAfterLetter & static_cast<int>(token[mantissaEnd + 1] == '-');
    return {plain,
            token + first,
            pointAt > first ? pointAt - first : 127,
            significant,
            (written ^ -negativeExponent) + negativeExponent - fractionDigits + significant,
            token[0] == '-'};
}

// The form check of a token of any length, with the branch on it that plainReal() takes.
WINDOW_AVX2_TARGET inline PlainRealForm plainRealForm(const char* token, int length) {
    return length <= 32 ? plainRealFormOf<32>(token, length) : plainRealFormOf<64>(token, length);
}

// Sets the float's sign, and clears all but the sign where the value is zero: on the bits, as a
// choice of values would be a branch on the sign of every real.
inline float withSign(float magnitude, bool negative, bool isZero) {
    std::uint32_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    bits = (bits & (static_cast<std::uint32_t>(isZero) - 1)) | static_cast<std::uint32_t>(negative)
                                                                   << 31;
    float out;
    std::memcpy(&out, &bits, sizeof out);
    return out;
}

// The conversion of a real of the plain form on its own. Only the first 19 digits from the first
// significant one are converted: those after them lower the value by less than 10^-18 of it,
// which the margin of the product's test allows for.
WINDOW_AVX2_TARGET inline bool plainRealValue(const PlainRealForm& form, float& out) {
    // The digits from the first significant one, the point dropped: bytes before it from the
    // first load, bytes after it from the second. Twenty bytes from that digit hold the 19, so
    // the loads need no more than the reader's room behind the token, wherever the digit lies.
    const char* const from = form.first;
    const __m256i place =
        _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                         21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    const __m256i run = _mm256_blendv_epi8(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 1)),
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)),
        _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(form.pointInRun)), place));
    const int significant = form.significant;
    const int kept = significant < static_cast<int>(scan::detail::keptDigits)
                         ? significant
                         : scan::detail::keptDigits;
    const __m256i keptPlaces = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(kept)), place);
    const __m256i values =
        _mm256_and_si256(_mm256_sub_epi8(run, _mm256_set1_epi8('0')), keptPlaces);
    const __m256i eights = window::mergeEightDigitGroups(values);
    const __m128i lowEights = _mm256_castsi256_si128(eights);
    const auto firstEight = static_cast<std::uint32_t>(_mm_cvtsi128_si32(lowEights));
    const auto secondEight = static_cast<std::uint32_t>(_mm_extract_epi32(lowEights, 1));
    // Digits 17 to 19 at the top of eight places, five zeros after them.
    const auto lastThree =
        static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm256_extracti128_si256(eights, 1))) / 100000;
    // Both terms are exact doubles (the first is below 2^53 times a power of two), so their sum
    // is the 19-digit mantissa rounded once, as its conversion would round it.
    const double mantissa = static_cast<double>(firstEight) * 1e11 +
                            static_cast<double>(std::uint64_t{secondEight} * 1000 + lastThree);

    // An exponent beyond the table takes the power at the end it passes: the mantissa, at least
    // 10^18 as its first digit is significant, then puts d below 10^-45 or above 10^56, and the
    // value lies beyond those too (below 10^-46, or at least 10^57). Where d lies far enough
    // beyond float's range, its rounding gives the zero or the infinity the value rounds to.
    const int power = form.decimalExponent - static_cast<int>(scan::detail::keptDigits) -
                      scan::detail::lowestPowerOfTen;
    constexpr int last = scan::detail::highestPowerOfTen - scan::detail::lowestPowerOfTen;
    const int belowLast = power < last ? power : last;
    const double d = mantissa * scan::detail::nearestPowersOfTen[belowLast & ~(belowLast >> 31)];
    const bool isZero = significant == 0;
    out = withSign(static_cast<float>(d), form.negative, isZero);
    const bool beyondRange =
        (d < scan::detail::belowLeastFloat) | (d > scan::detail::aboveLargestFloat);
    return form.plain & (isZero | beyondRange | scan::detail::roundsToNearestFloat(d));
}

// plainReal() for tokens of up to `width` bytes.
template <int width, bool convert>
WINDOW_AVX2_TARGET inline bool plainRealOf(const char* token, int length, float& out) {
    const PlainRealForm form = plainRealFormOf<width>(token, length);
    if (!convert) {
        out = 0.0f;
        return form.plain;
    }
    return plainRealValue(form, out);
}

}  // namespace detail

// Reads the real token at `token`, `length` bytes, where it has the plain decimal form: an
// optional sign, digits with at most one point among them, and an optional exponent letter with
// an optional sign and up to four digits (none reads as no exponent: "1e+" is 1). Returns false,
// for the careful scan to decide, on any other text (words, hexadecimal, five exponent digits or
// more, more than plainRealLength bytes) and where the product of doubles cannot be sure of the
// nearest float: near a midpoint, and in or near float's subnormal range and its overflow edge.
// The reader keeps room behind every token for the loads, which go past its end.
//
// A real of 17 to 25 digits costs the careful scan a branch on each run's length and on each
// form, and those lengths vary from one real to the next. Here nothing depends on them but
// arithmetic: the form is checked from bit masks of the token's bytes; the point, the exponent
// letter and the first significant digit are found by counting zeros; the 32 bytes from that
// digit are loaded twice, the second a byte further on, and blended so that the point drops out;
// and the first 19 digits are converted at fixed places, those past the significant ones zeroed.
// That makes the mantissa the careful scan would take, padded with zeros to 19 digits, and the
// power of ten lowered to match: the same value, and the same product of doubles decides, with the
// same margin. Digits past the 19 converted ones, up to the token's 64 bytes, are only checked
// for their form.
//
// Without `convert`, only the form is checked and the value reads 0.
template <bool convert>
WINDOW_AVX2_TARGET inline bool plainReal(const char* token, int length, float& out) {
    // Nearly all tokens fit the first 32 bytes. The few longer ones take a branch to the same
    // tests on 64, rather than every token paying for the second half's tests: that measured
    // slower than the branch, which the longer ones mispredict.
    if (length <= 32) {
        return detail::plainRealOf<32, convert>(token, length, out);
    }
    return detail::plainRealOf<64, convert>(token, length, out);
}

}  // namespace tokens
}  // namespace scan

#endif
