// The figures a researcher judges the reports by, against independent computations: exact integer
// counts, the defining tail probabilities summed directly, closed forms, and the simulation.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/math/distributions/binomial.hpp>
#include <boost/math/distributions/hypergeometric.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/special_functions/gamma.hpp>
#include <boost/multiprecision/cpp_bin_float.hpp>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "clopper_pearson.h"
#include "draw_source.h"
#include "favourable.h"
#include "favourable_probability.h"
#include "favourable_threshold.h"
#include "hypergeometric.h"
#include "hypergeometric_probability.h"
#include "level_hoeffding.h"
#include "prop.h"
#include "simulation_error.h"
#include "test_support.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();
const double reportDelta = static_cast<double>(delta);

const double testedRatios[] = {0.0, 1.0 / 3.0, 0.5, 1.0, 2.0, 3.0, inf, nan};

std::string percent(double fraction) {
    char text[32];
    std::snprintf(text, sizeof text, "%4.4g", fraction * 100.0);
    return text;
}

// --- Hoeffding half-width of a level ---

TEST(LevelHoeffding, TheReportsNumbers) {
    EXPECT_EQ(percent(levelHoeffdingHalfWidth(100)), "16.28");
    EXPECT_EQ(percent(levelHoeffdingHalfWidth(1000)), "5.147");
    EXPECT_EQ(percent(levelHoeffdingHalfWidth(15)), "42.03");  // README's example ranking
}

// Another error probability: sqrt(ln(40) / 100) by hand.
TEST(LevelHoeffding, OtherErrorProbability) {
    EXPECT_NEAR(levelHoeffdingHalfWidth(50, 0.05), 0.1920646, 1e-7);
}

TEST(LevelHoeffding, NoRecordsNoWidth) {
    EXPECT_TRUE(std::isnan(levelHoeffdingHalfWidth(0)));
    EXPECT_TRUE(std::isnan(levelHoeffdingHalfWidth(-1)));
}

// --- Clopper-Pearson interval ---

// Published 95 % intervals, to their printed digits.
TEST(ClopperPearson, PublishedIntervals) {
    struct Case {
        std::int64_t good, records;
        double low, high;
    };
    const Case cases[] = {
        {0, 10, 0.0, 0.3084971},
        {10, 10, 0.6915029, 1.0},
        {5, 10, 0.1870860, 0.8129140},
        {1, 10, 0.0025285, 0.4450161},
    };
    for (const Case& c : cases) {
        const ShareInterval interval = clopperPearson(c.good, c.records, 0.05);
        EXPECT_NEAR(interval.low, c.low, 1e-7) << c.good << "/" << c.records;
        EXPECT_NEAR(interval.high, c.high, 1e-7) << c.good << "/" << c.records;
    }
}

// The ends that have closed forms, at the report's delta: for g = 0 the high end solves
// (1 - p)^n = delta / 2, for g = n the low end p^n = delta / 2, for g = 1 the low end
// 1 - (1 - p)^n = delta / 2, for g = n - 1 the high end 1 - p^n = delta / 2.
TEST(ClopperPearson, ClosedFormEnds) {
    const double d = reportDelta;
    for (const std::int64_t n : {1, 2, 37, 100, 1000, 1000000}) {
        SCOPED_TRACE(n);
        const double root = std::pow(d / 2.0, 1.0 / static_cast<double>(n));
        const double otherRoot = std::pow(1.0 - d / 2.0, 1.0 / static_cast<double>(n));
        const ShareInterval none = clopperPearson(0, n);
        const ShareInterval all = clopperPearson(n, n);
        EXPECT_EQ(none.low, 0.0);
        EXPECT_NEAR(none.high, 1.0 - root, 1e-14);
        EXPECT_NEAR(all.low, root, 1e-14);
        EXPECT_EQ(all.high, 1.0);
        EXPECT_NEAR(clopperPearson(1, n).low, 1.0 - otherRoot, 1e-14);
        EXPECT_NEAR(clopperPearson(n - 1, n).high, otherRoot, 1e-14);
    }
}

