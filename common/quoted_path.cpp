#include "quoted_path.h"

#include <cstdint>

#include "utf8_sequence.h"

namespace {

// Length of the printable UTF-8 character that starts at path[i], or 0 where the byte there must
// be escaped: an ASCII control character or DEL, a byte that does not start a valid sequence
// (overlong forms, surrogates and values beyond U+10FFFF included), or a C1 control character,
// which some terminals obey as they obey an escape.
std::size_t printableLength(std::string_view path, std::size_t i) {
    const Utf8Character character = utf8CharacterAt(path, i);
    const std::uint32_t value = character.value;
    const bool control = value < 0x20 || value == 0x7F || (value >= 0x80 && value <= 0x9F);
    return control ? 0 : character.length;
}

bool printable(std::string_view path) {
    for (std::size_t i = 0; i < path.size();) {
        const std::size_t length = printableLength(path, i);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string escapedByte(unsigned char byte) {
    switch (byte) {
        case '\a':
            return "\\a";
        case '\b':
            return "\\b";
        case '\t':
            return "\\t";
        case '\n':
            return "\\n";
        case '\v':
            return "\\v";
        case '\f':
            return "\\f";
        case '\r':
            return "\\r";
        default:
            return {'\\', static_cast<char>('0' + (byte >> 6)),
                    static_cast<char>('0' + ((byte >> 3) & 7)),
                    static_cast<char>('0' + (byte & 7))};
    }
}

// The text with every byte that must be escaped written as its C escape; inside quotes, a quote
// and a backslash are escaped too, so that the quoted text reads back as one.
std::string escaped(std::string_view text, bool quoted) {
    std::string shown;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = printableLength(text, i);
        if (length == 0) {
            shown += escapedByte(static_cast<unsigned char>(text[i]));
            ++i;
            continue;
        }
        if (quoted && (text[i] == '"' || text[i] == '\\')) {
            shown += '\\';
        }
        shown.append(text.substr(i, length));
        i += length;
    }
    return shown;
}

}  // namespace

std::string quotedPath(std::string_view path) {
    if (printable(path)) {
        return std::string(path);
    }
    return "\"" + escaped(path, true) + "\"";
}

std::string printableText(std::string_view text) {
    return escaped(text, false);
}
