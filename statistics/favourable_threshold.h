// The fewest Good draws that make a configuration with a given Bad count count.
#pragma once

#include <cstdint>

// The smallest good in [0, limit) with static_cast<double>(good) / static_cast<double>(bad) >=
// observedRatio, the comparison the simulation makes (favourable.h), or `limit` if there is none
// below it. bad >= 1. The quotient rounds, so ceil(observedRatio * bad) can be one off either
// way; the answer is settled by the comparison itself.
std::int64_t favourableGoodThreshold(std::int64_t bad, double observedRatio, std::int64_t limit);