// Each end leaves exactly delta / 2 beyond it: P[Binomial(n, low) >= g] = delta / 2 and
// P[Binomial(n, high) <= g] = delta / 2, here summed term by term in long double.
TEST(ClopperPearson, EachEndLeavesHalfTheErrorProbability) {
    auto atLeast = [](std::int64_t g, std::int64_t n, long double p) {
        long double sum = 0;
        for (std::int64_t k = g; k <= n; ++k) {
            long double term = 1;  // C(n, k) p^k (1 - p)^(n - k), built up in factors
            for (std::int64_t i = 0; i < k; ++i) {
                term *= static_cast<long double>(n - i) / static_cast<long double>(i + 1) * p;
            }
            sum += term * std::pow(1 - p, static_cast<long double>(n - k));
        }
        return sum;
    };
    for (const std::int64_t n : {2, 7, 20, 50}) {
        for (std::int64_t g = 0; g <= n; ++g) {
            const ShareInterval interval = clopperPearson(g, n);
            SCOPED_TRACE(std::to_string(g) + "/" + std::to_string(n));
            EXPECT_LT(interval.low, interval.high);
            if (g > 0) {
                EXPECT_NEAR(atLeast(g, n, interval.low), reportDelta / 2, 1e-14);
            } else {
                EXPECT_EQ(interval.low, 0.0);
            }
            if (g < n) {
                EXPECT_NEAR(1 - atLeast(g + 1, n, interval.high), reportDelta / 2, 1e-14);
            } else {
                EXPECT_EQ(interval.high, 1.0);
            }
            // g and n - g Good records give mirrored intervals.
            const ShareInterval mirrored = clopperPearson(n - g, n);
            EXPECT_NEAR(interval.low, 1 - mirrored.high, 1e-14);
        }
    }
}

// Counts past 2^53 are not whole numbers in double: the count of records that are not Good is
// formed before the conversion, so that it never rounds to 0 (which the quantiles reject). Such
// counts come from a tally document, which may claim up to 2^63 - 1 records.
TEST(ClopperPearson, CountsBeyondDoublesIntegers) {
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    for (const std::int64_t n : {(std::int64_t{1} << 53) + 1, std::int64_t{1} << 62, largest}) {
        for (const std::int64_t notGood : {1, 2, 3, 1000}) {
            SCOPED_TRACE(std::to_string(n - notGood) + "/" + std::to_string(n));
            ShareInterval interval;
            EXPECT_NO_THROW(interval = clopperPearson(n - notGood, n));
            // The mirror of `notGood` Good records, whose small count is exact in double.
            const ShareInterval mirrored = clopperPearson(notGood, n);
            EXPECT_NEAR(interval.low, 1 - mirrored.high, 1e-15);
            EXPECT_NEAR(interval.high, 1 - mirrored.low, 1e-15);
            EXPECT_LE(interval.low, interval.high);
        }
    }
}

// Past a hundred billion records or so, Boost.Math's inversion gives up on many shares: the
// interval must still come out, and at such counts it is the normal approximation's to far
// below its half-width.
TEST(ClopperPearson, ManyRecordsOfEveryKind) {
    const double tail = static_cast<double>(delta) / 2;
    const double z = boost::math::quantile(
        boost::math::complement(boost::math::normal_distribution<double>(), tail));
    const std::vector<std::pair<std::int64_t, std::int64_t>> counts = {
        {29'341'610'298, 177'827'941'003},
        {990'000'000'000, 4'999'999'999'999},
        {std::int64_t{1} << 54, std::int64_t{3} << 54},
        {std::int64_t{5} << 52, std::int64_t{1} << 56}};
    for (const auto& [good, records] : counts) {
        SCOPED_TRACE(std::to_string(good) + "/" + std::to_string(records));
        ShareInterval interval;
        ASSERT_NO_THROW(interval = clopperPearson(good, records));
        const double share = static_cast<double>(good) / static_cast<double>(records);
        const double half = z * std::sqrt(share * (1 - share) / static_cast<double>(records));
        EXPECT_NEAR(interval.low, share - half, 1e-4 * half);
        EXPECT_NEAR(interval.high, share + half, 1e-4 * half);
    }
}

TEST(ClopperPearson, NoIntervalWithoutRecords) {
    for (const auto& [good, records] :
         std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {-1, 5}, {6, 5}}) {
        const ShareInterval interval = clopperPearson(good, records);
        EXPECT_TRUE(std::isnan(interval.low) && std::isnan(interval.high))
            << good << "/" << records;
    }
}

