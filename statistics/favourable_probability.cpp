#include "favourable_probability.h"

#include <algorithm>
#include <boost/math/distributions/binomial.hpp>
#include <cmath>

#include "favourable_threshold.h"

// Which terms matter.
//
// Write w(b) = C(n, b) (1/3)^b (2/3)^(n-b), the chance of b Bad draws, and T(b) = P[Binomial(n - b,
// 1/2) >= t(b)], the chance that the other n - b draws hold enough Good ones. Two facts bound
// what may be left out, each by negligible = 1e-17 in absolute terms:
//
// 1. The Bad count B is a sum of n independent indicators with mean 1/3, so Hoeffding's
//    inequality gives P[|B - n/3| >= s] <= 2 exp(-2 s^2 / n). With s = sqrt(n ln(2 / negligible)
//    / 2) the weights of all b outside n/3 +- s add up to at most negligible; since T <= 1, so do
//    their terms. That is 9.5 standard deviations of B on each side, sqrt(n) x 4.5.
//
// 2. T(b) never grows with b: a Good count that counts against b + 1 Bad draws counts against b
//    (the quotient and its rounding are monotone), so t(b) <= t(b + 1), and Binomial(m - 1, 1/2)
//    lies below Binomial(m, 1/2). Hoeffding's inequality for the m = n - b fair coins gives
//    P[X <= m/2 - s] <= exp(-2 s^2 / m) and P[X >= m/2 + s] <= exp(-2 s^2 / m). So where
//    t(b) - 1 <= m/2 - sqrt(m ln(1 / negligible) / 2), T(b) >= 1 - negligible, and so for every
//    smaller b: those terms are taken as w(b). Where t(b) >= m/2 + sqrt(m ln(1 / negligible) / 2),
//    T(b) <= negligible, and so for every larger b: those terms are left out. Each weight is
//    misjudged by at most negligible of itself, and the weights add up to at most 1.
//
// Between the two lies a band about 7 sqrt(n) / (ratio + 1/2) wide (t(b) - m/2 grows by ratio + 1/2
// a step), and only where it meets the band of fact 1 does any tail have to be computed: for large
// n only ratios within a few 1 / sqrt(n) of 1 have such terms at all. The total left out is below
// 2 x negligible.
//
// How the terms are computed. At 10^9 draws one incomplete beta function takes tens of
// microseconds, and the few hundred thousand terms of the band would take seconds; and far out in
// a tail the library's binomial mass can be off by 1e-13 of itself. So each figure starts where it
// is known to a unit of long double and is carried from term to term by exact ratios of
// neighbouring binomial coefficients:
//
//   w(b + 1)        = w(b) (n - b) / (2 (b + 1)), normalised by the band's sum (bandWeight)
//   P[X_m-1 >= t]   = P[X_m >= t] - pmf_m-1(t - 1) / 2,  pmf_m-1(k) = pmf_m(k) 2 (m - k) / m
//   P[X_m >= t + 1] = P[X_m >= t] - pmf_m(t),            pmf_m(k + 1) = pmf_m(k) (m - k) / (k+1)
//
// with the first tail from Boost.Math's complemented binomial cdf and the first mass from its
// binomial pdf at the mode (binomialMass), both in long double: in double they lose eight digits
// at 10^9 draws. About 25 sqrt(n) steps in all, each rounding by a unit of long double (1e-19 on
// x86): even if every rounding went the same way, 10^7 draws stay within 1e-14 and 2^31 - 1
// draws within 2e-13.

namespace {

using Real = long double;

constexpr double negligible = 1e-17;

// The tail T is within negligible of 1 for m draws and threshold t.
bool tailNearlyOne(std::int64_t m, std::int64_t t, double logInverse) {
    if (m < 1) {
        return false;
    }
    const double md = static_cast<double>(m);
    const double s = md / 2.0 - static_cast<double>(t - 1);
    return s > 0 && 2.0 * s * s / md >= logInverse;
}

// The tail T is within negligible of 0 (exactly 0 once the threshold passes m).
bool tailNearlyZero(std::int64_t m, std::int64_t t, double logInverse) {
    if (t > m) {
        return true;
    }
    const double md = static_cast<double>(m);
    const double s = static_cast<double>(t) - md / 2.0;
    return s > 0 && 2.0 * s * s / md >= logInverse;
}

// w(lo) for n draws: the weights of the band first..hi, from 1 at `first` by the exact ratios of
// neighbouring terms, divided by their sum. The band holds all but negligible of the weight, so
// this is w(lo) to within that share of itself, with no library call: the library's binomial
// mass with p = 1/3 can be off by 1e-15 of itself even at the mode.
Real bandWeight(std::int64_t n, std::int64_t first, std::int64_t lo, std::int64_t hi) {
    Real total = 0;
    Real atLo = 0;
    Real relative = 1;
    for (std::int64_t b = first; b <= hi; ++b) {
        if (b == lo) {
            atLo = relative;
        }
        total += relative;
        relative *= static_cast<Real>(n - b) / static_cast<Real>(2 * (b + 1));
    }
    return atLo / total;
}

// The probability of k successes in `trials`, each with probability p = odds / (1 + odds): the
// library's value at `centre` (near the mode), where it is good to a unit of long double, carried
// to k by the exact ratios of neighbouring terms. Far out in a tail the library's own value can be
// off by 1e-13 of itself, and every term after it would inherit that.
Real binomialMass(std::int64_t trials, Real odds, std::int64_t centre, std::int64_t k) {
    namespace bm = boost::math;
    const Real p = odds / (1 + odds);
    Real mass = bm::pdf(bm::binomial_distribution<Real>(static_cast<Real>(trials), p),
                        static_cast<Real>(centre));
    for (std::int64_t j = centre; j < k; ++j) {
        mass *= static_cast<Real>(trials - j) / static_cast<Real>(j + 1) * odds;
    }
    for (std::int64_t j = centre; j > k; --j) {
        mass *= static_cast<Real>(j) / static_cast<Real>(trials - j + 1) / odds;
    }
    return mass;
}

}  // namespace

