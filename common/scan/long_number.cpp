#include "long_number.h"

#include <cstdio>

#include "scan_chars.h"
#include "scan_real.h"

namespace scan {

namespace {

// Saturation points, far beyond anything that can change a float, yet far below the 64-bit
// range, so that no sum of them with a count of characters can overflow.
constexpr std::uint64_t integerSaturation = std::uint64_t{1} << 31;
// The exponent's digits grow up to below 10^18.
constexpr std::int64_t exponentSaturation = 100'000'000'000'000'000;  // 10^17
// The exponent written into the short text: beyond this, every mantissa of kept digits
// overflows or underflows alike.
constexpr std::int64_t writtenExponentLimit = 1'000'000;

int hexadecimalValue(char c) {
    return isDigit(c) ? c - '0' : toLower(c) - 'a' + 10;
}

}  // namespace

bool LongInteger::take(char c) {
    if (!signTaken_ && !gotDigit_ && (c == '+' || c == '-')) {
        signTaken_ = true;
        negative_ = (c == '-');
    } else if (isDigit(c)) {
        gotDigit_ = true;
        magnitude_ = magnitude_ * 10 + static_cast<unsigned>(c - '0');
        magnitude_ = magnitude_ > integerSaturation ? integerSaturation + 1 : magnitude_;
    } else {
        return false;
    }
    if (shownCount_ < shownLength) {
        shown_[shownCount_++] = c;
    }
    return true;
}

ScanStatus LongInteger::status() const {
    if (!gotDigit_) {
        return ScanStatus::noNumber;
    }
    return magnitude_ > integerSaturation - (negative_ ? 0 : 1) ? ScanStatus::outOfRange
                                                                : ScanStatus::ok;
}

std::int32_t LongInteger::value() const {
    const auto value = static_cast<std::int64_t>(magnitude_);
    return static_cast<std::int32_t>(negative_ ? -value : value);
}

void LongReal::takeDigit(int value) {
    gotDigit_ = true;
    const int step = hexadecimal_ ? 4 : 1;
    const int kept = hexadecimal_ ? keptHexadecimalDigits : keptDecimalDigits;
    if (keptCount_ == 0 && value == 0) {
        scale_ -= pointTaken_ ? step : 0;  // a leading zero: a place, but no digit
    } else if (keptCount_ < kept) {
        kept_[keptCount_++] = static_cast<char>(value);
        scale_ -= pointTaken_ ? step : 0;
    } else {
        droppedNonzero_ |= value != 0;
        scale_ += pointTaken_ ? 0 : step;
    }
}

// The states follow the C library's collecting of a "%f" text with one character of look-ahead:
// an exponent letter is taken after a mantissa digit, and a sign right after the letter, even
// where no digit follows them.
bool LongReal::take(char c) {
    switch (state_) {
        case State::start:
            if (c == '+' || c == '-') {
                negative_ = (c == '-');
                state_ = State::afterSign;
                return true;
            }
            [[fallthrough]];
        case State::afterSign:
            if (c == '0') {
                takeDigit(0);
                state_ = State::afterZero;
                return true;
            }
            if (isDigit(c) || c == '.') {
                state_ = State::mantissa;
                return take(c);
            }
            return false;
        case State::afterZero:
            if (toLower(c) == 'x') {
                hexadecimal_ = true;
                gotDigit_ = false;  // the prefix's zero is no digit of the mantissa
                state_ = State::mantissa;
                return true;
            }
            state_ = State::mantissa;
            return take(c);
        case State::mantissa:
            if (hexadecimal_ ? isHexDigit(c) : isDigit(c)) {
                takeDigit(hexadecimalValue(c));
                return true;
            }
            if (c == '.' && !pointTaken_) {
                pointTaken_ = true;
                return true;
            }
            if (gotDigit_ && toLower(c) == (hexadecimal_ ? 'p' : 'e')) {
                state_ = State::exponentLetter;
                return true;
            }
            return false;
        case State::exponentLetter:
            if (c == '+' || c == '-') {
                negativeExponent_ = (c == '-');
                state_ = State::exponentSign;
                return true;
            }
            [[fallthrough]];
        case State::exponentSign:
        case State::exponent:
            if (isDigit(c)) {
                gotExponentDigit_ = true;
                state_ = State::exponent;
                if (written_ < exponentSaturation) {
                    written_ = written_ * 10 + (c - '0');
                }
                return true;
            }
            return false;
    }
    return false;
}

ScanStatus LongReal::status() const {
    // "0x." converts as 0, as the C library's scan has it; "0x" and "." alone convert nothing.
    const bool number = gotDigit_ || (hexadecimal_ && pointTaken_);
    return number ? ScanStatus::ok : ScanStatus::noNumber;
}

float LongReal::value() const {
    if (keptCount_ == 0) {
        return negative_ ? -0.0f : 0.0f;
    }
    // sign, "0x", the kept digits and a digit for the dropped ones, the exponent letter, its
    // sign and up to seven digits, and the NUL
    char text[1 + 2 + keptDecimalDigits + 1 + 1 + 1 + 7 + 1];
    int n = 0;
    if (negative_) {
        text[n++] = '-';
    }
    if (hexadecimal_) {
        text[n++] = '0';
        text[n++] = 'x';
    }
    for (int i = 0; i < keptCount_; ++i) {
        text[n++] = "0123456789abcdef"[static_cast<int>(kept_[i])];
    }
    std::int64_t exponent = scale_;
    if (gotExponentDigit_) {
        exponent += negativeExponent_ ? -written_ : written_;
    }
    if (droppedNonzero_) {
        text[n++] = '1';
        exponent -= hexadecimal_ ? 4 : 1;
    }
    exponent = exponent < -writtenExponentLimit  ? -writtenExponentLimit
               : exponent > writtenExponentLimit ? writtenExponentLimit
                                                 : exponent;
    std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "%c%ld",
                  hexadecimal_ ? 'p' : 'e', static_cast<long>(exponent));
    return strtofInTheCLocale(text);
}

}  // namespace scan
