#include "clopper_pearson.h"

#include <boost/math/special_functions/beta.hpp>
#include <boost/math/tools/roots.hpp>
#include <cstdint>
#include <limits>

namespace {

// The x in [0, 1] where the monotone `tailAt(x)` equals `tail`, found by bracketing.
template <typename TailAt>
double rootOf(TailAt tailAt, double tail) {
    const auto gap = [&](double x) { return tailAt(x) - tail; };
    std::uintmax_t iterations = 200;
    const auto [low, high] = boost::math::tools::toms748_solve(
        gap, 0.0, 1.0, gap(0.0), gap(1.0), boost::math::tools::eps_tolerance<double>(), iterations);
    return low + (high - low) / 2;
}

// Boost.Math's inversions give up (an evaluation_error) on many shares of a hundred billion
// records and more, which a merged tally can hold: their first guess then needs a longer series
// than they allow. The incomplete beta itself is computed there all the same, so the quantile is
// then the root of it.
double lowEnd(double a, double b, double tail) {
    try {
        return boost::math::ibeta_inv(a, b, tail);
    } catch (const boost::math::evaluation_error&) {
        return rootOf([a, b](double x) { return boost::math::ibeta(a, b, x); }, tail);
    }
}

double highEnd(double a, double b, double tail) {
    try {
        return boost::math::ibetac_inv(a, b, tail);
    } catch (const boost::math::evaluation_error&) {
        return rootOf([a, b](double x) { return boost::math::ibetac(a, b, x); }, tail);
    }
}

}  // namespace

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
        interval.low = lowEnd(g, notGood + 1.0, tail);
    }
    if (good < records) {
        // The upper quantile from the complement, so that a tail of 1e-3 is not rounded into
        // 1 - 1e-3 before the inversion.
        interval.high = highEnd(g + 1.0, notGood, tail);
    }
    return interval;
}
