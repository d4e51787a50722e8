// How the scan of one number ended, shared by the integer and the real scanner.
#pragma once

namespace scan {

enum class ScanStatus {
    ok,
    noNumber,    // the text does not start a number of the expected kind
    outOfRange,  // an integer outside the 32-bit signed range
    tooLong,     // a number longer than maxNumberLength characters
};

// The longest number, sign and leading zeros included, that the reader takes. The reader keeps at
// least this much text (and two characters more) in its buffer before it scans a number, so that
// a number never has to be pieced together across two buffer fills.
inline constexpr long maxNumberLength = 1000;

}  // namespace scan
