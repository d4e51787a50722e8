#include "quoted_path.h"

#include <cstdint>

namespace {

// Length of the printable UTF-8 character that starts at path[i], or 0 where the byte there must
// be escaped: an ASCII control character or DEL, a byte that does not start a valid sequence
// (overlong forms, surrogates and values beyond U+10FFFF included), or a C1 control character,
// which some terminals obey as they obey an escape.
std::size_t printableLength(std::string_view path, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(path[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        return lead >= 0x20 && lead != 0x7F ? 1 : 0;
    }
    std::size_t length = 0;
    std::uint32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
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
    if (i + length > path.size()) {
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
    const bool c1Control = value >= 0x80 && value <= 0x9F;
    if (overlong || surrogate || c1Control || value > 0x10FFFF) {
        return 0;
    }
    return length;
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

}  // namespace

std::string quotedPath(std::string_view path) {
    if (printable(path)) {
        return std::string(path);
    }
    std::string quoted = "\"";
    for (std::size_t i = 0; i < path.size();) {
        const std::size_t length = printableLength(path, i);
        if (length == 0) {
            quoted += escapedByte(static_cast<unsigned char>(path[i]));
            ++i;
            continue;
        }
        if (path[i] == '"' || path[i] == '\\') {
            quoted += '\\';
        }
        quoted.append(path.substr(i, length));
        i += length;
    }
    return quoted + "\"";
}
