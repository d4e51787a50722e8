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
// Whether this really is the platform's rand() is not assumed: see draw_source.cpp, which checks
// it against rand() before use and falls back to rand() where it differs.
#pragma once

#include <cstddef>
#include <cstdint>

class AdditiveFeedbackGenerator {
  public:
    // Results per block; a multiple of three, so that a block is a whole number of vector steps.
    static constexpr std::size_t blockSize = 4095;

    AdditiveFeedbackGenerator();

    // The next blockSize results, rand()'s values in order, each in 0 to 2^31 - 1.
    const std::uint32_t* nextBlock();

  private:
    static constexpr std::size_t lag = 31;
    // The last `lag` values of the recurrence, then room for one block and for the vector step's
    // spare lane.
    std::uint32_t state_[lag + blockSize + 1];
    std::uint32_t results_[blockSize];
};
