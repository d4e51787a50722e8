// The scale values the experiments use: 2, 4, 8, 16 and 32, in report order.
#pragma once

#include <cstdint>

inline constexpr int scaleValueCount = 5;
inline constexpr std::int32_t scaleValues[scaleValueCount] = {2, 4, 8, 16, 32};

// Position of `scale` in scaleValues, or -1 for any other value.
inline int scaleIndex(std::int32_t scale) {
    switch (scale) {
        case 2:
            return 0;
        case 4:
            return 1;
        case 8:
            return 2;
        case 16:
            return 3;
        case 32:
            return 4;
        default:
            return -1;
    }
}
