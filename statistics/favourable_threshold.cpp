#include "favourable_threshold.h"

#include <cmath>

std::int64_t favourableGoodThreshold(std::int64_t bad, double observedRatio, std::int64_t limit) {
    const double b = static_cast<double>(bad);
    const auto counts = [&](std::int64_t good) {
        return static_cast<double>(good) / b >= observedRatio;
    };
    // The guess is within a step or two of the answer: the product and the quotient each round
    // by half a unit in the last place. An infinite or NaN guess, or one past the limit, starts
    // at the limit.
    const double guess = std::ceil(observedRatio * b);
    std::int64_t good = limit;
    if (guess < static_cast<double>(limit)) {
        good = guess > 0 ? static_cast<std::int64_t>(guess) : 0;
    }
    // The quotient never decreases as good grows, so walking down while the one below still
    // counts and then up while this one does not ends at the smallest that counts.
    while (good > 0 && counts(good - 1)) {
        --good;
    }
    while (good < limit && !counts(good)) {
        ++good;
    }
    return good;
}
