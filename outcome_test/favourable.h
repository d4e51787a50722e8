// When a simulated configuration counts as at least as favourable as the observed one.
#pragma once

#include <cstdint>

// At least one Bad draw, and good / bad >= observedRatio with both converted to double: the
// quotient is formed as the observed ratio was, so equal proportions compare equal. A NaN ratio
// makes the comparison false, and so no configuration counts against it or against +infinity.
inline bool isAtLeastAsFavourable(std::int64_t good, std::int64_t bad, double observedRatio) {
    return bad >= 1 && static_cast<double>(good) / static_cast<double>(bad) >= observedRatio;
}
