// The exact (Clopper-Pearson) interval of one level's share.
#pragma once

#include <cstdint>

#include "settings.h"

struct ShareInterval {
    double low = 0;
    double high = 0;
};

// The interval at confidence 1 - errorProbability for `good` Good records out of `records`: the
// errorProbability / 2 quantile of Beta(good, records - good + 1) and the 1 - errorProbability / 2
// quantile of Beta(good + 1, records - good), with 0 as the low end for no Good record and 1 as the
// high end for all Good. Each end leaves at most errorProbability / 2 on its side whatever the true
// share, which is why it is wider than intervals from the normal approximation. Both ends NaN for
// no records, or for counts that cannot be (good < 0 or good > records).
ShareInterval clopperPearson(std::int64_t good, std::int64_t records,
                             double errorProbability = static_cast<double>(delta));
