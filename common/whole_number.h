// A count given as text: on the command line (--jobs, --trials, --seed, --levels) or in the
// environment.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

// The whole number that all of `text` writes in decimal digits, if it is at most `most`: leading
// zeros as a script's "%08d" writes them, but no sign, space, point or other base (from_chars
// takes none of them for an unsigned type). nullopt for anything else, a value too large for 64
// bits included.
inline std::optional<std::uint64_t> wholeNumber(const std::string& text, std::uint64_t most) {
    std::uint64_t value = 0;
    const char* const end = text.data() + text.size();
    const auto read = std::from_chars(text.data(), end, value);
    if (read.ec != std::errc() || read.ptr != end || value > most) {
        return std::nullopt;
    }
    return value;
}
