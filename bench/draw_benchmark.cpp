// Draws per second of the simulation: the inline generator (lanes and blocks) against rand(), and
// the 8-lane kernel against the 16-lane one on the same calls.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "draw_source.h"

namespace {

constexpr int trials = 514;

void reportDraws(benchmark::State& state, std::int64_t drawCount) {
    state.counters["draws/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * trials * static_cast<double>(drawCount),
        benchmark::Counter::kIsRate);
}

template <class Source>
void countFavourable(benchmark::State& state) {
    Source source;
    const std::int64_t drawCount = state.range(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(source.countFavourable(drawCount, trials, 1.0));
    }
    reportDraws(state, drawCount);
}

void countFavourableInLanes(benchmark::State& state) {
    FeedbackDraws source(static_cast<int>(state.range(0)));
    const std::int64_t drawCount = state.range(1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(source.countFavourable(drawCount, trials, 1.0));
    }
    reportDraws(state, drawCount);
}

}  // namespace

// 16 draws per configuration stay below the lanes' threshold; 2000 and 200000 run in lanes.
BENCHMARK_TEMPLATE(countFavourable, FeedbackDraws)->Arg(16)->Arg(2000)->Arg(200000);
BENCHMARK_TEMPLATE(countFavourable, LibraryRandDraws)->Arg(16)->Arg(2000);
BENCHMARK(countFavourableInLanes)
    ->ArgNames({"lanes", "draws"})
    ->ArgsProduct({{8, 16}, {2000, 200000}});
