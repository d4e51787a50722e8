#include "lane_simulation.h"

#include <cstring>

#include "draw_outcome.h"
#include "favourable.h"
#include "simd_clones.h"

namespace {

// Steps generated at a time: with the window before them, about 9 KiB at 8 lanes and 18 KiB at
// 16, inside the L1 cache.
constexpr std::size_t chunk = 256;
constexpr std::size_t lag = feedback::lag;

// The vectors count Good and Bad draws in 32-bit lanes, which would wrap after 2^32 draws of one
// configuration; the draws of a configuration are therefore folded into 64-bit totals after every
// chunk, long before that.
static_assert(chunk < (std::uint64_t{1} << 32), "a chunk's counts must fit a 32-bit lane");

// One recurrence value a lane. Spelled out for each lane count: a vector size that depends on a
// template parameter is not taken by every compiler.
template <int laneCount>
struct LaneVector;
template <>
struct LaneVector<8> {
    typedef std::uint32_t type __attribute__((vector_size(32)));
};
template <>
struct LaneVector<16> {
    typedef std::uint32_t type __attribute__((vector_size(64)));
};

template <int laneCount>
struct LaneCounts {
    std::int64_t good[laneCount] = {};
    std::int64_t bad[laneCount] = {};
};

template <int laneCount, class Lanes>
[[gnu::always_inline]] inline void fold(Lanes& good, Lanes& bad, LaneCounts<laneCount>& totals) {
    for (int lane = 0; lane < laneCount; ++lane) {
        totals.good[lane] += good[lane];
        totals.bad[lane] += bad[lane];
    }
    good = Lanes{};
    bad = Lanes{};
}

template <int laneCount>
[[gnu::always_inline]] inline int simulate(const feedback::Window* starts, std::int64_t drawCount,
                                           int configurations, double observedRatio,
                                           feedback::Window& lastEnd) {
    using Lanes = typename LaneVector<laneCount>::type;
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
    LaneCounts<laneCount> totals;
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
            fold(good, bad, totals);
            if (left > 0) {
                continue;
            }
            for (int lane = 0; lane < laneCount; ++lane) {
                counted +=
                    isAtLeastAsFavourable(totals.good[lane], totals.bad[lane], observedRatio);
            }
            totals = LaneCounts<laneCount>{};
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

// Each built for the vector extension that fits its lanes and for the baseline; the loader picks
// the one the processor runs. Kept inside this file: clang resolves the clones only for callers
// that see the attribute.
SIMULATION_CLONES int simulate8(const feedback::Window* starts, std::int64_t drawCount,
                                int configurations, double observedRatio,
                                feedback::Window& lastEnd) {
    return simulate<8>(starts, drawCount, configurations, observedRatio, lastEnd);
}

WIDE_SIMULATION_CLONES int simulate16(const feedback::Window* starts, std::int64_t drawCount,
                                      int configurations, double observedRatio,
                                      feedback::Window& lastEnd) {
    return simulate<16>(starts, drawCount, configurations, observedRatio, lastEnd);
}

}  // namespace

int fastestLaneCount() {
#if SIMD && defined(__x86_64__)
    static const int lanes = __builtin_cpu_supports("avx512f") ? 16 : 8;
    return lanes;
#else
    return 8;
#endif
}

int simulateInLanes(int lanes, const feedback::Window* starts, std::int64_t drawCount,
                    int configurations, double observedRatio, feedback::Window& lastEnd) {
    if (lanes == 16) {
        return simulate16(starts, drawCount, configurations, observedRatio, lastEnd);
    }
    return simulate8(starts, drawCount, configurations, observedRatio, lastEnd);
}
