#include "additive_feedback_generator.h"

#include <cstring>

namespace {

// Four lanes of 32 bits; the compilers lower this to SSE2 on x86-64 and to NEON on AArch64.
typedef std::uint32_t Lanes __attribute__((vector_size(16)));

inline Lanes load(const std::uint32_t* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store(std::uint32_t* p, Lanes v) {
    std::memcpy(p, &v, sizeof v);
}

}  // namespace

feedback::Window feedback::seededWindow() {
    std::uint32_t r[344];
    r[0] = 1;
    for (int i = 1; i < 31; ++i) {
        r[i] = static_cast<std::uint32_t>((16807ull * r[i - 1]) % 2147483647ull);
    }
    for (int i = 31; i < 34; ++i) {
        r[i] = r[i - 31];
    }
    for (int i = 34; i < 344; ++i) {
        r[i] = r[i - 31] + r[i - 3];
    }
    Window window;
    std::memcpy(window.data(), r + 344 - lag, sizeof window);
    return window;
}

AdditiveFeedbackGenerator::AdditiveFeedbackGenerator(const feedback::Window& window) {
    std::memcpy(state_ + blockSize, window.data(), sizeof window);
}

const std::uint32_t* AdditiveFeedbackGenerator::nextBlock() {
    std::uint32_t* const s = state_;
    std::memmove(s, s + blockSize, lag * sizeof s[0]);
    // s[k] = s[k-31] + s[k-3]. Step k computes s[k], s[k+1], s[k+2] from s[k-3..k-1] (the
    // previous step's first three lanes, kept in a register) and s[k-31..k-29]. The fourth lane is
    // garbage; it lands in s[k+3], which the next step overwrites.
    Lanes previous = load(s + lag - 3);
    for (std::size_t k = lag; k < lag + blockSize; k += 3) {
        const Lanes next = previous + load(s + k - lag);
        store(s + k, next);
        previous = next;
    }
    return s + lag;
}

feedback::Window AdditiveFeedbackGenerator::windowBefore(std::size_t index) const {
    feedback::Window window;
    std::memcpy(window.data(), state_ + index, sizeof window);
    return window;
}