double favourableProbability(std::int64_t drawCount, double observedRatio) {
    const std::int64_t n = drawCount;
    if (n <= 0 || std::isnan(observedRatio) || (std::isinf(observedRatio) && observedRatio > 0)) {
        return 0.0;
    }
    if (observedRatio <= 0) {
        // Every configuration with a Bad draw counts: 1 - (2/3)^n, formed so that a small n
        // keeps its digits (1 - (2/3)^1 would lose the last bits of 2/3 in double).
        const Real n3 = static_cast<Real>(n);
        return static_cast<double>(-std::expm1(n3 * std::log1p(Real(-1) / 3)));
    }

    // Fact 1: the band of Bad counts that carry weight, one wider each side for the rounding of
    // its ends.
    const double spread = std::sqrt(static_cast<double>(n) * std::log(2.0 / negligible) / 2.0);
    const double third = static_cast<double>(n) / 3.0;
    const std::int64_t first =
        std::max<std::int64_t>(0, static_cast<std::int64_t>(std::ceil(third - spread)) - 1);
    const std::int64_t lo = std::max<std::int64_t>(1, first);  // b = 0 never counts
    const std::int64_t hi =
        std::min<std::int64_t>(n, static_cast<std::int64_t>(std::floor(third + spread)) + 1);
    const double logInverse = std::log(1.0 / negligible);

    Real weight = bandWeight(n, first, lo, hi);
    Real sum = 0;
    std::int64_t b = lo;
    std::int64_t m = n - b;
    std::int64_t t = favourableGoodThreshold(b, observedRatio, m + 1);

    // Fact 2, below the band of T: the tail is 1.
    while (tailNearlyOne(m, t, logInverse)) {
        sum += weight;
        if (++b > hi) {
            return static_cast<double>(std::min<Real>(sum, 1));
        }
        weight *= static_cast<Real>(n - b + 1) / static_cast<Real>(2 * b);
        m = n - b;
        t = favourableGoodThreshold(b, observedRatio, m + 1);
    }
    if (tailNearlyZero(m, t, logInverse)) {
        return static_cast<double>(std::min<Real>(sum, 1));
    }

    // Within it: the tail and the mass just below the threshold from the library, then carried.
    namespace bm = boost::math;
    const bm::binomial_distribution<Real> coins(static_cast<Real>(m), Real(0.5));
    Real tail = bm::cdf(bm::complement(coins, static_cast<Real>(t - 1)));  // P[X_m >= t]
    Real mass = binomialMass(m, Real(1), m / 2, t - 1);                    // pmf_m(t - 1)
    for (;;) {
        sum += weight * tail;
        if (++b > hi) {
            break;
        }
        weight *= static_cast<Real>(n - b + 1) / static_cast<Real>(2 * b);
        const std::int64_t next = favourableGoodThreshold(b, observedRatio, m);
        if (next > m - 1) {
            break;  // no Good count is enough from here on
        }
        // One draw fewer: m - 1 >= next >= t, so m >= 2 and the division is safe.
        mass *= static_cast<Real>(2 * (m - t + 1)) / static_cast<Real>(m);
        --m;
        tail -= mass / 2;
        // A higher threshold.
        for (; t < next; ++t) {
            mass *= static_cast<Real>(m - t + 1) / static_cast<Real>(t);
            tail -= mass;
        }
        if (tailNearlyZero(m, t, logInverse)) {
            break;
        }
    }
    return static_cast<double>(std::clamp<Real>(sum, 0, 1));
}
