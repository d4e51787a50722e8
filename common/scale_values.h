// The scale values the experiments use: 2, 4, 8, 16 and 32, in report order.
#pragma once

#include <cstdint>

inline constexpr int scaleValueCount = 5;
inline constexpr std::int32_t scaleValues[scaleValueCount] = {2, 4, 8, 16, 32};

// Position of `scale` in scaleValues, or -1 for any other value. Written without branches: the
// scale values of consecutive records follow no pattern, and a jump table would mispredict on
// most of them.
inline int scaleIndex(std::int32_t scale) {
    const auto value = static_cast<std::uint32_t>(scale);
    const bool expected = value >= 2 && value <= 32 && (value & (value - 1)) == 0;
    return expected ? __builtin_ctz(value) - 1 : -1;
}
