// Character classes of the record scan, fixed to the "C" locale.
//
// The programs never change the locale, so the scan's notion of white space and digits is the
// plain ASCII one. These are written out instead of calling <cctype> because the reader runs them
// on every byte of every file: a few compares are both faster and independent of the locale.
#pragma once

namespace scan {

// Space, tab, line feed, vertical tab, form feed and carriage return: the six characters that
// isspace() accepts in the "C" locale. One compare and one bit test.
inline bool isSpace(char c) {
    constexpr unsigned long long spaces = (1ull << ' ') | (1ull << '\t') | (1ull << '\n') |
                                          (1ull << '\v') | (1ull << '\f') | (1ull << '\r');
    const auto u = static_cast<unsigned char>(c);
    return u <= ' ' && ((spaces >> u) & 1) != 0;
}

inline bool isDigit(char c) {
    return static_cast<unsigned char>(c - '0') < 10;
}

// Digits and letters come mixed at random in hexadecimal text: both tests are made, and joined
// without a branch that would be mispredicted at every other character.
inline bool isHexDigit(char c) {
    const bool digit = isDigit(c);
    const bool letter = static_cast<unsigned char>((c | 0x20) - 'a') < 6;
    return digit | letter;
}

// Lower case for letters only; other bytes come back unchanged but never equal a letter.
inline char toLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c;
}

}  // namespace scan
