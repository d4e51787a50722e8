#include "scan_real.h"

#include <fast_float/fast_float.h>

#include <cstdlib>
#include <cstring>
#include <system_error>

namespace scan {

float convertWithStrtof(const char* begin, const char* end) {
    char copy[maxNumberLength + 1];
    const auto length = static_cast<std::size_t>(end - begin);
    std::memcpy(copy, begin, length);
    copy[length] = '\0';
    return std::strtof(copy, nullptr);
}

float convertDecimalText(const char* begin, const char* end) {
    // fast_float rounds correctly like strtof: a 64-bit product on the first 19 digits, and an
    // exact big-integer comparison only where that product cannot decide, so any number of digits
    // converts exactly. Its 3.x releases give an infinity on overflow and a zero (or the rounded
    // subnormal) on underflow, with success, just as strtof gives them. It takes no leading "+"
    // and no hexadecimal text (scanReal sends that to strtof). Whatever it does not take whole, or
    // reports as an error, strtof decides.
    const char* text = (*begin == '+') ? begin + 1 : begin;
    float value = 0.0f;
    const fast_float::from_chars_result result = fast_float::from_chars(text, end, value);
    if (result.ec == std::errc() && result.ptr == end) {
        return value;
    }
    return convertWithStrtof(begin, end);
}

}  // namespace scan
