// Conversion of hexadecimal real text ("0x1.8p3", "-0X.Cp-2", "0xA") to the float that strtof
// gives for it.
//
// Hexadecimal text is binary text: each digit is four bits, so its value is an integer times a
// power of two, and the nearest float is found by rounding that integer's bits, with no decimal
// arithmetic and no big numbers. Only the first sixteen significant digits are kept; any digit
// after them matters to the rounding only as "something nonzero was there". Results below float's
// normal range go to strtof itself (see scan_hexadecimal.cpp).
#pragma once

namespace scan {

// [begin, end) is the text the scan collected: an optional sign, "0x" or "0X", hexadecimal digits
// with at most one point (perhaps no digit at all: "0x." reads as 0), and an optional "p" or "P"
// with an optional sign and decimal digits. An exponent without digits counts as none, as strtof
// reads it.
float convertHexadecimalText(const char* begin, const char* end);

}  // namespace scan
