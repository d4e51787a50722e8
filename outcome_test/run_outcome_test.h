// The outcome test of one comparison file: Good, Bad and Id counts per scale value, and how often
// random outcomes look at least as favourable.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "input_failure.h"
#include "scale_values.h"

class DrawSource;

// The counters of one scale value. 64 bits, so that no count and no 100 x count ever wraps.
struct ScaleTally {
    std::int64_t total;
    std::int64_t good;
    std::int64_t bad;
    std::int64_t id;
};

struct OutcomeTally {
    std::int64_t recordCount = 0;  // every record read, also those of other scale values
    ScaleTally scales[scaleValueCount] = {};
};

// Reads one file into `tally`, with its notice on `notices` (none if null). Records of other
// scale values are counted as read but are not part of the test. Returns the failure, if any.
std::optional<InputFailure> tallyOutcomes(const std::string& path, std::FILE* notices,
                                          OpenInput open, OutcomeTally& tally);

// 100 x count / total, formed as a product of integers first, then a quotient of doubles; a scale
// value without records gives 0 / 0, a NaN, which prints as the C library prints it.
double percentage(std::int64_t count, std::int64_t total);

// Good / Bad in double: +inf for no Bad, NaN for neither.
double observedRatio(const ScaleTally& tally);

// The simulated fraction for one scale value, its draws taken from `draws`. Flushes standard
// output first (prop.h).
double simulatedFraction(const ScaleTally& tally, DrawSource& draws);

// The report's block for one scale value.
void printScaleBlock(std::FILE* out, int scale, const ScaleTally& tally, double fraction);

// Reads `path`, prints the five scale blocks and returns the exit status; a failure ends the
// process from inside (see run_failure.h). `program` names the program in diagnostics.
int runOutcomeTest(const char* program, const char* path);
