// Character classes of the record scan, fixed to the "C" locale.
//
// The programs never change the locale, so the scan's notion of white space and digits is the
// plain ASCII one. These are written out instead of calling <cctype> because the reader runs them
// on every byte of every file: a table-free compare is both faster and independent of the locale.
#pragma once

namespace scan {

// Space, tab, line feed, vertical tab, form feed and carriage return: the six characters that
// isspace() accepts in the "C" locale.
inline bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

inline bool isDigit(char c) {
    return static_cast<unsigned char>(c - '0') < 10;
}

inline bool isHexDigit(char c) {
    return isDigit(c) || static_cast<unsigned char>((c | 0x20) - 'a') < 6;
}

// Lower case for letters only; other bytes come back unchanged but never equal a letter.
inline char toLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c;
}

}  // namespace scan
