#include "two_proportions.h"

#include <algorithm>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/special_functions/prime.hpp>
#include <cmath>
#include <limits>
#include <map>

#include "hypergeometric.h"
#include "hypergeometric_probability.h"

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Two probabilities this close, relative to the larger, are the same probability computed by
// different roundings.
constexpr double relativeTolerance = 1e-7;

// The distribution of the table's top left count given its margins, with the probabilities of
// counts outside its support taken as 0 instead of an error.
//
// Boost.Math computes each probability exactly to a few units in the last place, by prime
// factorisation for the tables of up to 104,723 records it is used for, which takes thousands of
// steps. So a probability is computed once and kept, the search for the far tail's edge starts
// from an estimate by log-gamma and checks only where it lands, and the tails are summed from the
// probabilities at hand, in the order and by the recurrence that Boost.Math's own cdf uses, so
// that each tail is what its cdf gives.
class TopLeftCount {
  public:
    // rowA: the first row's total; column: the first column's total; total: all records.
    TopLeftCount(std::int64_t rowA, std::int64_t column, std::int64_t total)
        : rowA_(rowA),
          column_(column),
          total_(total),
          lowest_(std::max<std::int64_t>(0, column - (total - rowA))),
          highest_(std::min(rowA, column)) {}

    std::int64_t lowest() const { return lowest_; }
    std::int64_t highest() const { return highest_; }

    double pmf(std::int64_t x) {
        if (x < lowest_ || x > highest_) {
            return 0.0;
        }
        const auto known = pmf_.find(x);
        if (known != pmf_.end()) {
            return known->second;
        }
        const double p = hypergeometricProbability(
            static_cast<unsigned>(x), static_cast<unsigned>(rowA_), static_cast<unsigned>(column_),
            static_cast<unsigned>(total_));
        pmf_.emplace(x, p);
        return p;
    }

    // An estimate of ln pmf(x) for x in the support, from log-gamma: good to about 1e-16 of the
    // log-factorials, which is far from exact for large tables, but close to the right place.
    double estimatedLogPmf(std::int64_t x) const {
        return logFactorial(rowA_) - logFactorial(x) - logFactorial(rowA_ - x) +
               logFactorial(total_ - rowA_) - logFactorial(column_ - x) -
               logFactorial(total_ - rowA_ - column_ + x) - logFactorial(total_) +
               logFactorial(column_) + logFactorial(total_ - column_);
    }

    // P[X <= x], or with `upper` P[X > x].
    double cdf(std::int64_t x, bool upper) {
        if (x < lowest_) {
            return upper ? 1.0 : 0.0;
        }
        if (x >= highest_) {
            return upper ? 0.0 : 1.0;
        }
        return std::min(1.0, std::max(0.0, summedCdf(x, upper)));
    }

  private:
    static double logFactorial(std::int64_t k) { return std::lgamma(static_cast<double>(k) + 1); }

    // Boost.Math's sum (hypergeometric_cdf_imp): from x towards the nearer end, each term from
    // the one before by the ratio of neighbouring probabilities, until a term no longer counts;
    // the far side as the complement.
    double summedCdf(std::int64_t x, bool invert) {
        const double r = static_cast<double>(rowA_);
        const double n = static_cast<double>(column_);
        const double big = static_cast<double>(total_);
        const double mode = std::floor((r + 1) * (n + 1) / (big + 2));
        const double epsilon = std::numeric_limits<double>::epsilon();
        double result = 0;
        if (static_cast<double>(x) < mode) {
            result = pmf(x);
            double diff = result;
            while (diff > (invert ? 1.0 : result) * epsilon) {
                const auto t = static_cast<double>(x);
                diff = t * static_cast<double>(total_ + x - column_ - rowA_) * diff /
                       (static_cast<double>(1 + column_ - x) * static_cast<double>(1 + rowA_ - x));
                result += diff;
                if (x == lowest_) {
                    break;
                }
                --x;
            }
        } else {
            invert = !invert;
            if (x != highest_) {
                ++x;
                result = pmf(x);
                double diff = result;
                while (x <= highest_ && diff > (invert ? 1.0 : result) * epsilon) {
                    diff = static_cast<double>(column_ - x) * static_cast<double>(rowA_ - x) *
                           diff /
                           (static_cast<double>(x + 1) *
                            static_cast<double>(total_ + x + 1 - column_ - rowA_));
                    result += diff;
                    ++x;
                }
            }
        }
        return invert ? 1 - result : result;
    }

