// Scan of one "%d" conversion: an optional sign and decimal digits.
//
// Leading zeros do not make the number octal, and no "0x" prefix is recognised, as with the C
// library's "%d". Where that scan wraps or clamps a value outside the 32-bit range, this one
// reports it instead, so that no record is ever tallied under a silently changed value.
#pragma once

#include <cstdint>

#include "scan_chars.h"
#include "scan_digits.h"
#include "scan_status.h"

namespace scan {

struct IntegerScan {
    const char* end;  // first character after the number, or where the scan stopped
    ScanStatus status;
    std::int32_t value;
};

// `p` points at the first character after any white space. The text must be terminated by a
// character that is not a digit, and followed by eight more readable bytes, as longer runs of
// digits are read eight at a time (the reader keeps a NUL and a margin after its buffered text).
//
// Most integers in the files have one or two digits, and those take a few compares; a longer
// run costs the same few word operations for up to eight digits.
[[gnu::always_inline]] inline IntegerScan scanInteger(const char* p) {
    const char* const begin = p;
    const bool negative = (*p == '-');
    if (*p == '+' || *p == '-') {
        ++p;
    }
    const auto first = static_cast<unsigned char>(p[0] - '0');
    if (first >= 10) {
        return {p, ScanStatus::noNumber, 0};
    }
    const auto second = static_cast<unsigned char>(p[1] - '0');
    if (second >= 10) {
        return {p + 1, ScanStatus::ok, static_cast<std::int32_t>(negative ? -first : first)};
    }
    if (!isDigit(p[2])) {
        const int value = first * 10 + second;
        return {p + 2, ScanStatus::ok, negative ? -value : value};
    }
    // Saturates just above the largest magnitude, so any run of digits is consumed without
    // overflow.
    constexpr std::uint64_t saturation = 2147483648u;
    std::uint64_t magnitude = 0;
    for (;;) {
        const std::uint64_t word = digits::loadEight(p);
        const int count = digits::leadingDigitCount(word);
        magnitude =
            magnitude * digits::powersOfTen[count] + digits::leadingDigitsValue(word, count);
        magnitude = magnitude > saturation ? saturation + 1 : magnitude;
        p += count;
        if (count < 8) {
            break;
        }
    }
    if (p - begin > bufferedNumberLength) {
        return {p, ScanStatus::tooLong, 0};
    }
    if (magnitude > saturation - (negative ? 0 : 1)) {
        return {p, ScanStatus::outOfRange, 0};
    }
    const auto value = static_cast<std::int64_t>(magnitude);
    return {p, ScanStatus::ok, static_cast<std::int32_t>(negative ? -value : value)};
}

}  // namespace scan
