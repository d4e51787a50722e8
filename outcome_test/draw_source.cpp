/*
 * Counts simulated configurations at least as favourable as an observed ratio, by calling rand()
 * or by stepping its recurrence inline; a comparison that resets rand() decides between them. In
 * the inline source, generator_, block_ and used_ together mark the place in the sequence. A large
 * call jumps to one start per lane, runs the lanes and leaves the generator at the end of the
 * last, from where leftover configurations and later calls draw block by block.
 */
#include "draw_source.h"

#include <cstdlib>

#include "draw_outcome.h"
#include "favourable.h"
#include "feedback_jump.h"
#include "lane_simulation.h"
#include "simd_clones.h"

namespace {

// Below this many draws per lane, the jumps that set up the lanes cost more than they save.
constexpr std::int64_t minimumLaneDraws = 8192;

// Good and Bad among n recurrence values (draw_outcome.h).
SIMULATION_CLONES void countOutcomes(const std::uint32_t* values, std::size_t n, std::int64_t& good,
                                     std::int64_t& bad) {
    // 32-bit counters match the width of the values in a vector loop, and cannot wrap: draw()
    // passes at most 4095 values.
    std::uint32_t goods = 0;
    std::uint32_t bads = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // The value 10 gives the result 5, so m is 0x55555557; less badStart that is 1, within
        // badWidth, hence a Bad draw. For a Good draw the subtraction wraps round to a number
        // above badWidth, so no draw counts twice.
        const std::uint32_t m = feedback::result(values[i]) * draw::inverseOfThree;
        goods += (m <= draw::goodLimit);
        bads += (m - draw::badStart <= draw::badWidth);
    }
    good += goods;
    bad += bads;
}

}  // namespace

int LibraryRandDraws::countFavourable(std::int64_t drawCount, int trials, double observedRatio) {
    int counted = 0;
    for (int trial = 0; trial < trials && drawCount > 0; ++trial) {
        std::int64_t good = 0;
        std::int64_t bad = 0;
        for (std::int64_t i = 0; i < drawCount; ++i) {
            switch (std::rand() % 3) {
                case 0:
                    ++good;
                    break;
                case 2:
                    ++bad;
                    break;
                default:
                    break;
            }
        }
        counted += isAtLeastAsFavourable(good, bad, observedRatio);
    }
    return counted;
}

void FeedbackDraws::draw(std::int64_t count, std::int64_t& good, std::int64_t& bad) {
    constexpr std::size_t blockSize = AdditiveFeedbackGenerator::blockSize;
    while (count > 0) {
        if (used_ == blockSize) {
            block_ = generator_.nextBlock();
            used_ = 0;
        }
        const std::size_t left = blockSize - used_;
        // With no block begun, 5000 draws take 4095 from one block and 905 from the next, and
        // used_ stays at 905 for the next call.
        const std::size_t take =
            static_cast<std::uint64_t>(count) < left ? static_cast<std::size_t>(count) : left;
        countOutcomes(block_ + used_, take, good, bad);
        used_ += take;
        count -= static_cast<std::int64_t>(take);
    }
}

FeedbackDraws::FeedbackDraws() : FeedbackDraws(fastestLaneCount()) {}

FeedbackDraws::FeedbackDraws(int lanes) : lanes_(lanes == 16 ? 16 : 8) {}

FeedbackDraws::FeedbackDraws(const feedback::Window& window)
    : lanes_(fastestLaneCount()), generator_(window) {}

int FeedbackDraws::countFavourable(std::int64_t drawCount, int trials, double observedRatio) {
    if (drawCount <= 0 || trials <= 0) {
        return 0;
    }
    int counted = 0;
    int done = 0;
    // 514 trials in 8 lanes make 64 a lane and leave 2 over; the lanes are then used from 128
    // draws per configuration, as 128 * 64 is 8192.
    const int perLane = trials / lanes_;
    if (perLane > 0 && drawCount * perLane >= minimumLaneDraws) {
        const std::uint64_t laneDraws = static_cast<std::uint64_t>(drawCount) * perLane;
        // The runs are equally long, so one polynomial carries each start to the next.
        const feedback::JumpPolynomial toNextLane = feedback::jumpPolynomial(laneDraws);
        feedback::Window starts[maxLaneCount];
        // Taken at used_, not at the block's end, so that values not yet drawn from the block are
        // not skipped.
        starts[0] = generator_.windowBefore(used_);
        for (int lane = 1; lane < lanes_; ++lane) {
            starts[lane] = feedback::jump(toNextLane, starts[lane - 1]);
        }
        feedback::Window end;
        counted = simulateInLanes(lanes_, starts, drawCount, perLane, observedRatio, end);
        // The last lane's run is also last in the sequence, so drawing goes on from its end. The
        // old block lies behind that point; used_ at blockSize makes draw() fetch a new one.
        generator_ = AdditiveFeedbackGenerator(end);
        used_ = AdditiveFeedbackGenerator::blockSize;
        done = perLane * lanes_;
    }
    for (; done < trials; ++done) {
        std::int64_t good = 0;
        std::int64_t bad = 0;
        draw(drawCount, good, bad);
        counted += isAtLeastAsFavourable(good, bad, observedRatio);
    }
    return counted;
}

bool feedbackGeneratorMatchesRand() {
    // A few blocks cover the seeding and the block boundaries; a generator that agrees that far
    // and differs later is not a platform's rand().
    constexpr int checked = 3 * static_cast<int>(AdditiveFeedbackGenerator::blockSize);
    std::srand(1);
    AdditiveFeedbackGenerator generator;
    bool same = true;
    const std::uint32_t* block = nullptr;
    for (int i = 0; i < checked && same; ++i) {
        const std::size_t at = i % AdditiveFeedbackGenerator::blockSize;
        if (at == 0) {
            block = generator.nextBlock();
        }
        same = static_cast<std::uint32_t>(std::rand()) == feedback::result(block[at]);
    }
    std::srand(1);
    return same;
}

DrawSource& processDraws() {
    static const std::unique_ptr<DrawSource> source =
        feedbackGeneratorMatchesRand() ? std::unique_ptr<DrawSource>(new FeedbackDraws)
                                       : std::unique_ptr<DrawSource>(new LibraryRandDraws);
    return *source;
}

std::unique_ptr<DrawSource> untouchedDraws() {
    static const bool feedbackMatches = feedbackGeneratorMatchesRand();
    if (feedbackMatches) {
        return std::unique_ptr<DrawSource>(new FeedbackDraws);
    }
    // LibraryRandDraws keeps no position of its own, so this restarts every such source at once.
    std::srand(1);
    return std::unique_ptr<DrawSource>(new LibraryRandDraws);
}

std::unique_ptr<DrawSource> untouchedDrawsAfter(std::uint64_t draws) {
    static const bool feedbackMatches = feedbackGeneratorMatchesRand();
    if (!feedbackMatches) {
        return nullptr;
    }
    const feedback::Window start =
        feedback::jump(feedback::jumpPolynomial(draws), feedback::seededWindow());
    return std::unique_ptr<DrawSource>(new FeedbackDraws(start));
}
