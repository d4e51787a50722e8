// Fisher's exact test of one level of a comparison, by the size of the table: each set with n
// records, the shares half and half plus one percent, a difference a comparison finds every day;
// and half and half plus about two standard deviations, where both tails are wide, up to tallies
// of 2^56 records a set.
#include <benchmark/benchmark.h>

#include <cmath>

#include "two_proportions.h"

namespace {

void fisherExact(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(fisherExactTwoSided(n / 2, n, n / 2 + n / 100, n));
    }
}

void fisherExactTwoDeviations(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    const auto shift = static_cast<std::int64_t>(std::sqrt(static_cast<double>(n)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(fisherExactTwoSided(n / 2, n, n / 2 + shift, n));
    }
}

}  // namespace

BENCHMARK(fisherExact)
    ->Arg(100)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(1000000)
    ->Arg(100000000)
    ->Arg(std::int64_t{1} << 32)
    ->Arg(std::int64_t{1} << 56)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(fisherExactTwoDeviations)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(1000000)
    ->Arg(100000000)
    ->Arg(std::int64_t{1} << 32)
    ->Arg(std::int64_t{1} << 56)
    ->Unit(benchmark::kMicrosecond);
