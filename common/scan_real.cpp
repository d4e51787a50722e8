#include "scan_real.h"

#include <fast_float/fast_float.h>

#include <cstdlib>
#include <cstring>
#include <system_error>

namespace scan {

namespace {

constexpr long keptDigits = detail::keptDigits;

// The decimal text [begin, end) (sign, digits with at most one point, an exponent with digits) as
// its first 19 significant digits times a power of ten; any digits after those are dropped.
struct LeadingDigits {
    bool negative = false;
    std::uint64_t mantissa = 0;
    long exponent = 0;
};

// The first non-digit at or after p, at most `end`; eight at a time where the text has them.
const char* skipDigits(const char* p, const char* end) {
    while (end - p >= 8 && digits::leadingDigitCount(digits::loadEight(p)) == 8) {
        p += 8;
    }
    while (p != end && static_cast<unsigned char>(*p) - unsigned{'0'} <= 9) {
        ++p;
    }
    return p;
}

// Appends `count` digits at p to `mantissa`.
void appendDigits(const char* p, long count, std::uint64_t& mantissa) {
    for (; count >= 8; count -= 8, p += 8) {
        mantissa = mantissa * 100000000 + digits::leadingDigitsValue(digits::loadEight(p), 8);
    }
    for (const char* const end = p + count; p != end; ++p) {
        mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
    }
}

LeadingDigits leadingDigits(const char* p, const char* end) {
    LeadingDigits d;
    d.negative = (*p == '-');
    if (*p == '+' || *p == '-') {
        ++p;
    }
    // Leading zeros carry no value, before the point or after it.
    while (p != end && *p == '0') {
        ++p;
    }
    const char* const integerStart = p;
    p = skipDigits(p, end);
    const long integerDigits = p - integerStart;
    long fractionDigits = 0;
    long fractionZeros = 0;
    const char* fractionStart = p;
    if (p != end && *p == '.') {
        ++p;
        fractionStart = p;
        if (integerDigits == 0) {
            while (p != end && *p == '0') {
                ++p;
            }
            fractionZeros = p - fractionStart;
        }
        p = skipDigits(p, end);
        fractionDigits = p - fractionStart;
    }
    const long significantDigits = integerDigits + fractionDigits - fractionZeros;
    const long kept = significantDigits < keptDigits ? significantDigits : keptDigits;
    const long keptOfInteger = integerDigits < kept ? integerDigits : kept;
    appendDigits(integerStart, keptOfInteger, d.mantissa);
    appendDigits(fractionStart + fractionZeros, kept - keptOfInteger, d.mantissa);
    d.exponent = significantDigits - kept - fractionDigits;
    if (p != end) {
        ++p;  // the exponent letter
        const bool negativeExponent = (*p == '-');
        if (*p == '+' || *p == '-') {
            ++p;
        }
        // Beyond this, any mantissa a number may hold overflows or underflows all the same.
        long written = 0;
        for (; p != end; ++p) {
            if (written < 100000) {
                written = written * 10 + (*p - '0');
            }
        }
        d.exponent += negativeExponent ? -written : written;
    }
    return d;
}

// The float nearest to (-1)^negative * mantissa * 10^exponent, from a product of doubles, or
// false where that product cannot be sure of it.
bool convertFromProduct(bool negative, std::uint64_t mantissa, long exponent, float& out) {
    if (mantissa == 0) {
        out = negative ? -0.0f : 0.0f;
        return true;
    }
    if (exponent < detail::lowestPowerOfTen || exponent > detail::highestPowerOfTen) {
        return false;
    }
    float value;
    if (!detail::productToFloat(mantissa, static_cast<int>(exponent), value)) {
        return false;
    }
    out = negative ? -value : value;
    return true;
}

// fast_float rounds correctly like strtof: a 64-bit product on the first 19 digits, and an exact
// big-integer comparison only where that product cannot decide, so any number of digits converts
// exactly. Its 3.x releases give an infinity on overflow and a zero (or the rounded subnormal) on
// underflow, with success, just as strtof gives them. It takes no leading "+" and no hexadecimal
// text (scanReal sends that to strtof). Whatever it does not take whole, or reports as an error,
// strtof decides.
float convertExactly(const char* begin, const char* end) {
    const char* text = (*begin == '+') ? begin + 1 : begin;
    float value = 0.0f;
    const fast_float::from_chars_result result = fast_float::from_chars(text, end, value);
    if (result.ec == std::errc() && result.ptr == end) {
        return value;
    }
    return convertWithStrtof(begin, end);
}

}  // namespace

float convertWithStrtof(const char* begin, const char* end) {
    char copy[bufferedNumberLength + 1];
    const auto length = static_cast<std::size_t>(end - begin);
    std::memcpy(copy, begin, length);
    copy[length] = '\0';
    return std::strtof(copy, nullptr);
}

float convertDecimalText(const char* begin, const char* end) {
    const LeadingDigits d = leadingDigits(begin, end);
    float value;
    if (convertFromProduct(d.negative, d.mantissa, d.exponent, value)) {
        return value;
    }
    return convertExactly(begin, end);
}

// The first 19 significant digits of a longer mantissa, from where the scan found its digits:
// the text need not be read again to find them.
LeadingDigits leadingScannedDigits(const DecimalDigits& digits, int exponent) {
    LeadingDigits d;
    const char* integer = digits.integerBegin;
    while (integer != digits.integerEnd && *integer == '0') {
        ++integer;
    }
    const char* fraction = digits.fractionBegin;
    if (integer == digits.integerEnd) {
        while (fraction != digits.fractionEnd && *fraction == '0') {
            ++fraction;
        }
    }
    const long integerDigits = digits.integerEnd - integer;
    const long significantDigits = integerDigits + (digits.fractionEnd - fraction);
    const long kept = significantDigits < keptDigits ? significantDigits : keptDigits;
    const long keptOfInteger = integerDigits < kept ? integerDigits : kept;
    appendDigits(integer, keptOfInteger, d.mantissa);
    appendDigits(fraction, kept - keptOfInteger, d.mantissa);
    // The exponent scales the digits as one integer; each one dropped at the end scales the rest.
    d.exponent = exponent + (significantDigits - kept);
    return d;
}

float convertScannedDecimal(const char* begin, const char* end, std::uint64_t mantissa,
                            int exponent, const DecimalDigits& digits) {
    if (digits.count() > keptDigits) {
        const LeadingDigits d = leadingScannedDigits(digits, exponent);
        mantissa = d.mantissa;
        exponent = static_cast<int>(d.exponent);
    }
    float value;
    if (convertFromProduct(*begin == '-', mantissa, exponent, value)) {
        return value;
    }
    return convertExactly(begin, end);
}

}  // namespace scan
