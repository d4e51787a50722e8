// Text for the number scans called on their own.
#pragma once

#include <string>

// The text followed by the eight bytes that the scans may read beyond it, as they load digits
// eight at a time: the reader's buffer holds as many after its text. The first is a NUL, which
// ends any number.
inline std::string scanText(const std::string& text) {
    return text + std::string(8, '\0');
}
