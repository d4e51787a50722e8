// Counts past the 32-bit range: the reports print them whole, and the percentages, shares and the
// half-width come from the whole counts, not from counts that wrapped. The expected texts were
// worked out apart, from the exact quotients.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "level_ranking.h"
#include "run_outcome_test.h"
#include "settings.h"

namespace {

std::string printed(const std::function<void(std::FILE*)>& print) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* memory = ::open_memstream(&text, &size);
    print(memory);
    std::fclose(memory);
    std::string result(text, size);
    std::free(text);
    return result;
}

TEST(LargeCounts, ScaleBlockCountsAndPercentages) {
    const struct {
        ScaleTally tally;
        const char* firstLine;
    } cases[] = {
        // 100 x 21,474,837 is the first product past the 32-bit range.
        {{21474837, 21474837, 0, 0},
         "2: Good:21474837 (= 100 %) // Bad:0 (=   0 %) // Id:0 (=   0 %)\n"},
        {{3000000000, 2000000000, 1000000000, 0},
         "2: Good:2000000000 (=66.67 %) // Bad:1000000000 (=33.33 %) // Id:0 (=   0 %)\n"},
        {{4294967297, 1, 4294967295, 1},
         "2: Good:1 (=2.328e-08 %) // Bad:4294967295 (= 100 %) // Id:1 (=2.328e-08 %)\n"},
    };
    for (const auto& c : cases) {
        const std::string block =
            printed([&](std::FILE* out) { printScaleBlock(out, 2, c.tally, 0.5); });
        EXPECT_EQ(block.substr(0, block.find('\n') + 1), c.firstLine);
    }
}

TEST(LargeCounts, RankingReportCountSharesAndHalfWidth) {
    LevelTally tally;
    tally.recordCount = 4294967296;
    tally.levelTotal = {3000000000, 1294967296};
    tally.levelGood = {1000000000, 1294967296};
    const double confidence = static_cast<double>(delta);
    const std::string report = printed([&](std::FILE* out) {
        printRankingReport(out, "initialisation", tally.recordCount, rankLevels(tally), confidence,
                           hoeffdingHalfWidth(tally.recordCount, confidence));
    });
    EXPECT_EQ(report,
              "Statistics of variable [initialisation] \n"
              "I have used a total of 4294967296 values\n"
              "Order of values:\n"
              "Pos 1: [1 ;  100]\n"
              "Pos 2: [0 ; 33.33]\n"
              "Confidence interval bound (delta =    1 %) ::-->> 0.002484 %\n");
}

}  // namespace
