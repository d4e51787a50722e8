#include "two_proportions.h"

#include <algorithm>
#include <boost/math/distributions/hypergeometric.hpp>
#include <boost/math/distributions/normal.hpp>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// In double throughout: promoting to long double would make the cross builds' software quad
// precision the cost of every probability, for digits the tolerance below does not need.
using Policy = boost::math::policies::policy<boost::math::policies::promote_double<false>>;
using Hypergeometric = boost::math::hypergeometric_distribution<double, Policy>;

// Two probabilities this close, relative to the larger, are the same probability computed by
// different roundings.
constexpr double relativeTolerance = 1e-7;

// The distribution of the table's top left count given its margins, with the probabilities of
// counts outside its support taken as 0 instead of an error.
class TopLeftCount {
  public:
    // rowA: the first row's total; column: the first column's total; total: all records.
    TopLeftCount(std::int64_t rowA, std::int64_t column, std::int64_t total)
        : lowest_(std::max<std::int64_t>(0, column - (total - rowA))),
          highest_(std::min(rowA, column)),
          distribution_(static_cast<unsigned>(rowA), static_cast<unsigned>(column),
                        static_cast<unsigned>(total)) {}

    double pmf(std::int64_t x) const {
        if (x < lowest_ || x > highest_) {
            return 0.0;
        }
        return boost::math::pdf(distribution_, static_cast<unsigned>(x));
    }
    // P[X <= x]
    double cdf(std::int64_t x) const {
        if (x < lowest_) {
            return 0.0;
        }
        if (x >= highest_) {
            return 1.0;
        }
        return boost::math::cdf(distribution_, static_cast<unsigned>(x));
    }
    // P[X > x], from the complement so that a small upper tail keeps its digits.
    double sf(std::int64_t x) const {
        if (x < lowest_) {
            return 1.0;
        }
        if (x >= highest_) {
            return 0.0;
        }
        return boost::math::cdf(boost::math::complement(distribution_, static_cast<unsigned>(x)));
    }

  private:
    std::int64_t lowest_;
    std::int64_t highest_;
    Hypergeometric distribution_;
};

// The x in [lo, hi] with f(x) <= target < f(x + 1), for f ascending there: a binary search that
// may end one below lo when even f(lo) exceeds the target.
template <typename F>
std::int64_t lastAtMost(F f, double target, std::int64_t lo, std::int64_t hi) {
    while (lo < hi) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        const double value = f(mid);
        if (value < target) {
            lo = mid + 1;
        } else if (value > target) {
            hi = mid - 1;
        } else {
            return mid;
        }
    }
    return f(lo) <= target ? lo : lo - 1;
}

}  // namespace

ShareInterval wilsonInterval(std::int64_t good, std::int64_t records, double errorProbability) {
    if (records <= 0 || good < 0 || good > records) {
        return {notANumber, notANumber};
    }
    const double z = boost::math::quantile(
        boost::math::complement(boost::math::normal_distribution<double>(), errorProbability / 2));
    const double n = static_cast<double>(records);
    const double p = static_cast<double>(good) / n;
    const double z2 = z * z;
    const double scale = 1.0 + z2 / n;
    const double centre = (p + z2 / (2.0 * n)) / scale;
    const double half = z / scale * std::sqrt(p * (1.0 - p) / n + z2 / (4.0 * n * n));
    // The ends are 0 and 1 exactly for no Good and all Good; rounding would leave a trace.
    return {good == 0 ? 0.0 : std::max(0.0, centre - half),
            good == records ? 1.0 : std::min(1.0, centre + half)};
}

ShareInterval newcombeDifference(std::int64_t goodA, std::int64_t recordsA, std::int64_t goodB,
                                 std::int64_t recordsB, double errorProbability) {
    if (recordsA <= 0 || recordsB <= 0) {
        return {notANumber, notANumber};
    }
    const ShareInterval a = wilsonInterval(goodA, recordsA, errorProbability);
    const ShareInterval b = wilsonInterval(goodB, recordsB, errorProbability);
    const double shareA = static_cast<double>(goodA) / static_cast<double>(recordsA);
    const double shareB = static_cast<double>(goodB) / static_cast<double>(recordsB);
    const double difference = shareB - shareA;
    return {difference - std::hypot(shareB - b.low, a.high - shareA),
            difference + std::hypot(b.high - shareB, shareA - a.low)};
}

double fisherExactTwoSided(std::int64_t goodA, std::int64_t recordsA, std::int64_t goodB,
                           std::int64_t recordsB) {
    const std::int64_t total = recordsA + recordsB;
    // The distribution takes its counts as unsigned; the mode's product below must not wrap.
    constexpr std::int64_t largest = std::numeric_limits<unsigned>::max() - 1;
    if (goodA < 0 || goodB < 0 || goodA > recordsA || goodB > recordsB || total > largest) {
        return notANumber;
    }
    const std::int64_t column = goodA + goodB;
    if (recordsA == 0 || recordsB == 0 || column == 0 || column == total) {
        return 1.0;  // every table with these margins is the observed one
    }
    const TopLeftCount count(recordsA, column, total);
    const auto pmf = [&count](std::int64_t x) { return count.pmf(x); };
    const auto mode = static_cast<std::int64_t>(static_cast<std::uint64_t>(column + 1) *
                                                static_cast<std::uint64_t>(recordsA + 1) /
                                                static_cast<std::uint64_t>(total + 2));
    const double observed = pmf(goodA);
    const double atMode = pmf(mode);
    if (std::abs(observed - atMode) / std::max(observed, atMode) <= relativeTolerance) {
        return 1.0;
    }
    const double bound = observed * (1.0 + relativeTolerance);
    double p = 0;
    if (goodA < mode) {
        p = count.cdf(goodA);
        if (pmf(column) <= bound) {
            // Above the mode the probabilities fall: the tables from just past the last one more
            // probable than the observed one.
            const std::int64_t last =
                lastAtMost([&pmf](std::int64_t x) { return -pmf(x); }, -bound, mode, column);
            p += count.sf(last);
        }
    } else {
        p = count.sf(goodA - 1);
        if (pmf(0) <= bound) {
            p += count.cdf(lastAtMost(pmf, bound, 0, mode));
        }
    }
    return std::min(p, 1.0);
}

std::vector<double> holmAdjusted(const std::vector<double>& pValues) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < pValues.size(); ++i) {
        if (!std::isnan(pValues[i])) {
            order.push_back(i);
        }
    }
    std::stable_sort(order.begin(), order.end(),
                     [&pValues](std::size_t i, std::size_t j) { return pValues[i] < pValues[j]; });
    std::vector<double> adjusted(pValues.size(), notANumber);
    const double tests = static_cast<double>(order.size());
    double floor = 0;
    for (std::size_t rank = 0; rank < order.size(); ++rank) {
        const double scaled = (tests - static_cast<double>(rank)) * pValues[order[rank]];
        floor = std::max(floor, std::min(1.0, scaled));
        adjusted[order[rank]] = floor;
    }
    return adjusted;
}