// --- The threshold t(b) ---

TEST(FavourableGoodThreshold, SmallestCountingGoodCount) {
    const double ratios[] = {1e-300,          0.1, 1.0 / 3.0, 0.5,   2.0 / 3.0, 0.7, 1.0, 1.1,
                             2.0 / 7.0 * 7.0, 3.0, 1e6,       1e300, inf,       nan, 0.0};
    for (const double r : ratios) {
        for (const std::int64_t b : {1, 2, 3, 6, 7, 49, 1000, 999999}) {
            const std::int64_t limit = 3000;
            std::int64_t expected = 0;
            while (expected < limit && !isAtLeastAsFavourable(expected, b, r)) {
                ++expected;
            }
            EXPECT_EQ(favourableGoodThreshold(b, r, limit), expected) << r << " " << b;
        }
    }
    // Where ceil(ratio * bad) is one too many: 7/3 * 27 rounds to 63.00000000000001 and 7/3 * 51
    // above 119, while 63 / 27 and 119 / 51 give the ratio back exactly.
    EXPECT_EQ(favourableGoodThreshold(27, 7.0 / 3.0, 1000), 63);
    EXPECT_EQ(favourableGoodThreshold(51, 7.0 / 3.0, 1000), 119);
    EXPECT_EQ(favourableGoodThreshold(2147483647, 1.0, 2147483648), 2147483647);
}

// --- The exact probability ---

// 3^60 < 2^96: every count of up to 60 draws fits.
__extension__ typedef unsigned __int128 Count;

// Every (good, bad) of n draws weighted by its number of outcome sequences, n! / (g! b! i!), and
// counted where the simulation counts it: exact integers over 3^n.
double bruteForceProbability(int n, double ratio) {
    std::vector<std::vector<Count>> choose(n + 1, std::vector<Count>(n + 1, 0));
    for (int i = 0; i <= n; ++i) {
        choose[i][0] = 1;
        for (int k = 1; k <= i; ++k) {
            choose[i][k] = choose[i - 1][k - 1] + (k < i ? choose[i - 1][k] : 0);
        }
    }
    Count favourable = 0;
    Count all = 0;
    for (int b = 0; b <= n; ++b) {
        for (int g = 0; g + b <= n; ++g) {
            const Count ways = choose[n][b] * choose[n - b][g];
            all += ways;
            if (isAtLeastAsFavourable(g, b, ratio)) {
                favourable += ways;
            }
        }
    }
    Count power = 1;
    for (int i = 0; i < n; ++i) {
        power *= 3;
    }
    EXPECT_TRUE(all == power);
    return static_cast<double>(static_cast<long double>(favourable) /
                               static_cast<long double>(power));
}

TEST(FavourableProbability, ExactCountsUpTo60Draws) {
    for (int n = 1; n <= 60; ++n) {
        for (const double r : testedRatios) {
            EXPECT_NEAR(favourableProbability(n, r), bruteForceProbability(n, r), 1e-15)
                << "n " << n << " ratio " << r;
        }
    }
}

