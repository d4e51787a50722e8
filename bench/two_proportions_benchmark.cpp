// Fisher's exact test of one level of a comparison, by the size of the table: each set with n
// records, the shares half and half plus one percent, a difference a comparison finds every day.
#include <benchmark/benchmark.h>

#include "two_proportions.h"

namespace {

void fisherExact(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(fisherExactTwoSided(n / 2, n, n / 2 + n / 100, n));
    }
}

}  // namespace

BENCHMARK(fisherExact)
    ->Arg(100)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(1000000)
    ->Arg(100000000)
    ->Unit(benchmark::kMicrosecond);
