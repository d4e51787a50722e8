// Scan of one "%f" conversion into a single-precision real, as this C library's formatted scan
// does it.
//
// The formatted scan does not simply hand the text to strtof. It first collects the longest text
// that could still grow into a number, character by character with one character of look-ahead,
// and only then converts what it collected. The two steps can disagree, and the disagreements are
// visible in the files we read:
//
//  - "1e", "1e+" and "1.5e-" are collected whole (an exponent letter after a digit, then a sign
//    right after the letter), but convert as 1 and 1.5: the exponent without digits is dropped,
//    and the text stays consumed. The next field starts after the sign.
//  - "0x." is collected whole and converts as 0; "0x" alone converts nothing and fails.
//  - "nan" is taken without the "(chars)" that strtof would also take: the scan ends at the
//    parenthesis. "inf" may go on to "infinity", but once "infi" is read, the rest must follow.
//  - Hexadecimal mantissas do not count their "0x" as a digit, so "0x.p1" stops before the "p".
//
// scanReal() reproduces the collecting step exactly. For the conversion it has a fast path for
// decimal numbers of moderate exponent, which covers nearly every number the experiments write,
// and hands all else to the conversions below, which is exact by construction (it ends in strtof
// itself).
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

#include "scan_chars.h"
#include "scan_digits.h"
#include "scan_hexadecimal.h"
#include "scan_status.h"

