#include "scan_real.h"

#include <fast_float/fast_float.h>
#include <locale.h>  // newlocale
#include <stdlib.h>  // strtof_l

#include <cstdlib>
#include <cstring>
#include <system_error>

namespace scan {

namespace {

constexpr long keptDigits = detail::keptDigits;

// A decimal value as its first 19 significant digits times a power of ten; any digits after those
// are dropped.
struct LeadingDigits {
    bool negative = false;
    std::uint64_t mantissa = 0;
    long exponent = 0;
};

// Appends `count` digits at p to `mantissa`.
void appendDigits(const char* p, long count, std::uint64_t& mantissa) {
    for (; count >= 8; count -= 8, p += 8) {
        mantissa = mantissa * 100000000 + digits::leadingDigitsValue(digits::loadEight(p), 8);
    }
    for (const char* const end = p + count; p != end; ++p) {
        mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
    }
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
    return strtofInTheCLocale(copy);
}

float strtofInTheCLocale(const char* text) {
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    return c != locale_t{} ? ::strtof_l(text, nullptr, c) : std::strtof(text, nullptr);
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
