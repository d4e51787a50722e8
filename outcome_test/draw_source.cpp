#include "draw_source.h"

#include <cstdlib>

namespace {

// Good and Bad among n results. The remainder by 3 is replaced by a test on x * inverse(3) mod
// 2^32, which sorts the residues into three ranges: [0, 0x55555555] for x = 0 mod 3,
// [0x55555556, 0xAAAAAAAA] for x = 2, and above for x = 1. A multiplication and two compares
// vectorise well, where a division does not.
void countOutcomes(const std::uint32_t* values, std::size_t n, std::int64_t& good,
                   std::int64_t& bad) {
    std::uint32_t goods = 0;
    std::uint32_t bads = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t m = values[i] * 0xAAAAAAABu;
        goods += (m <= 0x55555555u);
        bads += (m - 0x55555556u <= 0x55555554u);
    }
    good += goods;
    bad += bads;
}

}  // namespace

void LibraryRandDraws::draw(std::int64_t count, std::int64_t& good, std::int64_t& bad) {
    for (std::int64_t i = 0; i < count; ++i) {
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
}

void FeedbackDraws::draw(std::int64_t count, std::int64_t& good, std::int64_t& bad) {
    constexpr std::size_t blockSize = AdditiveFeedbackGenerator::blockSize;
    while (count > 0) {
        if (used_ == blockSize) {
            block_ = generator_.nextBlock();
            used_ = 0;
        }
        const std::size_t left = blockSize - used_;
        const std::size_t take =
            static_cast<std::uint64_t>(count) < left ? static_cast<std::size_t>(count) : left;
        countOutcomes(block_ + used_, take, good, bad);
        used_ += take;
        count -= static_cast<std::int64_t>(take);
    }
}

bool feedbackGeneratorMatchesRand() {
    // A few thousand values cover the seeding, the first blocks and a block boundary; a generator
    // that agrees that far and differs later is not a platform's rand().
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
        same = static_cast<std::uint32_t>(std::rand()) == block[at];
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
