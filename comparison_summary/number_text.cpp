/*
 * Formats reals through to_chars or printf, and turns a setting into a double by parsing its
 * shortest text back.
 */
#include "number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

template <typename Real>
std::string shortest(Real value) {
    char text[64];
    // to_chars writes no terminator, so result.ptr marks the end; a double needs at most 24
    // characters here.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

}  // namespace

std::string shortestText(double value) {
    return shortest(value);
}

std::string shortestText(float value) {
    return shortest(value);
}

double settingValue(float setting) {
    if (!std::isfinite(setting)) {
        return static_cast<double>(setting);
    }
    // Must pick the float overload: the widened value's text would parse back to the widened
    // value.
    const std::string text = shortestText(setting);
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::string readingText(double value) {
    // printf gives a NaN's sign ("-nan" for 0/0 on x86), which means nothing to a reader.
    if (std::isnan(value)) {
        return "nan";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.4g", value);
    return text;
}
