// Compressed comparison files are known by their first bytes, whatever their names: text records
// never begin with these.
#pragma once

#include <cstddef>

enum class Compression { none, gzip, zstd };

// The longest beginning that compressionOf() needs.
inline constexpr std::size_t compressionMagicBytes = 4;

inline Compression compressionOf(const unsigned char* bytes, std::size_t size) {
    if (size >= 2 && bytes[0] == 0x1f && bytes[1] == 0x8b) {
        return Compression::gzip;
    }
    if (size >= 4 && bytes[0] == 0x28 && bytes[1] == 0xb5 && bytes[2] == 0x2f && bytes[3] == 0xfd) {
        return Compression::zstd;
    }
    if (size >= 4 && (bytes[0] & 0xf0) == 0x50 && bytes[1] == 0x2a && bytes[2] == 0x4d &&
        bytes[3] == 0x18) {
        return Compression::zstd;  // a skippable frame, before the frames of text
    }
    return Compression::none;
}
