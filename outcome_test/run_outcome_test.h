// The outcome test of one comparison file: Good, Bad and Id counts per scale value, and how often
// random outcomes look at least as favourable.
#pragma once

#include <cstdint>

// The counters of one scale value. 64 bits, so that no count and no 100 x count ever wraps.
struct ScaleTally {
    std::int64_t total;
    std::int64_t good;
    std::int64_t bad;
    std::int64_t id;
};

// Reads `path`, prints the five scale blocks and returns the exit status; a failure ends the
// process from inside (see run_failure.h). `program` names the program in diagnostics.
int runOutcomeTest(const char* program, const char* path);