    std::int64_t rowA_;
    std::int64_t column_;
    std::int64_t total_;
    std::int64_t lowest_;
    std::int64_t highest_;
    std::map<std::int64_t, double> pmf_;
};

// The last x in [lo, hi] for which `holds` is true, where it holds on a run from lo and fails
// after it; lo - 1 where it fails at lo. Tried first at `hint` and its neighbour, then by steps
// that double away from the hint, then by halving: two calls where the hint is right.
template <typename Holds>
std::int64_t lastHolding(Holds holds, std::int64_t lo, std::int64_t hi, std::int64_t hint) {
    hint = std::min(std::max(hint, lo - 1), hi);
    std::int64_t in = lo - 1;   // holds here, or lo - 1
    std::int64_t out = hi + 1;  // fails here, or hi + 1
    std::int64_t step = 1;
    if (hint < lo || holds(hint)) {
        in = hint;
        while (in + step <= hi && holds(in + step)) {
            in += step;
            step *= 2;
        }
        out = std::min(in + step, hi + 1);
    } else {
        out = hint;
        while (out - step >= lo && !holds(out - step)) {
            out -= step;
            step *= 2;
        }
        in = std::max(out - step, lo - 1);
    }
    while (out - in > 1) {
        const std::int64_t middle = in + (out - in) / 2;
        (holds(middle) ? in : out) = middle;
    }
    return in;
}

