#include "scan_hexadecimal.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "scan_chars.h"
#include "scan_real.h"

namespace scan {

namespace {

// The most hexadecimal digits kept: sixteen fill the 64-bit mantissa. Any after them only tell
// whether something nonzero was dropped, which is all the rounding needs of them.
constexpr int keptHexDigits = 16;

// Beyond this, any mantissa a text may hold overflows or underflows all the same.
constexpr long exponentSaturation = 100000;

// '0' to '9' are 0x30 to 0x39, 'A' to 'F' 0x41 to 0x46 and 'a' to 'f' 0x61 to 0x66: the low four
// bits, plus 9 for a letter, which has bit 6 set.
int hexValue(char c) {
    const auto u = static_cast<unsigned char>(c);
    return static_cast<int>((u & 0xF) + 9 * (u >> 6));
}

// The value mantissa * 2^exponent, plus less than one unit of the mantissa's last place where
// `sticky` is set, rounded to the nearest float, ties to even; results beyond the largest float
// are infinite. Returns false for results below float's normal range: there this C library's
// strtof rounds hexadecimal text as if the bit after the first 24 were not there (0x4D241A.Cp-149
// reads as 0x4D241Ap-149, where the nearest float is one more), and only strtof itself reproduces
// that for certain. Such text is rare.
bool roundToNormalFloat(std::uint64_t mantissa, long exponent, bool sticky, float& out) {
    if (mantissa == 0) {
        out = 0.0f;
        return true;
    }
    const int topBit = 63 - __builtin_clzll(mantissa);
    if (topBit + exponent < -126) {
        return false;
    }
    // Float has 24 bits of mantissa: the bits below are rounded off, or zeros are put below.
    const int dropped = topBit - 23;
    if (dropped > 0) {
        // Rounded up above half of the last place kept, and at half exactly where that makes it
        // even; a dropped nonzero digit puts the value just above where the bits say.
        const std::uint64_t half = std::uint64_t{1} << (dropped - 1);
        const std::uint64_t rest = mantissa & ((half << 1) - 1);
        mantissa >>= dropped;
        mantissa += rest > half || (rest == half && (sticky || (mantissa & 1) != 0));
    } else {
        mantissa <<= -dropped;
    }
    exponent += dropped;
    if (mantissa == std::uint64_t{1} << 24) {  // rounded up to the next power of two
        mantissa >>= 1;
        ++exponent;
    }
    // mantissa * 2^exponent with the mantissa's top bit at 2^23: the float's biased exponent is
    // exponent + 23 + 127, and its top bit is implied.
    const long biased = exponent + 23 + 127;
    if (biased >= 255) {
        out = HUGE_VALF;
        return true;
    }
    const auto bits =
        static_cast<std::uint32_t>(biased) << 23 | static_cast<std::uint32_t>(mantissa & 0x7FFFFF);
    std::memcpy(&out, &bits, sizeof out);
    return true;
}

// The digits as one integer, its first sixteen significant ones kept.
struct HexadecimalDigits {
    std::uint64_t kept = 0;
    int keptCount = 0;
    long droppedCount = 0;
    bool droppedNonzero = false;

    // Takes the run of digits at p; returns the first character after it. The collected text
    // never ends inside a run: what follows a run is a point, the exponent letter or a character
    // that no number continues with.
    const char* append(const char* p) {
        if (keptCount == 0) {
            while (*p == '0') {  // leading zeros carry no value
                ++p;
            }
        }
        for (; isHexDigit(*p); ++p) {
            const auto value = static_cast<std::uint64_t>(hexValue(*p));
            if (keptCount < keptHexDigits) {
                kept = kept << 4 | value;
                ++keptCount;
            } else {
                ++droppedCount;
                droppedNonzero |= value != 0;
            }
        }
        return p;
    }
};

}  // namespace

float convertHexadecimalText(const char* begin, const char* end) {
    const char* p = begin;
    const bool negative = (*p == '-');
    if (*p == '+' || *p == '-') {
        ++p;
    }
    p += 2;  // "0x" or "0X"
    // The value is the digits, read as one integer, times 16 to the minus number of fraction
    // digits; each digit dropped after the sixteenth multiplies what is kept by 16.
    HexadecimalDigits digits;
    p = digits.append(p);
    long fractionCount = 0;
    if (p != end && *p == '.') {
        const char* const fraction = p + 1;
        p = digits.append(fraction);
        fractionCount = p - fraction;
    }
    long exponent = 4 * (digits.droppedCount - fractionCount);
    // The scan collects an exponent letter and sign without digits too; they do not count.
    if (p != end && (*p | 0x20) == 'p') {
        ++p;
        const bool negativeExponent = (p != end && *p == '-');
        if (p != end && (*p == '+' || *p == '-')) {
            ++p;
        }
        long written = 0;
        for (; p != end && isDigit(*p); ++p) {
            if (written < exponentSaturation) {
                written = written * 10 + (*p - '0');
            }
        }
        exponent += negativeExponent ? -written : written;
    }
    float value;
    if (!roundToNormalFloat(digits.kept, exponent, digits.droppedNonzero, value)) {
        return convertWithStrtof(begin, end);
    }
    return negative ? -value : value;
}

}  // namespace scan
