#include "markup_text.h"

#include <charconv>
#include <cmath>

#include "utf8_sequence.h"

namespace {

// Length of the UTF-8 sequence that starts at text[i], or 0 where the bytes there are not one or
// its character is not one that XML and HTML both take.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i) {
    const Utf8Character character = utf8CharacterAt(text, i);
    const std::uint32_t value = character.value;
    // U+FFFE and U+FFFF are not XML characters; an HTML parser also reports the C1 controls and
    // the noncharacters of every plane (U+FDD0 to U+FDEF, and the last two of each plane).
    const bool c1Control = value >= 0x80 && value <= 0x9F;
    const bool nonCharacter = (value >= 0xFDD0 && value <= 0xFDEF) || (value & 0xFFFEu) == 0xFFFEu;
    return c1Control || nonCharacter ? 0 : character.length;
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

std::string formatDecimal(double value, std::chars_format format, int precision) {
    char buffer[400];  // the longest fixed-point double with a few decimals, and a sign
    return std::string(buffer,
                       std::to_chars(buffer, buffer + sizeof buffer, value, format, precision).ptr);
}

std::string formatCoordinate(double value) {
    if (!std::isfinite(value)) {
        return "0";
    }
    std::string text = formatDecimal(value, std::chars_format::fixed, 3);
    while (!text.empty() && text.back() == '0') {
        text.pop_back();
    }
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    return text == "-0" ? "0" : text;
}

std::string formatPercent(double fraction) {
    return formatDecimal(100.0 * fraction, std::chars_format::general, 4);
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
    return formatDecimal(value, std::chars_format::general, 4);
}
