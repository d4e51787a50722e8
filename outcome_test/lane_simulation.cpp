#include "lane_simulation.h"

#include <cstring>

#include "draw_outcome.h"
#include "favourable.h"
#include "simd_clones.h"

namespace {

typedef std::uint32_t Lanes __attribute__((vector_size(4 * laneCount)));

// Steps generated at a time: with the window before them, about 9 KiB, well inside the L1 cache.
constexpr std::size_t chunk = 256;
constexpr std::size_t lag = feedback::lag;

// Built for AVX2 and for the baseline; the loader picks the one the processor runs. Kept inside
// this file: clang resolves the clones only for callers that see the attribute.
SIMULATION_CLONES int simulate(const feedback::Window (&starts)[laneCount], std::int64_t drawCount,
                               int configurations, double observedRatio,
                               feedback::Window& lastEnd) {
    Lanes v[lag + chunk];
    for (std::size_t i = 0; i < lag; ++i) {
        for (int lane = 0; lane < laneCount; ++lane) {
            v[i][lane] = starts[lane][i];
        }
    }
    // The outcome of each lane's draw, as in draw_outcome.h.
    const Lanes inverse = Lanes{} + draw::inverseOfThree;
    const Lanes goodLimit = Lanes{} + draw::goodLimit;
    const Lanes badStart = Lanes{} + draw::badStart;
    const Lanes badWidth = Lanes{} + draw::badWidth;

    Lanes good{};
    Lanes bad{};
    std::int64_t left = drawCount;  // draws left in the current configuration
    int done = 0;
    int counted = 0;
    for (;;) {
        for (std::size_t k = lag; k < lag + chunk; ++k) {
            v[k] = v[k - lag] + v[k - 3];
        }
        std::size_t at = lag;
        while (at < lag + chunk) {
            const std::size_t room = lag + chunk - at;
            const std::size_t take =
                static_cast<std::uint64_t>(left) < room ? static_cast<std::size_t>(left) : room;
            for (std::size_t i = at; i < at + take; ++i) {
                const Lanes m = (v[i] >> 1) * inverse;
                good -= reinterpret_cast<Lanes>(m <= goodLimit);
                bad -= reinterpret_cast<Lanes>(m - badStart <= badWidth);
            }
            at += take;
            left -= static_cast<std::int64_t>(take);
            if (left > 0) {
                continue;
            }
            for (int lane = 0; lane < laneCount; ++lane) {
                counted += isAtLeastAsFavourable(good[lane], bad[lane], observedRatio);
            }
            good = Lanes{};
            bad = Lanes{};
            left = drawCount;
            if (++done == configurations) {
                for (std::size_t i = 0; i < lag; ++i) {
                    lastEnd[i] = v[at - lag + i][laneCount - 1];
                }
                return counted;
            }
        }
        std::memmove(v, v + chunk, lag * sizeof v[0]);
    }
}

}  // namespace

int simulateInLanes(const feedback::Window (&starts)[laneCount], std::int64_t drawCount,
                    int configurations, double observedRatio, feedback::Window& lastEnd) {
    return simulate(starts, drawCount, configurations, observedRatio, lastEnd);
}
