// How the scan of one number ended, shared by the integer and the real scanner.
#pragma once

namespace scan {

enum class ScanStatus {
    ok,
    noNumber,    // the text does not start a number of the expected kind
    outOfRange,  // an integer outside the 32-bit signed range
    tooLong,     // longer than bufferedNumberLength characters: read again as it arrives
};

// The longest number, sign and leading zeros included, that the scans read straight from the
// buffer. The reader keeps at least this much text (and two characters more) in its buffer before
// it scans a number, so that such a number never has to be pieced together across two buffer
// fills; a longer one is read again from its start, a character at a time (long_number.h).
inline constexpr long bufferedNumberLength = 1000;

}  // namespace scan
