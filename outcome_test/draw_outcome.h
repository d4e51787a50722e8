// Which outcome a draw is, without a division.
//
// A draw's outcome is its value x (rand()'s result) mod 3: 0 Good, 2 Bad, 1 Id. The remainder is
// read off m = x * inverse(3) mod 2^32 instead, which sorts the residues into three ranges:
// x = 3q maps to q, x = 3q + 2 to q + 2 * inverse(3) = q + 0x55555556, and x = 3q + 1 to
// q + 0xAAAAAAAB, with q < 2^31 / 3. So m <= 0x55555555 is Good, m - 0x55555556 <= 0x55555554 is
// Bad, and the rest is Id. A multiplication and two compares vectorise well, where a division
// does not; the scalar and the vector loops use the same constants.
#pragma once

#include <cstdint>

namespace draw {

inline constexpr std::uint32_t inverseOfThree = 0xAAAAAAABu;
inline constexpr std::uint32_t goodLimit = 0x55555555u;
inline constexpr std::uint32_t badStart = 0x55555556u;
inline constexpr std::uint32_t badWidth = 0x55555554u;

}  // namespace draw
