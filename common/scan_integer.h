// Scan of one "%d" conversion: an optional sign and decimal digits.
//
// Leading zeros do not make the number octal, and no "0x" prefix is recognised, as with the C
// library's "%d". Where that scan wraps or clamps a value outside the 32-bit range, this one
// reports it instead, so that no record is ever tallied under a silently changed value.
#pragma once

#include <cstdint>

#include "scan_chars.h"
#include "scan_status.h"

namespace scan {

struct IntegerScan {
    const char* end;  // first character after the number, or where the scan stopped
    ScanStatus status;
    std::int32_t value;
};

// `p` points at the first character after any white space. The text must be terminated by a
// character that is not a digit (the reader keeps a NUL after its buffered text).
[[gnu::always_inline]] inline IntegerScan scanInteger(const char* p) {
    const char* const begin = p;
    const bool negative = (*p == '-');
    if (*p == '+' || *p == '-') {
        ++p;
    }
    if (!isDigit(*p)) {
        return {p, ScanStatus::noNumber, 0};
    }
    // Saturates just above the largest magnitude, so any run of digits is consumed without
    // overflow.
    constexpr std::uint64_t saturation = 2147483648u;
    std::uint64_t magnitude = 0;
    while (isDigit(*p)) {
        if (magnitude <= saturation) {
            magnitude = magnitude * 10 + static_cast<unsigned>(*p - '0');
        }
        ++p;
    }
    if (p - begin > maxNumberLength) {
        return {p, ScanStatus::tooLong, 0};
    }
    if (magnitude > saturation - (negative ? 0 : 1)) {
        return {p, ScanStatus::outOfRange, 0};
    }
    const auto value = static_cast<std::int64_t>(magnitude);
    return {p, ScanStatus::ok, static_cast<std::int32_t>(negative ? -value : value)};
}

}  // namespace scan
