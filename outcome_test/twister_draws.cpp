/*
 * Runs trials of drawCount three-way draws each and counts those that isAtLeastAsFavourable
 * accepts for the observed ratio. The generator is seeded once, at construction, and runs on from
 * trial to trial and call to call, so a result depends on the calls made before it on the same
 * object.
 */
#include "twister_draws.h"

#include <boost/random/mersenne_twister.hpp>
#include <boost/random/seed_seq.hpp>
#include <boost/random/uniform_int_distribution.hpp>

#include "favourable.h"

namespace {

class TwisterDraws final : public DrawSource {
  public:
    TwisterDraws(std::uint32_t seed, std::int32_t scale) {
        boost::random::seed_seq seeds{seed, static_cast<std::uint32_t>(scale)};
        generator_.seed(seeds);
    }

    int countFavourable(std::int64_t drawCount, int trials, double observedRatio) override {
        // Constructed here with constant bounds, so that the compiler sees the divisor of its
        // mapping and multiplies instead of dividing.
        boost::random::uniform_int_distribution<int> outcome(0, 2);
        int counted = 0;
        // A drawCount of zero or less returns 0 and leaves the generator where it was.
        for (int trial = 0; trial < trials && drawCount > 0; ++trial) {
            std::int64_t good = 0;
            std::int64_t bad = 0;
            for (std::int64_t i = 0; i < drawCount; ++i) {
                const int drawn = outcome(generator_);
                // A drawn 1 adds to neither count: draws 0, 2, 1, 0 give good 2 and bad 1.
                good += (drawn == 0);
                bad += (drawn == 2);
            }
            counted += isAtLeastAsFavourable(good, bad, observedRatio);
        }
        return counted;
    }

  private:
    boost::random::mt19937 generator_;
};

}  // namespace

std::unique_ptr<DrawSource> twisterDraws(std::uint32_t seed, std::int32_t scale) {
    return std::unique_ptr<DrawSource>(new TwisterDraws(seed, scale));
}
