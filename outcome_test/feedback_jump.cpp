#include "feedback_jump.h"

namespace feedback {

namespace {

// Multiplies by x modulo f: x^31 = x^28 + 1.
JumpPolynomial timesX(const JumpPolynomial& p) {
    JumpPolynomial q;
    const std::uint32_t top = p[lag - 1];
    for (std::size_t i = lag - 1; i > 0; --i) {
        q[i] = p[i - 1];
    }
    q[0] = top;
    q[28] += top;
    return q;
}

JumpPolynomial product(const JumpPolynomial& a, const JumpPolynomial& b) {
    std::uint32_t full[2 * lag - 1] = {};
    for (std::size_t i = 0; i < lag; ++i) {
        for (std::size_t j = 0; j < lag; ++j) {
            full[i + j] += a[i] * b[j];
        }
    }
    // From the top down, x^d = x^(d-31) * x^31 = x^(d-3) + x^(d-31).
    for (std::size_t d = 2 * lag - 2; d >= lag; --d) {
        full[d - 3] += full[d];
        full[d - lag] += full[d];
    }
    JumpPolynomial p;
    for (std::size_t i = 0; i < lag; ++i) {
        p[i] = full[i];
    }
    return p;
}

}  // namespace

JumpPolynomial jumpPolynomial(std::uint64_t steps) {
    JumpPolynomial p{};
    p[0] = 1;
    for (int bit = 63; bit >= 0; --bit) {
        p = product(p, p);
        if ((steps >> bit) & 1) {
            p = timesX(p);
        }
    }
    return p;
}

Window jump(const JumpPolynomial& polynomial, const Window& window) {
    // Value k of the new window is x^(steps + k) mod f applied to the old one.
    Window next;
    JumpPolynomial p = polynomial;
    for (std::size_t k = 0; k < lag; ++k) {
        std::uint32_t value = 0;
        for (std::size_t c = 0; c < lag; ++c) {
            value += p[c] * window[c];
        }
        next[k] = value;
        p = timesX(p);
    }
    return next;
}

}  // namespace feedback
