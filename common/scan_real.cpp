#include "scan_real.h"

#include <charconv>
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
    // std::from_chars is correctly rounded like strtof, and much faster, but takes no leading "+"
    // and leaves the value alone on overflow and underflow, where strtof gives an infinity or the
    // rounded tiny value. Where it does not convert the whole text cleanly, strtof decides.
    const char* text = (*begin == '+') ? begin + 1 : begin;
    float value = 0.0f;
    const auto [stop, error] = std::from_chars(text, end, value, std::chars_format::general);
    if (error == std::errc() && stop == end) {
        return value;
    }
    return convertWithStrtof(begin, end);
}

}  // namespace scan
