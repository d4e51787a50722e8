// Where the simulation's random outcomes come from.
//
// A draw takes the next value r of the C library's rand() sequence and uses r mod 3 as its
// outcome: 0 is a Good draw, 2 a Bad draw, 1 an Id draw. The whole process shares one sequence,
// never seeded, so every run draws the same values in the same order.
#pragma once

#include <cstdint>
#include <memory>

#include "additive_feedback_generator.h"

class DrawSource {
  public:
    virtual ~DrawSource() = default;
    // Draws `trials` configurations of `drawCount` outcomes each, one after another from the
    // sequence, and returns how many are at least as favourable as `observedRatio`
    // (favourable.h). Draws nothing if drawCount is 0 or less.
    virtual int countFavourable(std::int64_t drawCount, int trials, double observedRatio) = 0;
};

// Draws by calling rand(): right on every platform, and the reference for the fast source.
class LibraryRandDraws final : public DrawSource {
  public:
    int countFavourable(std::int64_t drawCount, int trials, double observedRatio) override;
};

// Draws from the additive feedback recurrence stepped inline: the same values as rand() where the
// platform's rand() is that generator. Large calls run in lanes (lane_simulation.h), small ones
// and the configurations left over a block at a time.
class FeedbackDraws final : public DrawSource {
  public:
    // In as many lanes as this processor runs fastest, or in `lanes` (8 or 16): the same draws.
    FeedbackDraws();
    explicit FeedbackDraws(int lanes);
    // Drawing from the sequence whose next values follow `window` (feedback::Window).
    explicit FeedbackDraws(const feedback::Window& window);

    int countFavourable(std::int64_t drawCount, int trials, double observedRatio) override;

    // Makes `count` draws and adds the Good and Bad draws among them to `good` and `bad`.
    void draw(std::int64_t count, std::int64_t& good, std::int64_t& bad);

  private:
    int lanes_;
    AdditiveFeedbackGenerator generator_;
    const std::uint32_t* block_ = nullptr;
    std::size_t used_ = AdditiveFeedbackGenerator::blockSize;  // nothing left of a block at first
};

// True if AdditiveFeedbackGenerator gives the same values as this platform's rand(), compared from
// the untouched state. Leaves rand() at that state again: srand(1), which the C standard makes the
// same as no seeding at all.
bool feedbackGeneratorMatchesRand();

// The process's one draw source: FeedbackDraws where it matches rand(), LibraryRandDraws elsewhere.
// Decided on first use.
DrawSource& processDraws();

// A source of its own at the untouched state, as a new process would draw: a new FeedbackDraws
// where it matches rand(), else LibraryRandDraws with rand() put back to that state (srand(1)).
// For a run that tests several files, each as if it were the only one.
std::unique_ptr<DrawSource> untouchedDraws();

// A source at the untouched state moved on by `draws` draws, reached by a jump: what
// untouchedDraws() draws after that many. Null where the fast generator is not this platform's
// rand(), since rand() cannot be jumped: there the draws must be made in order.
std::unique_ptr<DrawSource> untouchedDrawsAfter(std::uint64_t draws);
