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
// short decimal mantissas, which covers nearly every number the experiments write, and hands all
// else to the conversions below, which is exact by construction (it ends in strtof itself).
#pragma once

#include <cstdint>
#include <limits>

#include "scan_chars.h"
#include "scan_status.h"

namespace scan {

struct RealScan {
    const char* end;  // first character after the consumed text, or where the scan stopped
    ScanStatus status;
    float value;
};

// Convert the collected text [begin, end), at most maxNumberLength characters, exactly as strtof
// converts it. The first is for decimal text, which it converts faster.
float convertDecimalText(const char* begin, const char* end);
float convertWithStrtof(const char* begin, const char* end);

namespace detail {

// Powers of ten that single precision holds exactly: 10^10 = 2^10 * 9765625, and 9765625 < 2^24.
inline constexpr float exactPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                             1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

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
    if (p - begin > maxNumberLength) {
        return {p, ScanStatus::tooLong, 0.0f};
    }
    return {p, ScanStatus::ok, convertWithStrtof(begin, p)};
}

}  // namespace detail

// `p` points at the first character after any white space. The text must be terminated by a
// character that cannot continue a number (the reader keeps a NUL after its buffered text).
inline RealScan scanReal(const char* p) {
    const char* const begin = p;
    const bool negative = (*p == '-');
    if (*p == '+' || *p == '-') {
        ++p;
    }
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
    if (p[0] == '0' && toLower(p[1]) == 'x') {
        return detail::scanHexadecimal(begin, p + 2);
    }

    // Decimal. The mantissa is gathered for the fast path while there is hope for it: at most
    // eight significant digits keep it below 2^24 most of the time, and it is checked exactly below.
    std::uint32_t mantissa = 0;
    int significantDigits = 0;
    int exponent = 0;
    bool gotDigit = false;
    while (isDigit(*p)) {
        gotDigit = true;
        if (mantissa != 0 || *p != '0') {
            if (++significantDigits <= 8) {
                mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
            } else {
                ++exponent;
            }
        }
        ++p;
    }
    if (*p == '.') {
        ++p;
        while (isDigit(*p)) {
            gotDigit = true;
            if (mantissa != 0 || *p != '0') {
                if (++significantDigits <= 8) {
                    mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
                    --exponent;
                }
            } else {
                --exponent;
            }
            ++p;
        }
    }
    if (!gotDigit) {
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
        int written = 0;
        const char* const exponentDigits = p;
        while (isDigit(*p)) {
            if (written < 100000) {
                written = written * 10 + (*p - '0');
            }
            ++p;
        }
        if (p != exponentDigits) {
            convertedEnd = p;
            exponent += negativeExponent ? -written : written;
        }
    }
    if (p - begin > maxNumberLength) {
        return {p, ScanStatus::tooLong, 0.0f};
    }
    // Clinger's fast path: both operands are exact in single precision, so the one rounding of the
    // product or quotient is the correctly rounded value of the text.
    if (significantDigits <= 8 && mantissa <= (1u << 24) && exponent >= -10 && exponent <= 10) {
        float value = static_cast<float>(mantissa);
        value = exponent < 0 ? value / detail::exactPowersOfTen[-exponent]
                             : value * detail::exactPowersOfTen[exponent];
        return {p, ScanStatus::ok, negative ? -value : value};
    }
    if (mantissa == 0 && significantDigits == 0) {
        return {p, ScanStatus::ok, negative ? -0.0f : 0.0f};
    }
    return {p, ScanStatus::ok, convertDecimalText(begin, convertedEnd)};
}

}  // namespace scan