// Where ln pmf first passes `logBound` going from `from` towards `to`, by the estimate: the last
// x on that way whose estimate is still on the side of `from`.
std::int64_t estimatedEdge(const TopLeftCount& count, double logBound, std::int64_t from,
                           std::int64_t to, bool above) {
    const std::int64_t direction = to >= from ? 1 : -1;
    std::int64_t in = from;
    std::int64_t out = to + direction;
    while ((out - in) * direction > 1) {
        const std::int64_t middle = in + (out - in) / 2;
        const bool onFromSide = above ? count.estimatedLogPmf(middle) >= logBound
                                      : count.estimatedLogPmf(middle) <= logBound;
        (onFromSide ? in : out) = middle;
    }
    return in;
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
    if (goodA < 0 || goodB < 0 || goodA > recordsA || goodB > recordsB) {
        return notANumber;
    }
    // Boost.Math's probabilities are exact to a few units in the last place where it takes them
    // from prime factorisations, for tables of up to its largest tabulated prime of records
    // (104,723). Past that its approximation loses digits: 1e-11 of the p-value at 10^5
    // records, 2e-8 at 2 x 10^8, 2e-7 at 4 x 10^9; and its counts end at 2^32 - 2.
    // Once: Boost.Math copies its table of primes onto the stack at each look-up.
    static const auto exactInBoost =
        static_cast<std::int64_t>(boost::math::prime(boost::math::max_prime - 1));
    if (recordsA > exactInBoost - recordsB) {
        return fisherExactTwoSidedWide(goodA, recordsA, goodB, recordsB);
    }
    const std::int64_t total = recordsA + recordsB;
    const std::int64_t column = goodA + goodB;
    if (recordsA == 0 || recordsB == 0 || column == 0 || column == total) {
        return 1.0;  // every table with these margins is the observed one
    }
    TopLeftCount count(recordsA, column, total);
    const auto mode = static_cast<std::int64_t>(static_cast<std::uint64_t>(column + 1) *
                                                static_cast<std::uint64_t>(recordsA + 1) /
                                                static_cast<std::uint64_t>(total + 2));
    const double observed = count.pmf(goodA);
    const double logObserved = count.estimatedLogPmf(goodA);
    // Where the estimates are this far apart in ln, so are the probabilities: the exact value is
    // needed only near the edge.
    constexpr double clearMargin = 1.0;
    if (count.estimatedLogPmf(mode) - logObserved < clearMargin) {
        const double atMode = count.pmf(mode);
        if (std::abs(observed - atMode) / std::max(observed, atMode) <= relativeTolerance) {
            return 1.0;
        }
    }
    const double bound = observed * (1.0 + relativeTolerance);
    const double logBound = std::log(bound);
    const auto atMostBound = [&](std::int64_t x) {
        return x < count.lowest() || x > count.highest() ||
               count.estimatedLogPmf(x) < logBound - clearMargin || count.pmf(x) <= bound;
    };
    double p = 0;
    if (goodA < mode) {
        // Above the mode the probabilities fall: the far tail is every table past the last one
        // at least as probable as the bound.
        p = count.cdf(goodA, false);
        if (atMostBound(column)) {
            const std::int64_t end = std::min(column, count.highest());
            const std::int64_t last =
                lastHolding([&count, bound](std::int64_t x) { return count.pmf(x) >= bound; }, mode,
                            end, estimatedEdge(count, logBound, mode, end, true));
            p += count.cdf(last, true);
        }
    } else {
        // Below the mode they rise: the far tail is every table up to the last one no more
        // probable than the bound.
        p = count.cdf(goodA - 1, true);
        if (atMostBound(0)) {
            const std::int64_t start = count.lowest();
            const std::int64_t hint =
                start <= mode ? estimatedEdge(count, logBound, start, mode, false) : start;
            const std::int64_t last =
                lastHolding([&count, bound](std::int64_t x) { return count.pmf(x) <= bound; },
                            start, mode, count.pmf(start) <= bound ? hint : start - 1);
            p += count.cdf(last, false);
        }
    }
    return std::min(p, 1.0);
}

double fisherExactTwoSidedWide(std::int64_t goodA, std::int64_t recordsA, std::int64_t goodB,
                               std::int64_t recordsB) {
    if (goodA < 0 || goodB < 0 || goodA > recordsA || goodB > recordsB ||
        recordsA > Hypergeometric::largestTotal - recordsB) {
        return notANumber;
    }
    const std::int64_t total = recordsA + recordsB;
    const std::int64_t column = goodA + goodB;
    if (recordsA == 0 || recordsB == 0 || column == 0 || column == total) {
        return 1.0;  // every table with these margins is the observed one
    }
    const Hypergeometric count(recordsA, column, total);
    const std::int64_t mode = count.mode();
    const long double logObserved = count.logPmf(goodA);
    if (logObserved - count.logPmf(mode) >=
        std::log1p(-static_cast<long double>(relativeTolerance))) {
        return 1.0;
    }
    const long double logBound =
        logObserved + std::log1p(static_cast<long double>(relativeTolerance));
    // The observed side's tail, from the observed table outward, and on the far side the tables
    // from the first no more probable than the bound outward: the probabilities fall away from
    // the mode, so that first one is found by halving.
    const int outward = goodA < mode ? -1 : 1;
    long double p = count.tail(goodA, outward);
    const std::int64_t farEnd = outward < 0 ? count.highest() : count.lowest();
    if (count.logPmf(farEnd) <= logBound) {
        std::int64_t above = mode;     // more probable than the bound
        std::int64_t within = farEnd;  // at most the bound
        while (std::abs(within - above) > 1) {
            const std::int64_t middle = above + (within - above) / 2;
            (count.logPmf(middle) <= logBound ? within : above) = middle;
        }
        p += count.tail(within, -outward);
    }
    return std::min(1.0, static_cast<double>(p));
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
