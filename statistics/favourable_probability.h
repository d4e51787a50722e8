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
// ratio and for +infinity; 1 - (2/3)^n for a ratio of 0 or less. Absolute error below 1e-16 from
// the terms left out, plus the rounding of long double sums (below 1e-13 for n up to 2^31 - 1);
// O(sqrt(n)) work.
double favourableProbability(std::int64_t drawCount, double observedRatio);
