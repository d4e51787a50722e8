// The C library's rand() on this platform, stepped inline.
//
// rand() from its untouched state (the same as after srand(1)) is an additive feedback generator:
//
//     r[0] = 1
//     r[i] = (16807 * r[i-1]) mod 2147483647      for i = 1 to 30
//     r[i] = r[i-31]                              for i = 31 to 33
//     r[i] = (r[i-31] + r[i-3]) mod 2^32           for i >= 34
//
// and its k-th result (k = 0, 1, ...) is r[k+344] >> 1: the first 310 values after seeding are
// never returned. Each rand() call pays for a lock and a function call; the recurrence itself is
// one addition, and three consecutive values never depend on each other, so a block of them is
// computed three at a time in one vector addition.
//
// Whether this really is the platform's rand() is not assumed: draw_source.cpp checks it against
// rand() before use and falls back to rand() where it differs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace feedback {

inline constexpr std::size_t lag = 31;

// The last 31 values of the recurrence, oldest first: all that decides the values to come.
using Window = std::array<std::uint32_t, lag>;

// The window from which rand()'s first result, r[344], is formed: r[313] to r[343].
Window seededWindow();

// rand()'s result from a recurrence value.
inline std::uint32_t result(std::uint32_t value) {
    return value >> 1;
}

}  // namespace feedback

class AdditiveFeedbackGenerator {
  public:
    // Values per block; a multiple of three, so that a block is a whole number of vector steps.
    static constexpr std::size_t blockSize = 4095;

    explicit AdditiveFeedbackGenerator(const feedback::Window& window = feedback::seededWindow());

    // The next blockSize recurrence values, in order (rand()'s results are feedback::result() of
    // them). Valid until the next call.
    const std::uint32_t* nextBlock();

    // The window that ends just before value `index` of the current block (0 to blockSize).
    feedback::Window windowBefore(std::size_t index) const;

  private:
    static constexpr std::size_t lag = feedback::lag;
    // The window before the block, the block, and room for the vector step's spare lane. The
    // window of the next block is the last `lag` values of this one; it is moved to the front when
    // the next block is made, so that windowBefore() can still see it until then.
    std::uint32_t state_[lag + blockSize + 1];
};