TEST(FavourableProbability, EdgeRatios) {
    EXPECT_EQ(favourableProbability(0, 1.0), 0.0);
    EXPECT_EQ(favourableProbability(-5, 0.0), 0.0);
    EXPECT_EQ(favourableProbability(2147483647, nan), 0.0);
    EXPECT_EQ(favourableProbability(2147483647, inf), 0.0);
    EXPECT_EQ(favourableProbability(1, 0.0), 1.0 / 3.0);
    EXPECT_EQ(favourableProbability(2147483647, 0.0), 1.0);
    EXPECT_EQ(favourableProbability(7, -inf), favourableProbability(7, 0.0));
    // 1 - (2/3)^n keeps its relative precision where it is small... and where it is near 1.
    EXPECT_NEAR(favourableProbability(100, 0.0), 1.0 - std::pow(2.0 / 3.0, 100), 1e-16);
    // One draw: it counts only as a lone Bad against a ratio of 0 or less.
    EXPECT_EQ(favourableProbability(1, 1e-300), 0.0);
}

// The same sum with the library called for every weight and every tail, in long double, over
// all b: no terms left out, no recurrence.
double termByTermProbability(std::int64_t n, double ratio) {
    namespace bm = boost::math;
    using Real = long double;
    const bm::binomial_distribution<Real> bad(static_cast<Real>(n), Real(1) / 3);
    const Real mean = static_cast<Real>(n) / 3;
    const Real sd = std::sqrt(static_cast<Real>(n) * 2 / 9);
    Real sum = 0;
    // Weights beyond 12 standard deviations are below 1e-30: far below what is checked.
    const auto from = std::max<std::int64_t>(1, static_cast<std::int64_t>(mean - 12 * sd));
    const auto to = std::min<std::int64_t>(n, static_cast<std::int64_t>(mean + 12 * sd));
    for (std::int64_t b = from; b <= to; ++b) {
        const std::int64_t m = n - b;
        const std::int64_t t = favourableGoodThreshold(b, ratio, m + 1);
        if (t > m) {
            continue;
        }
        const Real tail =
            t == 0
                ? Real(1)
                : bm::cdf(bm::complement(bm::binomial_distribution<Real>(static_cast<Real>(m), 0.5),
                                         static_cast<Real>(t - 1)));
        sum += bm::pdf(bad, static_cast<Real>(b)) * tail;
    }
    return static_cast<double>(sum);
}

// Larger n, the ratios near 1 where many tails are neither 0 nor 1.
TEST(FavourableProbability, AgainstTheLibraryTermByTerm) {
    struct Case {
        std::int64_t n;
        double ratio;
        // Each of the largest counts takes most of the time, in long double, which some targets
        // emulate in software: where the rounds are divided, the ratio nearer 1 stands for both
        // (the ratio 1 at that count is EvenRatioBySymmetry's too).
        bool everyRoundOnly = false;
    };
    const Case cases[] = {
        {61, 1.0},      {100, 0.5},        {1000, 1.0},           {1000, 1.1},
        {1000, 0.9},    {1000, 1.0 / 3.0}, {1000, 2.0},           {100000, 1.0},
        {100000, 1.01}, {100000, 0.995},   {10000000, 1.0, true}, {10000000, 1.0005}};
    for (const Case& c : cases) {
        if (c.everyRoundOnly && !everyRound()) {
            continue;
        }
        EXPECT_NEAR(favourableProbability(c.n, c.ratio), termByTermProbability(c.n, c.ratio), 1e-13)
            << "n " << c.n << " ratio " << c.ratio;
    }
}

// Good and Bad are alike under the null hypothesis, so P[G > B] = P[B > G], and against a ratio of
// 1 the probability is (1 + P[G = B]) / 2 - P[B = 0], with P[G = B] the sum over k of
// n! / (k!^2 (n - 2k)!) / 3^n: a different sum, here in 50 digits.
double evenRatioProbability(std::int64_t n) {
    using Wide = boost::multiprecision::cpp_bin_float_50;
    using boost::math::lgamma;
    const double sd = std::sqrt(static_cast<double>(n) / 9.0);
    // Terms beyond 15 of their standard deviations from n/3 are below 1e-40.
    const auto from = std::max<std::int64_t>(0, static_cast<std::int64_t>(n / 3.0 - 15 * sd));
    const auto to = std::min<std::int64_t>(n / 2, static_cast<std::int64_t>(n / 3.0 + 15 * sd));
    Wide term = exp(lgamma(Wide(n + 1)) - 2 * lgamma(Wide(from + 1)) -
                    lgamma(Wide(n - 2 * from + 1)) - Wide(n) * log(Wide(3)));
    Wide even = 0;
    for (std::int64_t k = from; k <= to; ++k) {
        even += term;
        term *= Wide(n - 2 * k) * Wide(n - 2 * k - 1) / (Wide(k + 1) * Wide(k + 1));
    }
    return static_cast<double>((1 + even) / 2 - pow(Wide(2) / 3, n));
}

