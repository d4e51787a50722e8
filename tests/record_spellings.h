// Comparison-file text in every spelling the record scan accepts, for the differential tests.
#pragma once

#include <cstdint>
#include <string>

struct SpellingOptions {
    bool exoticReals = true;     // hexadecimal, inf/infinity/nan in any case, "1e" and "1e+" forms
    bool exoticIntegers = true;  // signs, leading zeros
    bool gluedFields = true;     // no white space where the next field cannot continue the last
    bool longRuns = false;       // white space runs and numbers of hundreds of characters
};

// `count` well-formed records, the same text for the same seed.
std::string spelledRecords(std::uint64_t seed, int count, const SpellingOptions& options);

// One real in a random spelling (possibly not a number at all), for the single-field tests.
std::string spelledRealField(std::uint64_t& state);
