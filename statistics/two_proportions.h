// Two shares of Good records compared: the share of A against the share of B, each from its own
// records. The figures of a comparison of two result sets, level by level.
#pragma once

#include <cstdint>
#include <vector>

#include "clopper_pearson.h"
#include "settings.h"

// The Wilson score interval of `good` out of `records` at confidence 1 - errorProbability: the
// shares p whose normal test, with the variance p (1 - p) / records of p itself, does not reject
// the observed share at that level. NaN at both ends for no records.
ShareInterval wilsonInterval(std::int64_t good, std::int64_t records,
                             double errorProbability = static_cast<double>(delta));

// The interval of share_b - share_a by Newcombe's hybrid score method (his method 10): the
// difference moved down by the root of the squared distances from each share to the end of its
// Wilson interval that lowers the difference, and up likewise. NaN for no records on either side.
ShareInterval newcombeDifference(std::int64_t goodA, std::int64_t recordsA, std::int64_t goodB,
                                 std::int64_t recordsB,
                                 double errorProbability = static_cast<double>(delta));

// The two-sided p-value of Fisher's exact test on the table
//     goodA  recordsA - goodA
//     goodB  recordsB - goodB
// given its margins: the probability of the observed table and of every table on the far side of
// the mode no more probable than it, within a relative tolerance of 1e-7, so that tables whose
// probabilities are equal but computed a rounding apart count alike. The observed side's tail is
// the tail beyond the observed table. 1 for a table with an empty row or column, NaN for counts
// that cannot be (or a table of more than 2^62 records). From Boost.Math's hypergeometric
// distribution up to 104,723 records, where its probabilities are exact, and from
// fisherExactTwoSidedWide() past them.
double fisherExactTwoSided(std::int64_t goodA, std::int64_t recordsA, std::int64_t goodB,
                           std::int64_t recordsB);

// The same p-value for any table of up to 2^62 records, from this library's own hypergeometric
// probabilities and tails in long double (hypergeometric.h): within about 1e-16 of it, though
// not to the last bit of Boost.Math's.
double fisherExactTwoSidedWide(std::int64_t goodA, std::int64_t recordsA, std::int64_t goodB,
                               std::int64_t recordsB);

// Holm's step-down adjustment of p-values for testing them all together: the i-th smallest of m
// is multiplied by m - i + 1, made no smaller than the adjusted values before it, and capped at
// 1. NaN entries are no test: they stay NaN and do not count in m. In the order given.
std::vector<double> holmAdjusted(const std::vector<double>& pValues);
