// Numbers longer than the scans read straight from the buffer, taken one character at a time as
// the text arrives, in constant memory.
//
// The buffered scans want a whole number in the buffer; the reader keeps bufferedNumberLength
// characters buffered before each field for them. A longer number (thousands of leading zeros, a
// mantissa of a million digits) is read again from its start by these: each character is offered
// in turn, and the number says whether it takes it, by the same rules of collecting as the C
// library's scan. What a number keeps is bounded whatever its length:
//
//  - An integer keeps its magnitude, saturated just above the 32-bit range, and its first
//    characters for the diagnostic.
//  - A real keeps its first significant digits (enough to decide any rounding), whether any
//    digit dropped after them was nonzero, and the power of the base that scales them, counted
//    in 64 bits from the dropped and the fractional digits and the written exponent. The value
//    is then the conversion of a short text of those: the first digits, a 1 after them where a
//    nonzero digit was dropped, and the exponent. That text lies strictly between the same two
//    neighbouring numbers of its last digit's place as the whole text, and no float midpoint lies
//    strictly between two such numbers, so it rounds as the whole text does.
#pragma once

#include <cstdint>

#include "scan_status.h"

namespace scan {

class LongInteger {
  public:
    // Whether the number continues with `c`; once it does not, no more characters are offered.
    bool take(char c);
    ScanStatus status() const;
    std::int32_t value() const;
    // The number's first characters, as the diagnostic quotes them.
    static constexpr int shownLength = 20;
    const char* shown() const { return shown_; }
    int shownCount() const { return shownCount_; }

  private:
    bool signTaken_ = false;
    bool negative_ = false;
    bool gotDigit_ = false;
    std::uint64_t magnitude_ = 0;
    char shown_[shownLength] = {};
    int shownCount_ = 0;
};

class LongReal {
  public:
    bool take(char c);
    ScanStatus status() const;
    // The float the C library's conversion gives for the text taken.
    float value() const;

    // Significant digits kept: a float midpoint has at most 113, written out in full.
    static constexpr int keptDecimalDigits = 120;
    // Of a hexadecimal mantissa: the float's 24 bits lie in its first seven digits.
    static constexpr int keptHexadecimalDigits = 16;

  private:
    enum class State {
        start,           // nothing taken
        afterSign,       // a sign
        afterZero,       // a first digit 0: "0x" may follow
        mantissa,        // digits, and a point among them or not
        exponentLetter,  // "e" or "p" after a digit
        exponentSign,    // its sign
        exponent,        // its digits
    };
    void takeDigit(int value);

    State state_ = State::start;
    bool negative_ = false;
    bool hexadecimal_ = false;
    bool pointTaken_ = false;
    bool gotDigit_ = false;  // of the mantissa, zeros included
    char kept_[keptDecimalDigits] = {};
    int keptCount_ = 0;
    bool droppedNonzero_ = false;
    // The kept digits, read as one integer, times the base to this power (two for hexadecimal
    // text, as its exponent counts) is the mantissa's value.
    std::int64_t scale_ = 0;
    bool negativeExponent_ = false;
    bool gotExponentDigit_ = false;
    std::int64_t written_ = 0;  // the exponent's digits, saturated below 10^18
};

}  // namespace scan