TEST(FavourableProbability, EvenRatioBySymmetry) {
    for (const std::int64_t n : {1, 2, 59, 1000, 100000, 10000000, 2147483647}) {
        EXPECT_NEAR(favourableProbability(n, 1.0), evenRatioProbability(n), 1e-15) << "n " << n;
    }
}

// At the largest count a scale value can hold, ratios away from 1 leave no doubt either way.
TEST(FavourableProbability, LargestDrawCount) {
    EXPECT_EQ(favourableProbability(2147483647, 2.0), 0.0);
    EXPECT_NEAR(favourableProbability(2147483647, 0.5), 1.0, 1e-15);
}

// The simulation, run long, lands within five standard errors of the exact value.
TEST(FavourableProbability, AgainstTheSimulation) {
    const long long trials = testRounds(10'000'000);
    for (const double ratio : {1.0, 1.1}) {
        FeedbackDraws draws;
        const double fraction = propWith(draws, 1000, ratio, static_cast<int>(trials));
        const double exact = favourableProbability(1000, ratio);
        EXPECT_NEAR(fraction, exact, 5 * simulatedFractionStandardError(exact, trials))
            << "ratio " << ratio << ", " << trials << " configurations";
    }
}

// --- The simulation's trial count and standard error ---

// Any trial count runs on the fast source with the same counts as on rand() itself, through the
// block path (fewer than eight), the lanes, and the lanes with configurations left over.
TEST(PropTrials, FastSourceMatchesRandForAnyTrialCount) {
    const int trialCounts[] = {1, 2, 7, 8, 9, 63, 64, 65, 514, 1000, 4099};
    const std::int64_t drawCounts[] = {1, 3, 100, 1025, 5000};
    FeedbackDraws fast;
    LibraryRandDraws plain;
    std::srand(1);
    std::vector<double> fastResults;
    std::vector<double> plainResults;
    for (const int trials : trialCounts) {
        for (const std::int64_t n : drawCounts) {
            fastResults.push_back(propWith(fast, n, 1.0, trials));
        }
    }
    for (const int trials : trialCounts) {
        for (const std::int64_t n : drawCounts) {
            plainResults.push_back(propWith(plain, n, 1.0, trials));
        }
    }
    EXPECT_EQ(fastResults, plainResults);
    std::size_t i = 0;
    for (const int trials : trialCounts) {
        for (std::size_t k = 0; k < std::size(drawCounts); ++k, ++i) {
            EXPECT_EQ(std::round(fastResults[i] * trials) / trials, fastResults[i]);
        }
    }
}

TEST(PropTrials, DefaultIsTheReportsCount) {
    FeedbackDraws a;
    FeedbackDraws b;
    EXPECT_EQ(propWith(a, 300, 0.8), propWith(b, 300, 0.8, trialCount()));
}

TEST(SimulatedFractionStandardError, Values) {
    EXPECT_DOUBLE_EQ(simulatedFractionStandardError(0.5, 514), std::sqrt(0.25 / 514));
    EXPECT_NEAR(simulatedFractionStandardError(0.5, 514), 0.022, 0.0001);  // the figure
    EXPECT_EQ(simulatedFractionStandardError(0.0, 514), 0.0);
    EXPECT_EQ(simulatedFractionStandardError(1.0, 1), 0.0);
    EXPECT_TRUE(std::isnan(simulatedFractionStandardError(0.5, 0)));
}

