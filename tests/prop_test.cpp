// The simulation: the inline generator is this platform's rand(), and prop gives the same
// fractions on the fast path as on plain rand() calls.
#include "prop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "additive_feedback_generator.h"
#include "draw_source.h"
#include "favourable.h"
#include "feedback_jump.h"
#include "lane_simulation.h"
#include "test_support.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(AdditiveFeedbackGenerator, IsThisPlatformsRand) {
    std::srand(1);  // the untouched state, whatever other tests drew before
    AdditiveFeedbackGenerator generator;
    const long long values = testRounds(10'000'000);
    long checked = 0;
    while (checked < values) {
        const std::uint32_t* block = generator.nextBlock();
        for (std::size_t i = 0; i < AdditiveFeedbackGenerator::blockSize; ++i, ++checked) {
            ASSERT_EQ(feedback::result(block[i]), static_cast<std::uint32_t>(std::rand()))
                << "value " << checked;
        }
    }
}

TEST(DrawSource, StartupCheckRestoresRand) {
    std::srand(1);
    const int first = std::rand();
    std::rand();
    EXPECT_TRUE(feedbackGeneratorMatchesRand());
    EXPECT_EQ(std::rand(), first);
    EXPECT_NE(dynamic_cast<FeedbackDraws*>(&processDraws()), nullptr);
}

TEST(Prop, TrialCountIs514) {
    EXPECT_EQ(trialCount(), 514);
}

// A sequence of calls on both paths, continuing one sequence each, as a run makes them; the
// lanes 8 and 16 at a time alike.
TEST(Prop, FastPathGivesTheSameFractionsAsRand) {
    // Small counts go a block at a time; from 8192 draws per lane (128 draws at 8 lanes, 256 at
    // 16) the lanes take over, with the configurations left over (2 of 514) drawn a block at a
    // time after them.
    const std::int64_t drawCounts[] = {0,   1,   2,   3,   5,    7,    10,   100,  127,   128,
                                       129, 255, 256, 257, 1364, 1365, 4095, 4096, 10000, 40000};
    const double ratios[] = {0.0, 1.0 / 3.0, 0.5, 1.0, 2.0, 3.0, inf, nan};
    // The rand() sequence from its untouched state, once: both lane counts must give it, and the
    // plain calls are the larger part of the test's time (minutes under an emulator).
    LibraryRandDraws plain;
    std::srand(1);
    std::vector<double> plainResults;
    for (const std::int64_t n : drawCounts) {
        for (const double ratio : ratios) {
            plainResults.push_back(propWith(plain, n, ratio));
        }
    }
    for (const int lanes : {8, 16}) {
        SCOPED_TRACE(lanes);
        FeedbackDraws fast(lanes);
        std::vector<double> fastResults;
        for (const std::int64_t n : drawCounts) {
            for (const double ratio : ratios) {
                fastResults.push_back(propWith(fast, n, ratio));
            }
        }
        EXPECT_EQ(fastResults, plainResults);
        // Every fraction is k/514.
        for (const double f : fastResults) {
            EXPECT_EQ(std::round(f * 514) / 514, f);
        }
    }
}

// How the configurations are dealt to the lanes: trial counts below, at and past a multiple of the
// lane count, draw counts just at the lanes' threshold and configurations longer than the
// kernel's 256-step chunk, whose counts are folded into 64-bit totals on the way.
TEST(Prop, LanesDealTheConfigurationsAsDrawnInOrder) {
    struct Case {
        int trials;
        std::int64_t drawCount;
    };
    const Case cases[] = {{15, 10000}, {16, 512}, {17, 512}, {31, 8192}, {33, 300},
                          {47, 257},   {8, 1024}, {9, 1023}, {514, 16},  {20, 1},
                          {1, 9000},   {64, 128}, {65, 129}, {24, 777},  {16, 100000}};
    for (const int lanes : {8, 16}) {
        FeedbackDraws fast(lanes);
        LibraryRandDraws plain;
        std::vector<int> fastCounts;
        std::vector<int> plainCounts;
        for (const Case& c : cases) {
            fastCounts.push_back(fast.countFavourable(c.drawCount, c.trials, 0.9));
            fastCounts.push_back(fast.countFavourable(c.drawCount, c.trials, 1.1));
        }
        std::srand(1);
        for (const Case& c : cases) {
            plainCounts.push_back(plain.countFavourable(c.drawCount, c.trials, 0.9));
            plainCounts.push_back(plain.countFavourable(c.drawCount, c.trials, 1.1));
        }
        EXPECT_EQ(fastCounts, plainCounts) << lanes << " lanes";
    }
}

