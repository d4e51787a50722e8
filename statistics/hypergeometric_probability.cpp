#include "hypergeometric_probability.h"

#include <algorithm>
#include <boost/math/distributions/hypergeometric.hpp>
#include <boost/math/special_functions/pow.hpp>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// In double throughout: promoting to long double would make the cross builds' software quad
// precision the cost of every probability, for digits the callers' tolerances do not need.
using Policy = boost::math::policies::policy<boost::math::policies::promote_double<false>>;

// The primes Boost.Math's table holds: the first 10,000, up to 104,729.
constexpr unsigned largestTablePrime = 104729;

const std::vector<unsigned>& tablePrimes() {
    static const std::vector<unsigned> primes = [] {
        std::vector<bool> composite(largestTablePrime + 1, false);
        std::vector<unsigned> found;
        for (unsigned k = 2; k <= largestTablePrime; ++k) {
            if (!composite[k]) {
                found.push_back(k);
                for (unsigned long long m = 1ULL * k * k; m <= largestTablePrime; m += k) {
                    composite[m] = true;
                }
            }
        }
        return found;
    }();
    return primes;
}

// x to the power `exponent`, as Boost.Math's prime loop raises each prime.
double integerPower(double x, int exponent) {
    if (exponent < 0) {
        return 1 / integerPower(x, -exponent);
    }
    switch (exponent) {
        case 0:
            return 1;
        case 1:
            return x;
        case 2:
            return x * x;
        case 3:
            return x * x * x;
        case 4:
            return boost::math::pow<4>(x);
        case 5:
            return boost::math::pow<5>(x);
        case 6:
            return boost::math::pow<6>(x);
        case 7:
            return boost::math::pow<7>(x);
        case 8:
            return boost::math::pow<8>(x);
        default:
            return std::pow(x, exponent);
    }
}

// The product over the primes up to `total` of each to the power it has in
// r! n! (total - n)! (total - r)! / (total! x! (n - x)! (r - x)! (total - n - r + x)!). The running
// product starts a new partial product wherever the next factor would take it out of the range of
// doubles; the partial products are multiplied at the end, from the last, each factor of 1 or more
// against one below 1 so that the product stays in range.
double primeFactorised(unsigned x, unsigned r, unsigned n, unsigned total) {
    std::vector<double> partial{1.0};
    for (const unsigned prime : tablePrimes()) {
        if (prime > total) {
            break;
        }
        // Unsigned throughout, as in Boost.Math: base * prime may wrap past 2^32 and end the loop.
        unsigned base = prime;
        int powers = 0;
        while (base <= total) {
            powers += n / base;
            powers += r / base;
            powers += (total - n) / base;
            powers += (total - r) / base;
            powers -= total / base;
            powers -= x / base;
            powers -= (n - x) / base;
            powers -= (r - x) / base;
            powers -= (total - n - r + x) / base;
            base *= prime;
        }
        if (powers != 0) {
            const double p = integerPower(static_cast<double>(prime), powers);
            const bool overflows = p > 1 && std::numeric_limits<double>::max() / p < partial.back();
            const bool underflows =
                p < 1 && std::numeric_limits<double>::min() / p > partial.back();
            if (overflows || underflows) {
                partial.push_back(p);
            } else {
                partial.back() *= p;
            }
        }
    }
    // i walks the partial products of 1 or more, j those below 1, each from the last.
    constexpr std::ptrdiff_t none = -1;
    // The last at k or before it of the kind asked, or none.
    const auto nearestFrom = [&partial](std::ptrdiff_t k, bool atLeastOne) {
        while (k != none && (partial[static_cast<std::size_t>(k)] >= 1) != atLeastOne) {
            --k;
        }
        return k;
    };
    std::ptrdiff_t i = nearestFrom(static_cast<std::ptrdiff_t>(partial.size()) - 1, true);
    std::ptrdiff_t j = nearestFrom(static_cast<std::ptrdiff_t>(partial.size()) - 1, false);
    double product = 1;
    while (i != none || j != none) {
        while (i != none && (product <= 1 || j == none)) {
            product *= partial[static_cast<std::size_t>(i)];
            i = nearestFrom(i - 1, true);
        }
        while (j != none && (product >= 1 || i == none)) {
            product *= partial[static_cast<std::size_t>(j)];
            j = nearestFrom(j - 1, false);
        }
    }
    return product;
}

}  // namespace

double hypergeometricProbability(unsigned x, unsigned r, unsigned n, unsigned total) {
    // Boost.Math factorises totals up to the last prime but one of its table.
    const unsigned largestFactorised = tablePrimes()[boost::math::max_prime - 1];
    if (total <= boost::math::max_factorial<double>::value || total > largestFactorised) {
        return boost::math::pdf(
            boost::math::hypergeometric_distribution<double, Policy>(r, n, total), x);
    }
    return std::min(1.0, std::max(0.0, primeFactorised(x, r, n, total)));
}