// --- One table's hypergeometric probability ---

// Bit for bit Boost.Math's, on every side of the totals where its method changes (170 and 171,
// 104,723 and 104,724), at the ends of the support where the product leaves the range of doubles,
// and at tables drawn at random.
TEST(HypergeometricProbability, BoostMathsValueBitForBit) {
    using Policy = boost::math::policies::policy<boost::math::policies::promote_double<false>>;
    struct Table {
        unsigned r, n, total;
    };
    std::vector<Table> tables = {
        {85, 85, 170},       {85, 86, 171},          {1, 1, 171},         {170, 1, 171},
        {300, 600, 1200},    {2, 999, 1001},         {5000, 5000, 10000}, {52361, 52362, 104723},
        {3, 104000, 104723}, {52362, 52362, 104724}, {100, 1000, 104729}};
    std::mt19937 generator(20261220);
    for (int k = 0; k < 60; ++k) {
        const unsigned total = 171 + generator() % (k < 50 ? 5000 : 100000);
        const unsigned r = 1 + generator() % (total - 1);
        const unsigned n = 1 + generator() % (total - 1);
        tables.push_back({r, n, total});
    }
    for (const Table& t : tables) {
        const unsigned lowest = t.n + t.r > t.total ? t.n + t.r - t.total : 0;
        const unsigned highest = std::min(t.r, t.n);
        const boost::math::hypergeometric_distribution<double, Policy> distribution(t.r, t.n,
                                                                                    t.total);
        // The ends, the mode and a few between: large tables take Boost.Math milliseconds each.
        const unsigned mode = static_cast<unsigned>(1ULL * (t.n + 1) * (t.r + 1) / (t.total + 2));
        std::vector<unsigned> xs = {lowest, highest, std::clamp(mode, lowest, highest),
                                    lowest + (highest - lowest) / 3};
        for (int i = 0; i < (t.total < 6000 ? 12 : 1); ++i) {
            xs.push_back(lowest + generator() % (highest - lowest + 1));
        }
        for (const unsigned x : xs) {
            const double expected = boost::math::pdf(distribution, x);
            const double got = hypergeometricProbability(x, t.r, t.n, t.total);
            ASSERT_EQ(std::memcmp(&expected, &got, sizeof got), 0)
                << "x " << x << " r " << t.r << " n " << t.n << " total " << t.total << ": "
                << expected << " against " << got;
        }
    }
}

// --- Hypergeometric distribution of any size ---

// The probabilities of every table with the margins add up to 1: the tail from the mode up and the
// one below it together, whichever way each is taken (term by term, or integrated where the mode
// is thousands of standard deviations wide), from 10 records to 2^57 (two sets of 2^56).
TEST(Hypergeometric, ProbabilitiesAddUpToOne) {
    constexpr std::int64_t k = std::int64_t{1} << 32;
    constexpr std::int64_t p = std::int64_t{1} << 56;
    const struct {
        std::int64_t rowA, column, total;
    } margins[] = {{4, 3, 10},
                   {5, 5, 10},
                   {50, 3, 1000},
                   {60000, 60000, 120000},
                   {k / 2, 100000000, k},
                   {k - 1, 7, 2 * k - 3},
                   {k, k, 2 * k},
                   {p / 4, 13, p},
                   {p / 2, p / 2, p},
                   {p, p + 12345, 2 * p},
                   {p / 3, 1000000, p},
                   {1, p / 2, p}};
    for (const auto& m : margins) {
        const Hypergeometric distribution(m.rowA, m.column, m.total);
        const std::int64_t mode = distribution.mode();
        const long double below =
            mode > distribution.lowest() ? distribution.tail(mode - 1, -1) : 0.0L;
        const long double sum = distribution.tail(mode, 1) + below;
        EXPECT_LT(std::fabs(sum - 1), 1e-16L) << m.rowA << ", " << m.column << ", " << m.total;
    }
}

}  // namespace
