// Runs of decimal digits taken eight bytes at a time.
//
// Off the documented layout the reals run to 17 to 30 digits, and a loop of one digit at a time
// costs a compare, a branch, a multiplication and an addition for each. Here eight bytes are
// loaded as one word, the digits among them are found with a few bit operations, and the leading
// ones are converted with three multiplications, whatever their number.
//
// The word is read whole, so the scan may read up to eight bytes beyond the character that ends
// the digits: the text must be followed by that many readable bytes (the reader keeps a margin
// after its buffer).
#pragma once

#include <cstdint>
#include <cstring>

namespace scan {

namespace digits {

// The bytes at p as one word with the first byte lowest, as a little-endian machine loads them,
// whatever the byte order.
template <typename Word>
inline Word loadFirstByteLowest(const char* p) {
    static_assert(sizeof(Word) == 4 || sizeof(Word) == 8, "a four- or eight-byte word");
    Word word;
    std::memcpy(&word, p, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    if constexpr (sizeof(Word) == 4) {
        word = __builtin_bswap32(word);
    } else {
        word = __builtin_bswap64(word);
    }
#endif
    return word;
}

inline std::uint64_t loadEight(const char* p) {
    return loadFirstByteLowest<std::uint64_t>(p);
}

// The word with the high half of each byte that is not a digit nonzero, that of each digit zero.
// A byte is a digit when, with '0' taken off by an exclusive or, its high half is zero and its
// low half is below ten, that is adding 6 to it leaves the high half zero; the halves are masked
// first, so that no addition carries into the next byte.
inline std::uint64_t nonDigitBytes(std::uint64_t word) {
    constexpr std::uint64_t high = 0xF0F0F0F0F0F0F0F0;
    constexpr std::uint64_t low = 0x0F0F0F0F0F0F0F0F;
    const std::uint64_t x = word ^ 0x3030303030303030;
    return (x & high) | (((x & low) + 0x0606060606060606) & high);
}

// How many of the word's bytes, from the first, are digits (0 to 8).
inline int leadingDigitCount(std::uint64_t word) {
    const std::uint64_t notDigit = nonDigitBytes(word);
    return notDigit == 0 ? 8 : __builtin_ctzll(notDigit) / 8;
}

// The value of the digits in the top bytes of `word`, the bytes below them zero (they act as
// leading zeros), the first digit in the lowest of them: neighbouring digits merged into two-digit
// values, those into four-digit values, and the two halves into the eight-digit value. The first
// mask also drops the characters' '0'.
inline std::uint32_t mergeEightDigits(std::uint64_t word) {
    word = ((word & 0x0F0F0F0F0F0F0F0F) * (10 * 256 + 1)) >> 8;
    word = ((word & 0x00FF00FF00FF00FF) * (100 * 65536 + 1)) >> 16;
    return static_cast<std::uint32_t>(((word & 0x0000FFFF0000FFFF) * (10000 * 4294967296 + 1)) >>
                                      32);
}

// The value of the word's first `count` bytes, digits all, 0 <= count <= 8: the digits are moved
// to the top of the word and merged.
inline std::uint32_t leadingDigitsValue(std::uint64_t word, int count) {
    word <<= (8 * (8 - count)) & 63;
    word &= count == 0 ? 0 : ~std::uint64_t{0};
    return mergeEightDigits(word);
}

// The value of the first `count` of the four bytes at p, digits all, 0 <= count <= 4: as
// leadingDigitsValue() on a word of half the width, one merge fewer. With no digits, the shift
// moves them all out of the mask.
inline std::uint32_t leadingFourDigitsValue(const char* p, int count) {
    std::uint64_t word = loadFirstByteLowest<std::uint32_t>(p);
    word = (word << (8 * (4 - count))) & 0x0F0F0F0F;
    word = ((word * (10 * 256 + 1)) >> 8) & 0x00FF00FF;
    return static_cast<std::uint32_t>((word * (100 * 65536 + 1)) >> 16) & 0xFFFF;
}

inline constexpr std::uint64_t powersOfTen[9] = {1,      10,      100,      1000,     10000,
                                                 100000, 1000000, 10000000, 100000000};

}  // namespace digits

// Appends the decimal digits at `p` to `value` (wrapping past 2^64, exactly as appending them
// one at a time would) and returns the first character after them.
inline const char* appendDigitRun(const char* p, std::uint64_t& value) {
    for (;;) {
        const std::uint64_t word = digits::loadEight(p);
        const int count = digits::leadingDigitCount(word);
        value = value * digits::powersOfTen[count] + digits::leadingDigitsValue(word, count);
        p += count;
        if (count < 8) {
            return p;
        }
    }
}

// The same where only the first `room` digits are wanted: they are appended, the rest are passed
// over, and `room` is left with what remains of it. A run of fewer than eight digits that fits
// (the usual) takes one word and one test more than appendDigitRun().
inline const char* appendLeadingDigits(const char* p, std::uint64_t& value, int& room) {
    std::uint64_t word = digits::loadEight(p);
    int count = digits::leadingDigitCount(word);
    if (count < 8 && count <= room) {
        value = value * digits::powersOfTen[count] + digits::leadingDigitsValue(word, count);
        room -= count;
        return p + count;
    }
    for (;;) {
        const int taken = count < room ? count : room;
        value = value * digits::powersOfTen[taken] + digits::leadingDigitsValue(word, taken);
        room -= taken;
        p += count;
        if (count < 8) {
            return p;
        }
        word = digits::loadEight(p);
        count = digits::leadingDigitCount(word);
    }
}

}  // namespace scan