// Sixteen lanes only where the clones are built and the processor has AVX-512.
TEST(Prop, FastestLaneCountFollowsTheProcessor) {
#if SIMD && defined(__x86_64__)
    EXPECT_EQ(fastestLaneCount(), __builtin_cpu_supports("avx512f") ? 16 : 8);
#else
    EXPECT_EQ(fastestLaneCount(), 8);
#endif
}

TEST(Prop, NoDrawsForNoRecords) {
    FeedbackDraws used;
    FeedbackDraws fresh;
    EXPECT_EQ(propWith(used, 0, nan), 0.0);
    EXPECT_EQ(propWith(used, -3, 1.0), 0.0);
    std::int64_t a = 0, b = 0, c = 0, d = 0;
    used.draw(1000, a, b);
    fresh.draw(1000, c, d);
    EXPECT_EQ(a, c);  // the generator did not move
    EXPECT_EQ(b, d);
}

TEST(Prop, EdgeRatios) {
    FeedbackDraws draws;
    EXPECT_EQ(propWith(draws, 50, inf), 0.0);   // Good but no Bad records
    EXPECT_EQ(propWith(draws, 500, nan), 0.0);  // neither
    EXPECT_EQ(propWith(draws, 1, 0.5), 0.0);    // one draw: never Good/Bad >= 0.5
    // A lone Bad record: only a lone Bad draw counts, a third of the time.
    EXPECT_NEAR(propWith(draws, 1, 0.0), 1.0 / 3.0, 0.09);
    // No Good record: every configuration with a Bad draw counts.
    EXPECT_NEAR(propWith(draws, 4, 0.0), 1.0 - std::pow(2.0 / 3.0, 4), 0.09);
}

TEST(Prop, WhichConfigurationsCount) {
    EXPECT_TRUE(isAtLeastAsFavourable(3, 3, 1.0));        // equal proportions count
    EXPECT_TRUE(isAtLeastAsFavourable(1, 2, 2.0 / 4.0));  // 1/2 against 2/4: the same quotient
    EXPECT_TRUE(isAtLeastAsFavourable(0, 1, 0.0));        // no Good draw against no Good record
    EXPECT_FALSE(isAtLeastAsFavourable(5, 0, 0.0));       // no Bad draw never counts
    EXPECT_FALSE(isAtLeastAsFavourable(1, 3, 0.5));
    EXPECT_FALSE(isAtLeastAsFavourable(1000, 1, inf));
    EXPECT_FALSE(isAtLeastAsFavourable(1, 1, nan));
}

// A jump lands where stepping lands.
TEST(FeedbackJump, MatchesStepping) {
    const std::uint64_t distances[] = {0, 1, 2, 3, 30, 31, 32, 1000, 4095, 3 * 4095 + 7, 100000};
    for (const std::uint64_t distance : distances) {
        AdditiveFeedbackGenerator stepped;
        std::uint64_t left = distance;
        const std::uint32_t* block = stepped.nextBlock();
        while (left >= AdditiveFeedbackGenerator::blockSize) {
            block = stepped.nextBlock();
            left -= AdditiveFeedbackGenerator::blockSize;
        }
        (void)block;
        // `stepped` now stands `distance` values plus one block past the seeded window.
        AdditiveFeedbackGenerator oneBlock;
        oneBlock.nextBlock();
        const feedback::Window start = oneBlock.windowBefore(0);
        const feedback::Window expected = stepped.windowBefore(left);
        EXPECT_EQ(feedback::jump(feedback::jumpPolynomial(distance), start), expected) << distance;
    }
}

}  // namespace
