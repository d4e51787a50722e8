// Jumping the additive feedback recurrence ahead by any number of steps without stepping it.
//
// The recurrence r[n+31] = r[n+28] + r[n] (mod 2^32) is linear, so with E the shift of the
// sequence by one, (E^31 - E^28 - 1) r = 0. Dividing x^k by f(x) = x^31 - x^28 - 1 (f is monic, so
// this works over the integers mod 2^32) leaves a remainder a_0 + a_1 x + ... + a_30 x^30, and then
//
//     r[n+k] = a_0 r[n] + a_1 r[n+1] + ... + a_30 r[n+30]
//
// for every n: the value k steps ahead is a fixed combination of the current window. The
// remainder is found by squaring and multiplying polynomials modulo f, about 2 log2(k) products
// of 31 by 31 coefficients. This is what lets the simulation run several stretches of the one
// sequence side by side.
#pragma once

#include <cstdint>

#include "additive_feedback_generator.h"

namespace feedback {

// Coefficients a_0 to a_30 of x^steps mod f.
using JumpPolynomial = std::array<std::uint32_t, lag>;

JumpPolynomial jumpPolynomial(std::uint64_t steps);

// The window `steps` values after `window`, for the polynomial of that many steps.
Window jump(const JumpPolynomial& polynomial, const Window& window);

}  // namespace feedback
