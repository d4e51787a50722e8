// untouchedDraws() draws what rand() draws from its untouched state, each time it is asked, however
// much of the process's sequence has been used before.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "draw_source.h"
#include "prop.h"

namespace {

struct Call {
    std::int64_t drawCount;
    double observedRatio;
};

// Small calls a block at a time, large ones in lanes, and the ratios at the edges.
const std::vector<Call> calls = {{92, 1.89}, {5, 0.5},    {3000, 1.0},        {0, 1.0},
                                 {81, 2.43}, {17, 1e300}, {40000, 1.0000001}, {12, 0.0}};

std::vector<int> counts(DrawSource& draws) {
    std::vector<int> result;
    for (const Call& call : calls) {
        result.push_back(draws.countFavourable(call.drawCount, trialCount(), call.observedRatio));
    }
    return result;
}

TEST(UntouchedDraws, SameAsRandFromItsUntouchedStateEveryTime) {
    std::srand(1);
    LibraryRandDraws rand;
    const std::vector<int> expected = counts(rand);

    const std::unique_ptr<DrawSource> first = untouchedDraws();
    EXPECT_EQ(counts(*first), expected);
    // The process's own source and rand() moved on; a new source still starts afresh.
    counts(processDraws());
    for (int i = 0; i < 1000; ++i) {
        std::rand();
    }
    const std::unique_ptr<DrawSource> second = untouchedDraws();
    EXPECT_EQ(counts(*second), expected);
}

// A source jumped ahead by n draws draws what the untouched source draws after its first n, for
// jumps within a block, across blocks, and past the lanes' stretches.
TEST(UntouchedDraws, AfterAJumpTheSameAsAfterDrawingInOrder) {
    if (!feedbackGeneratorMatchesRand()) {
        EXPECT_EQ(untouchedDrawsAfter(10), nullptr);
        return;
    }
    for (const std::int64_t drawn :
         {std::int64_t{0}, std::int64_t{1}, std::int64_t{4095}, std::int64_t{4096},
          std::int64_t{92 * 514}, std::int64_t{40000 * 514 + 3}}) {
        SCOPED_TRACE(drawn);
        const std::unique_ptr<DrawSource> inOrder = untouchedDraws();
        inOrder->countFavourable(drawn, 1, 1.0);
        const std::unique_ptr<DrawSource> jumped =
            untouchedDrawsAfter(static_cast<std::uint64_t>(drawn));
        ASSERT_NE(jumped, nullptr);
        EXPECT_EQ(counts(*jumped), counts(*inOrder));
    }
}

}  // namespace
