#include "markup_text.h"

#include <cmath>
#include <cstdio>

namespace {

// Length of the UTF-8 sequence that starts at text[i], or 0 where the bytes there are not one
// (overlong forms, surrogates and values beyond U+10FFFF included).
std::size_t utf8SequenceLength(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    std::uint32_t value = 0;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07u;
    } else {
        return 0;
    }
    if (i + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0u) != 0x80u) {
            return 0;
        }
        value = (value << 6) | (byte(i + k) & 0x3Fu);
    }
    const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    // U+FFFE and U+FFFF are not XML characters either.
    const bool nonCharacter = value == 0xFFFE || value == 0xFFFF;
    if (overlong || surrogate || nonCharacter || value > 0x10FFFF) {
        return 0;
    }
    return length;
}

constexpr const char* replacementCharacter = "\xEF\xBF\xBD";

}  // namespace

std::string escapeMarkup(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        const std::size_t length = utf8SequenceLength(text, i);
        if (length == 0) {
            escaped += replacementCharacter;
            ++i;
            continue;
        }
        if (length > 1) {
            escaped.append(text.substr(i, length));
            i += length;
            continue;
        }
        switch (c) {
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '&':
                escaped += "&amp;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&#39;";
                break;
            default:
                // Tab, line feed and carriage return are allowed, but an attribute would turn them
                // into spaces anyway; every other control character is not allowed at all.
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    escaped += c == '\t' || c == '\n' || c == '\r' ? std::string(" ")
                                                                   : replacementCharacter;
                } else {
                    escaped += c;
                }
        }
        ++i;
    }
    return escaped;
}

std::string shortenText(std::string_view text, std::size_t maxCharacters) {
    std::size_t characters = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (characters == maxCharacters) {
            // Room for the ellipsis: step back one character.
            std::size_t cut = i;
            do {
                --cut;
            } while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0u) == 0x80u);
            return std::string(text.substr(0, cut)) + "\xE2\x80\xA6";
        }
        const std::size_t length = utf8SequenceLength(text, i);
        i += length == 0 ? 1 : length;
        ++characters;
    }
    return std::string(text);
}

std::string formatCoordinate(double value) {
    if (!std::isfinite(value)) {
        return "0";
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", value);
    std::string text = buffer;
    while (!text.empty() && text.back() == '0') {
        text.pop_back();
    }
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    return text == "-0" ? "0" : text;
}

std::string formatPercent(double fraction) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.4g", 100.0 * fraction);
    return buffer;
}

std::string formatCount(std::int64_t count) {
    if (count < 0) {
        return std::to_string(count);  // counts are never negative; no grouping needed for one
    }
    const std::string digits = std::to_string(count);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped += ',';
        }
        grouped += digits[i];
    }
    return grouped;
}

std::string formatProbability(double value) {
    if (std::isnan(value)) {
        return "n/a";
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.4g", value);
    return buffer;
}
