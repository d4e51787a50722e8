// Comparison-file text in every spelling the record scan accepts, for the differential tests.
#pragma once

#include <cstdint>
#include <string>

#include "record_generator.h"

using SpellingOptions = RecordSpelling;

// `count` well-formed records of values over each field's whole range, the same text for the same
// seed.
std::string spelledRecords(std::uint64_t seed, int count, const SpellingOptions& options);

// One real in a random spelling (possibly not a number at all), for the single-field tests.
std::string spelledRealField(std::uint64_t& state);
