// The notice printed before each file is read.
#pragma once

#include <cstdio>
#include <string>

// Flushed at once, so that a user watching a pipe sees which file is being read. Nothing if
// `notices` is null.
inline void printOpeningNotice(std::FILE* notices, const std::string& path) {
    if (notices != nullptr) {
        std::fprintf(notices, "Opening file:%s\nPlease wait...\n", path.c_str());
        std::fflush(notices);
    }
}
