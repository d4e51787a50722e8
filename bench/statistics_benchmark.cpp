// The exact probability of the outcome test: the carried sum against a library call per term, at
// the ratio 1 where the most tails are neither 0 nor 1.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <boost/math/distributions/binomial.hpp>
#include <cmath>

#include "favourable_probability.h"
#include "favourable_threshold.h"

namespace {

constexpr double ratio = 1.0;

void carried(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(favourableProbability(n, ratio));
    }
}

// Every weight and every tail within 12 standard deviations of n/3 from Boost.Math.
void libraryPerTerm(benchmark::State& state) {
    namespace bm = boost::math;
    using Real = long double;
    const std::int64_t n = state.range(0);
    const bm::binomial_distribution<Real> bad(static_cast<Real>(n), Real(1) / 3);
    const double sd = std::sqrt(static_cast<double>(n) * 2.0 / 9.0);
    const auto from = std::max<std::int64_t>(1, static_cast<std::int64_t>(n / 3.0 - 12 * sd));
    const auto to = std::min<std::int64_t>(n, static_cast<std::int64_t>(n / 3.0 + 12 * sd));
    for (auto _ : state) {
        Real sum = 0;
        for (std::int64_t b = from; b <= to; ++b) {
            const std::int64_t m = n - b;
            const std::int64_t t = favourableGoodThreshold(b, ratio, m + 1);
            if (t <= m) {
                const bm::binomial_distribution<Real> coins(static_cast<Real>(m), 0.5);
                sum += bm::pdf(bad, static_cast<Real>(b)) *
                       bm::cdf(bm::complement(coins, static_cast<Real>(t - 1)));
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}

}  // namespace

BENCHMARK(carried)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(10000000)
    ->Arg(2147483647)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(libraryPerTerm)->Arg(1000)->Arg(100000)->Arg(10000000)->Unit(benchmark::kMillisecond);
