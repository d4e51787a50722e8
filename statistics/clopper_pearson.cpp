#include "clopper_pearson.h"

#include <boost/math/special_functions/beta.hpp>
#include <limits>

ShareInterval clopperPearson(std::int64_t good, std::int64_t records, double errorProbability) {
    if (records <= 0 || good < 0 || good > records) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return {nan, nan};
    }
    const double g = static_cast<double>(good);
    // From the counts, not from their doubles: past 2^53 those are rounded, and their difference
    // can come out as 0 where a record is not Good.
    const double notGood = static_cast<double>(records - good);
    const double tail = errorProbability / 2.0;
    ShareInterval interval{0.0, 1.0};
    if (good > 0) {
        interval.low = boost::math::ibeta_inv(g, notGood + 1.0, tail);
    }
    if (good < records) {
        // The upper quantile from the complement, so that a tail of 1e-3 is not rounded into
        // 1 - 1e-3 before the inversion.
        interval.high = boost::math::ibetac_inv(g + 1.0, notGood, tail);
    }
    return interval;
}
