// The probability that the outcome test's simulation estimates, computed instead of simulated.
#pragma once

#include <cstdint>

// The probability that `drawCount` outcomes, each independently Good, Bad or Id with probability
// 1/3, are at least as favourable as `observedRatio` (favourable.h: at least one Bad draw, and
// good / bad >= observedRatio in double arithmetic). This is the number prop() estimates from
// its configurations:
//
//     P = sum over b = 1..n of C(n, b) (1/3)^b (2/3)^(n-b) x P[Binomial(n - b, 1/2) >= t(b)]
//
// with t(b) = favourableGoodThreshold(b, observedRatio, n - b + 1). 0 for no draws, for a NaN
// ratio and for +infinity; 1 - (2/3)^n for a ratio of 0 or less. Terms left out add up to below
// 2e-17 and the rounding of the long double sums to below 1e-14 for n up to 10^7 (2e-13 at
// 2^31 - 1); O(sqrt(n)) work, a few milliseconds at 2^31 - 1.
double favourableProbability(std::int64_t drawCount, double observedRatio);
