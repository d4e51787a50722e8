// The mt19937 draws of --generator mt19937 are those of the standard's std::mt19937 seeded with
// std::seed_seq {seed, scale}, each value mapped to an outcome as Boost's
// uniform_int_distribution(0, 2) maps it. The standard defines that engine and that seeding to the
// bit, so the same counts here on every platform mean the same draws everywhere.
#include "twister_draws.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "favourable.h"

namespace {

// Boost's mapping of a 32-bit value onto 0, 1, 2: buckets of 0x55555555 values each, the one value
// left over (0xFFFFFFFF) drawn again.
class StandardTwister {
  public:
    StandardTwister(std::uint32_t seed, std::int32_t scale) {
        std::seed_seq seeds{seed, static_cast<std::uint32_t>(scale)};
        engine_.seed(seeds);
    }

    int outcome() {
        for (;;) {
            const std::uint32_t value = static_cast<std::uint32_t>(engine_());
            const std::uint32_t bucket = value / 0x55555555u;
            if (bucket <= 2) {
                return static_cast<int>(bucket);
            }
        }
    }

    int countFavourable(std::int64_t drawCount, int trials, double observedRatio) {
        int counted = 0;
        for (int trial = 0; trial < trials && drawCount > 0; ++trial) {
            std::int64_t good = 0;
            std::int64_t bad = 0;
            for (std::int64_t i = 0; i < drawCount; ++i) {
                const int drawn = outcome();
                good += drawn == 0;
                bad += drawn == 2;
            }
            counted += isAtLeastAsFavourable(good, bad, observedRatio);
        }
        return counted;
    }

  private:
    std::mt19937 engine_;
};

struct Call {
    std::int64_t drawCount;
    int trials;
    double observedRatio;
};

// Calls one after another on one source, as the scale value's draws continue: the ratios at the
// edges, none without draws, and enough draws to pass many of the engine's 624-value blocks.
const std::vector<Call> calls = {
    {92, 514, 1.89},     {1, 514, 0.0},
    {0, 514, 1.0},       {5, 3000, 0.5},
    {71, 514, 1.0},      {17, 514, 1e300},
    {20000, 10, 1.0001}, {12, 514, std::numeric_limits<double>::quiet_NaN()}};

TEST(TwisterDraws, SameAsTheStandardEngineWithBoostsMapping) {
    for (const std::uint32_t seed : {0u, 1u, 2u, 12345u, 4294967295u}) {
        for (const std::int32_t scale : {2, 4, 8, 16, 32}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", scale " << scale);
            const std::unique_ptr<DrawSource> draws = twisterDraws(seed, scale);
            StandardTwister expected(seed, scale);
            for (const Call& call : calls) {
                EXPECT_EQ(
                    draws->countFavourable(call.drawCount, call.trials, call.observedRatio),
                    expected.countFavourable(call.drawCount, call.trials, call.observedRatio));
            }
        }
    }
}

// Each scale value has a generator of its own: another scale value, or another seed, draws other
// values.
TEST(TwisterDraws, EachSeedAndScaleValueItsOwnSequence) {
    const auto counts = [](std::uint32_t seed, std::int32_t scale) {
        const std::unique_ptr<DrawSource> draws = twisterDraws(seed, scale);
        std::vector<int> result;
        for (int i = 0; i < 20; ++i) {
            result.push_back(draws->countFavourable(30, 50, 1.0));
        }
        return result;
    };
    EXPECT_EQ(counts(1, 2), counts(1, 2));
    EXPECT_NE(counts(1, 2), counts(1, 4));
    EXPECT_NE(counts(1, 2), counts(2, 2));
}

}  // namespace