namespace scan {

struct RealScan {
    const char* end;  // first character after the consumed text, or where the scan stopped
    ScanStatus status;
    float value;
};

// Converts the collected text [begin, end), at most bufferedNumberLength characters, exactly as
// strtof converts it.
float convertWithStrtof(const char* begin, const char* end);
// strtof of a NUL-terminated text as it reads in the C locale, whatever the process's: the Python
// module runs in its caller's, whose decimal point may be a comma ("0x1.8p-140" would read as 1).
float strtofInTheCLocale(const char* text);
// Where the scan found the digits of a decimal real, before the point and after it.
struct DecimalDigits {
    const char* integerBegin;
    const char* integerEnd;
    const char* fractionBegin;  // equal to fractionEnd where there is no point
    const char* fractionEnd;
    long count() const { return (integerEnd - integerBegin) + (fractionEnd - fractionBegin); }
};
// The same for decimal text whose digits the scan has already found: their value, as one
// integer, times 10^exponent is the text's value; where there are at most 19 of them, `mantissa`
// is that integer.
float convertScannedDecimal(const char* begin, const char* end, std::uint64_t mantissa,
                            int exponent, const DecimalDigits& digits);

namespace detail {

// The nearest doubles to the reciprocals of the powers of ten that double precision holds exactly
// (5^22 < 2^53), for the window scan.
inline constexpr double reciprocalPowersOfTen[] = {
    1e-0,  1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,  1e-8,  1e-9,  1e-10, 1e-11,
    1e-12, 1e-13, 1e-14, 1e-15, 1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22};

// The correctly rounded float of x = mantissa * 10^exponent, where that is cheap to be sure of.
//
// A float is decided by which two neighbouring float midpoints (the values halfway between two
// floats) x lies between; every midpoint is a double, with the 29 bits that double has beyond
// float's precision reading exactly 1 followed by 28 zeros. So any double d close to x gives the
// right float unless a midpoint lies between d and x.
//
// With mantissa <= 2^53 it converts to double exactly. For exponent >= 0, d = mantissa *
// 10^exponent is one rounding of x (the power is exact up to 10^22): d is within half a double ulp
// of x. For exponent < 0, d = mantissa * RN(10^exponent) has two roundings, each off by at most
// 2^-53 relative, so d is within two double ulps of x; a multiplication instead of a division, at a
// quarter of the latency. A longer mantissa (cut to its first 19 digits), rounded on its
// conversion to double, or a power beyond 10^22, rounded too, adds at most another relative 2^-53
// and 10^-18: d stays within 3.01 double ulps of x. Either way, if d's 29 extra bits are more than
// 4 away from the midpoint pattern, no midpoint lies between d and x and rounding d to float is
// exact. The rare values that close to a midpoint, and results outside float's normal range (other
// midpoint spacing, overflow), go the slow way.

// Whether rounding d, a double less than four double ulps from x, to float gives the float nearest
// to x: no float midpoint may lie near d, and d must lie in float's normal range.
inline bool roundsToNearestFloat(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    const std::uint64_t beyondFloat = bits & ((std::uint64_t{1} << 29) - 1);
    const std::uint64_t midpoint = std::uint64_t{1} << 28;
    const bool nearMidpoint = beyondFloat - (midpoint - 4) <= 8;
    const bool inNormalFloatRange = (d >= 0x1p-126) & (d < 0x1.fffffep127);
    return !nearMidpoint & inNormalFloatRange;
}

// Bounds of a double d that lies within a relative 2^-40 of x, beyond which the float nearest to x
// is zero (below half the least subnormal float, 2^-150, where halfway rounds to zero, which is
// even) or infinite (from halfway between the largest float and 2^128 on).
inline constexpr double belowLeastFloat = 0x1p-150 * (1 - 0x1p-40);
inline constexpr double aboveLargestFloat = 0x1.ffffffp127 * (1 + 0x1p-40);

// The float of mantissa * powerOfTen, where mantissa < 2^63 and powerOfTen is 10^k or the double
// nearest to 10^-k, 0 <= k <= 22; returns whether it is certainly the nearest float to the
// decimal value. The mantissa is that value's exactly. Without branches, so that the window scan
// can gather its tests into one.
inline bool nearestFloat(std::uint64_t mantissa, double powerOfTen, float& out) {
    // Converted as signed: it fits, and the conversion is one instruction instead of a branch.
    const double d = static_cast<double>(static_cast<std::int64_t>(mantissa)) * powerOfTen;
    out = static_cast<float>(d);
    return roundsToNearestFloat(d);
}

// The most significant digits a mantissa is taken with: the most that always fit 64 bits.
inline constexpr long keptDigits = 19;

// The nearest doubles to the powers of ten whose product with a mantissa of up to 19 digits can
// be a normal float: from 10^-64 to 10^38.
inline constexpr int lowestPowerOfTen = -64;
inline constexpr int highestPowerOfTen = 38;
inline constexpr double nearestPowersOfTen[] = {
    1e-64, 1e-63, 1e-62, 1e-61, 1e-60, 1e-59, 1e-58, 1e-57, 1e-56, 1e-55, 1e-54, 1e-53, 1e-52,
    1e-51, 1e-50, 1e-49, 1e-48, 1e-47, 1e-46, 1e-45, 1e-44, 1e-43, 1e-42, 1e-41, 1e-40, 1e-39,
    1e-38, 1e-37, 1e-36, 1e-35, 1e-34, 1e-33, 1e-32, 1e-31, 1e-30, 1e-29, 1e-28, 1e-27, 1e-26,
    1e-25, 1e-24, 1e-23, 1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13,
    1e-12, 1e-11, 1e-10, 1e-9,  1e-8,  1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,
    1e1,   1e2,   1e3,   1e4,   1e5,   1e6,   1e7,   1e8,   1e9,   1e10,  1e11,  1e12,  1e13,
    1e14,  1e15,  1e16,  1e17,  1e18,  1e19,  1e20,  1e21,  1e22,  1e23,  1e24,  1e25,  1e26,
    1e27,  1e28,  1e29,  1e30,  1e31,  1e32,  1e33,  1e34,  1e35,  1e36,  1e37,  1e38,
};
static_assert(sizeof nearestPowersOfTen / sizeof nearestPowersOfTen[0] ==
                  highestPowerOfTen - lowestPowerOfTen + 1,
              "one power for each exponent");

// The float of mantissa * 10^exponent, lowestPowerOfTen <= exponent <= highestPowerOfTen, where
// mantissa is the decimal value's first 19 significant digits or fewer; returns whether it is
// certainly the nearest float to that value. The product d = RN(RN(mantissa) * RN(10^exponent))
// has at most three roundings of 2^-53 relative each, and digits dropped after the mantissa's 19
// add less than 10^-18 relative: d lies within 3.01 double ulps of the value, inside the margin
// that roundsToNearestFloat() leaves around every float midpoint.
inline bool productToFloat(std::uint64_t mantissa, int exponent, float& out) {
    const double d =
        static_cast<double>(mantissa) * nearestPowersOfTen[exponent - lowestPowerOfTen];
    out = static_cast<float>(d);
    return roundsToNearestFloat(d);
}

// Matches `word` (lower case) against the text at `p`, ignoring case; returns the first mismatch.
inline const char* matchWord(const char* p, const char* word) {
    while (*word != '\0' && toLower(*p) == *word) {
        ++p;
        ++word;
    }
    return p;
}

inline RealScan scanHexadecimal(const char* begin, const char* p) {
    // p is just past "0x". The prefix is no digit of its own here.
    const char* const digitsStart = p;
    bool gotDigit = false;
    while (isHexDigit(*p)) {
        gotDigit = true;
        ++p;
    }
    if (*p == '.') {
        ++p;
        while (isHexDigit(*p)) {
            gotDigit = true;
            ++p;
        }
    }
    if (gotDigit && toLower(*p) == 'p') {
        ++p;
        if (*p == '+' || *p == '-') {
            ++p;
        }
        while (isDigit(*p)) {
            ++p;
        }
    }
    if (p == digitsStart) {
        return {p, ScanStatus::noNumber, 0.0f};
    }
    if (p - begin > bufferedNumberLength) {
        return {p, ScanStatus::tooLong, 0.0f};
    }
    return {p, ScanStatus::ok, convertHexadecimalText(begin, p)};
}

}  // namespace detail

// `p` points at the first character after any white space. The text must be terminated by a
// character that cannot continue a number, and followed by eight more readable bytes, as digits
// are read eight at a time (the reader keeps a NUL and a margin after its buffered text).
// Without `convert`, the text is checked and consumed alike, but the value reads 0: the reader
// spares the conversion of values that a program does not use.
template <bool convert = true>
[[gnu::always_inline]] inline RealScan scanReal(const char* p) {
    const char* const begin = p;
    const bool negative = (*p == '-');
    if (*p == '+' || *p == '-') {
        ++p;
    }
    // Digits come first by far; the words and the hexadecimal prefix are tested only after.
    if (!isDigit(*p) && *p != '.') {
        const char first = toLower(*p);
        if (first == 'n') {
            const char* stop = detail::matchWord(p, "nan");
            if (stop != p + 3) {
                return {stop, ScanStatus::noNumber, 0.0f};
            }
            const float nan = std::numeric_limits<float>::quiet_NaN();
            return {stop, ScanStatus::ok, negative ? -nan : nan};
        }
        if (first == 'i') {
            const char* stop = detail::matchWord(p, "inf");
            if (stop != p + 3) {
                return {stop, ScanStatus::noNumber, 0.0f};
            }
            if (toLower(*stop) == 'i') {
                stop = detail::matchWord(stop, "inity");
                if (stop != p + 8) {
                    return {stop, ScanStatus::noNumber, 0.0f};
                }
            }
            const float inf = std::numeric_limits<float>::infinity();
            return {stop, ScanStatus::ok, negative ? -inf : inf};
        }
        return {p, ScanStatus::noNumber, 0.0f};
    }
    if (p[0] == '0' && toLower(p[1]) == 'x') {
        return detail::scanHexadecimal(begin, p + 2);
    }

    // Decimal. The first 19 digits are gathered into one integer as they come, and the rest only
    // counted: where the first digit is not a zero, that integer is the mantissa that the product
    // of doubles below decides from.
    std::uint64_t mantissa = 0;
    int room = detail::keptDigits;
    DecimalDigits found;
    found.integerBegin = p;
    p = appendLeadingDigits(p, mantissa, room);
    found.integerEnd = p;
    found.fractionBegin = p;
    if (*p == '.') {
        ++p;
        found.fractionBegin = p;
        p = appendLeadingDigits(p, mantissa, room);
    }
    found.fractionEnd = p;
    int exponent = -static_cast<int>(found.fractionEnd - found.fractionBegin);
    const long digits = found.count();
    if (digits == 0) {
        return {p, ScanStatus::noNumber, 0.0f};
    }
    // Without digits, an exponent is consumed but does not take part in the conversion.
    const char* convertedEnd = p;
    if (toLower(*p) == 'e') {
        ++p;
        const bool negativeExponent = (*p == '-');
        if (*p == '+' || *p == '-') {
            ++p;
        }
        // Up to eight digits at once. Beyond 99999, any mantissa a number may hold overflows or
        // underflows all the same, so a longer run stops growing the value once it is that large.
        const std::uint64_t word = digits::loadEight(p);
        const int count = digits::leadingDigitCount(word);
        int written = static_cast<int>(digits::leadingDigitsValue(word, count));
        p += count;
        if (count == 8) {
            for (; isDigit(*p); ++p) {
                if (written < 100000) {
                    written = written * 10 + (*p - '0');
                }
            }
        }
        if (count != 0) {
            convertedEnd = p;
            exponent += negativeExponent ? -written : written;
        }
    }
    if (p - begin > bufferedNumberLength) {
        return {p, ScanStatus::tooLong, 0.0f};
    }
    if (!convert) {
        return {p, ScanStatus::ok, 0.0f};
    }
    // Leading zeros would take places among the 19 digits: such long mantissas (rare) are taken
    // apart again by convertScannedDecimal(), which also decides whatever the product cannot.
    const long dropped = digits - detail::keptDigits;
    const char* const firstDigit =
        found.integerEnd != found.integerBegin ? found.integerBegin : found.fractionBegin;
    if (dropped <= 0 || *firstDigit != '0') {
        if (mantissa == 0) {
            return {p, ScanStatus::ok, negative ? -0.0f : 0.0f};
        }
        const long scale = exponent + (dropped > 0 ? dropped : 0);
        float value;
        if (scale >= detail::lowestPowerOfTen && scale <= detail::highestPowerOfTen &&
            detail::productToFloat(mantissa, static_cast<int>(scale), value)) {
            return {p, ScanStatus::ok, negative ? -value : value};
        }
    }
    return {p, ScanStatus::ok,
            convertScannedDecimal(begin, convertedEnd, mantissa, exponent, found)};
}

}  // namespace scan
