// The Hoeffding half-width of one level's share.
#pragma once

#include <cstdint>

#include "settings.h"

// The two-sided Hoeffding half-width, as a fraction, for a share estimated from `records`
// records: sqrt(ln(2 / errorProbability) / (2 records)), formed as the ranking report forms its
// closing half-width, so that a level holding every record gets the report's value to the bit.
// The default is the report's delta, widened from single precision as the report widens it.
// NaN for no records: a level without records has no share to bound.
double levelHoeffdingHalfWidth(std::int64_t records,
                               double errorProbability = static_cast<double>(delta));
