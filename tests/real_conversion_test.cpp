// Reals read by the reader as strtof converts them, bit for bit, where a conversion is hardest to
// get right: many digits, values on and next to the midpoint between two floats, the subnormal
// range and the overflow edge, decimal and hexadecimal. Each test gathers its texts and reads them
// at its end as every real of a record, in every field set.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "read_text.h"
#include "test_support.h"

namespace {

float floatOfBits(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The texts of the running test, read at its end.
std::vector<std::string> pendingTexts;

void expectConvertsLikeStrtof(const std::string& text) {
    pendingTexts.push_back(text);
}

class ReadAtTheEnd : public ::testing::Test {
  protected:
    void TearDown() override {
        expectRealsReadAsStrtof(pendingTexts);
        pendingTexts.clear();
    }
};
using RealConversion = ReadAtTheEnd;
using HexadecimalConversion = ReadAtTheEnd;

// The exact decimal value of a double whose binary expansion ends at or above 2^-160, which holds
// every float and every midpoint between two neighbouring floats: printf prints the exact digits,
// and 200 after the point is more than such a value has. Trailing zeros are cut.
std::string exactDecimal(double value) {
    char text[400];
    std::snprintf(text, sizeof text, "%.200f", value);
    std::string exact = text;
    exact.erase(exact.find_last_not_of('0') + 1);
    if (exact.back() == '.') {
        exact.pop_back();
    }
    return exact;
}

// The same decimal with its last digit one lower: just below the value. The value must end in a
// nonzero digit, which exactDecimal gives for every value that is not a whole ten.
std::string oneDigitBelow(std::string exact) {
    char& last = exact.back();
    if (last >= '1' && last <= '9') {
        --last;
    }
    return exact;
}

std::string oneDigitAbove(const std::string& exact) {
    return exact + (exact.find('.') == std::string::npos ? ".1" : "1");
}

// The midpoint of f and the next float away from zero, its neighbours one digit either side, and
// f itself, each with both signs.
void expectMidpointsLikeStrtof(float f) {
    // Past FLT_MAX the next step is 2^128, which only a double holds.
    const float next = std::nextafter(f, INFINITY);
    const double above = std::isinf(next) ? std::ldexp(1.0, 128) : static_cast<double>(next);
    const double midpoint = (static_cast<double>(f) + above) / 2;
    const std::string exact = exactDecimal(midpoint);
    for (const std::string& text :
         {exact, oneDigitBelow(exact), oneDigitAbove(exact), exactDecimal(f)}) {
        expectConvertsLikeStrtof(text);
        expectConvertsLikeStrtof("-" + text);
        expectConvertsLikeStrtof("+" + text);
    }
}

std::string randomDigits(std::mt19937_64& random, std::size_t count) {
    std::uniform_int_distribution<int> digit(0, 9);
    std::string digits;
    for (std::size_t i = 0; i < count; ++i) {
        digits += static_cast<char>('0' + digit(random));
    }
    return digits;
}

// Random digits with the point anywhere; the exponent, where there is one, mostly puts the value
// inside float's range (10^-50 to 10^40), where most of the work is, and sometimes far outside.
TEST_F(RealConversion, LongRandomDecimalsConvertLikeStrtof) {
    std::mt19937_64 random(13);
    // Lengths up to the longest number a record may hold, with room for sign, point and exponent;
    // half of them short enough for the product of doubles to decide.
    std::uniform_int_distribution<std::size_t> longLength(17, 985);
    std::uniform_int_distribution<std::size_t> shortLength(17, 40);
    std::uniform_int_distribution<int> magnitude(-50, 40);
    std::uniform_int_distribution<int> shape(0, 3);
    for (long long round = 0; round < testRounds(40000); ++round) {
        const std::size_t n = (round % 2 == 0) ? shortLength(random) : longLength(random);
        std::string text = randomDigits(random, n);
        std::uniform_int_distribution<std::size_t> point(0, n);
        const std::size_t integerDigits = point(random);
        text.insert(integerDigits, ".");
        const std::string exponent =
            std::to_string(magnitude(random) - static_cast<int>(integerDigits));
        switch (shape(random)) {
            case 0:
                text = "-" + text;
                break;
            case 1:
                text += "e" + exponent;
                break;
            case 2:
                text = "+" + text + "E" + exponent;
                break;
            default:
                text = "-" + text + "e" + exponent;
                break;
        }
        expectConvertsLikeStrtof(text);
    }
}

TEST_F(RealConversion, LongRunsOfNinesAndZerosConvertLikeStrtof) {
    const std::size_t lengths[] = {17, 18, 19, 20, 21, 25, 40, 100, 500, 980};
    for (const std::size_t n : lengths) {
        const std::string nines(n, '9');
        const std::string zeros(n, '0');
        for (const std::string& text :
             {nines, "0." + nines, nines + "e-" + std::to_string(n), "1." + zeros,
              "1." + zeros + "1", "0." + zeros + "1", "0." + zeros, "-0." + zeros, "1" + zeros,
              "0." + nines + "e-38", nines + "e-" + std::to_string(n + 45),
              "3.40282356" + zeros + "1e38",
              "1" + zeros.substr(0, n - 5) + "e-" + std::to_string(n + 40)}) {
            expectConvertsLikeStrtof(text);
        }
    }
}

TEST_F(RealConversion, MidpointsOfRandomFloatsAndTheirNeighboursConvertLikeStrtof) {
    std::mt19937_64 random(1300);
    // Every finite float below FLT_MAX, normal and subnormal alike.
    std::uniform_int_distribution<std::uint32_t> bits(0, 0x7f7ffffe);
    for (long long round = 0; round < testRounds(3000); ++round) {
        expectMidpointsLikeStrtof(floatOfBits(bits(random)));
    }
}

TEST_F(RealConversion, SubnormalRangeAndItsLowerEdgeConvertLikeStrtof) {
    std::mt19937_64 random(130);
    std::uniform_int_distribution<std::uint32_t> subnormal(1, 0x007fffff);
    for (long long round = 0; round < testRounds(2000); ++round) {
        expectMidpointsLikeStrtof(floatOfBits(subnormal(random)));
    }
    // Zero and its next float: half the smallest subnormal is a tie that goes to zero.
    expectMidpointsLikeStrtof(0.0f);
    expectMidpointsLikeStrtof(floatOfBits(1));
    // The largest subnormal and the smallest normal float.
    expectMidpointsLikeStrtof(floatOfBits(0x007fffff));
    expectMidpointsLikeStrtof(FLT_MIN);
    for (const char* text : {"1e-46", "1e-45", "1.4e-45", "7e-46", "7.006e-46", "1e-50", "-1e-50",
                             "1e-400", "-0", "-0.0", "0e10", "1.17549435e-38"}) {
        expectConvertsLikeStrtof(text);
    }
}

TEST_F(RealConversion, OverflowEdgeConvertsLikeStrtof) {
    // FLT_MAX's midpoint to 2^128 (the next binade) is a tie that goes to infinity.
    expectMidpointsLikeStrtof(FLT_MAX);
    expectMidpointsLikeStrtof(std::nextafter(FLT_MAX, 0.0f));
    expectMidpointsLikeStrtof(floatOfBits(0x7f000000));  // 2^127, a binade's first float
    for (const char* text :
         {"3.4028235e38", "3.4028236e38", "3.40282357e38", "1e39", "-1e39", "1e400", "-1e100000",
          "340282356779733661637539395458142568448", "340282356779733661637539395458142568447"}) {
        expectConvertsLikeStrtof(text);
    }
}

TEST_F(RealConversion, WhatTheScanAcceptsBesideDecimals) {
    struct Case {
        const char* text;
        float expected;
    };
    const Case cases[] = {
        {"+1.5", 1.5f},
        {"1e", 1.0f},
        {"1.5e+", 1.5f},
        {"12345678901234567890123e", 12345678901234567890123.0f},
        {"0x1.8p3", 12.0f},
        {"-0x1p-149", -0x1p-149f},
        {"+0x1.fffffep127", FLT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TextReading read =
            readTextWithReader(std::string("1 2 3 4 8 6 0 => 2.5 ") + c.text + " 3.5\n");
        ASSERT_FALSE(read.failed) << read.failure;
        ASSERT_EQ(read.records.size(), 1u);
        EXPECT_EQ(bitsOf(c.expected), bitsOf(read.records[0].secondLoss));
    }
}

// Hexadecimal reals: random texts of every length, case and exponent, and the texts where rounding
// is decided: exactly halfway between two floats, just above and below it, at the subnormal edge
// and the overflow edge.

const char hexDigits[] = "0123456789abcdefABCDEF";

std::string randomHexDigits(std::mt19937_64& random, std::size_t count) {
    std::string digits;
    for (std::size_t i = 0; i < count; ++i) {
        digits += hexDigits[random() % 22];
    }
    return digits;
}

std::string exponentText(std::mt19937_64& random, long exponent) {
    std::string text = random() % 2 ? "p" : "P";
    if (exponent < 0) {
        text += '-';
    } else if (random() % 3 == 0) {
        text += '+';
    }
    return text + std::to_string(exponent < 0 ? -exponent : exponent);
}

TEST_F(HexadecimalConversion, RandomTextsConvertLikeStrtof) {
    std::mt19937_64 random(18122026);
    const long rounds = static_cast<long>(testRounds(400000));
    for (long n = 0; n < rounds; ++n) {
        std::string text = random() % 3 == 0 ? "-" : random() % 4 == 0 ? "+" : "";
        text += random() % 2 ? "0x" : "0X";
        const auto length = [&] {
            return static_cast<std::size_t>(random() % 8 == 0 ? random() % 40 : random() % 10);
        };
        const std::string zeros(random() % 4 == 0 ? random() % 30 : 0, '0');
        std::string integer = zeros + randomHexDigits(random, length());
        std::string fraction;
        if (random() % 2) {
            fraction = (random() % 3 == 0 ? zeros : "") + randomHexDigits(random, length());
        }
        if (integer.empty() && fraction.empty()) {
            integer = "1";
        }
        text += integer;
        if (!fraction.empty() || random() % 8 == 0) {
            text += "." + fraction;
        }
        if (random() % 4 != 0) {
            static const long spans[] = {5, 40, 200, 400, 100000000};
            const long span = spans[random() % 5];
            text += exponentText(random, static_cast<long>(random() % (2 * span + 1)) - span);
        }
        expectConvertsLikeStrtof(text);
        if (HasFailure()) {
            return;
        }
    }
}

// A float's 24 bits, one bit more that is set (halfway to the next float) or not, then a tail
// that is zero, or nonzero far down (just above halfway), or the halfway bit less one far down
// (just below); placed at every exponent from deep in the subnormals to beyond the largest float.
TEST_F(HexadecimalConversion, HalfwayCasesAndTheirNeighboursConvertLikeStrtof) {
    std::mt19937_64 random(2612);
    const long rounds = static_cast<long>(testRounds(2000));
    for (long n = 0; n < rounds; ++n) {
        const std::uint64_t floatBits = (std::uint64_t{1} << 23) | (random() & 0x7FFFFF);
        for (const std::uint64_t halfway : {0, 1}) {
            // 25 bits, shifted up to fill seven hexadecimal digits (28 bits).
            const std::uint64_t bits = ((floatBits << 1) | halfway) << 3;
            char head[24];
            std::snprintf(head, sizeof head, "%07llx", static_cast<unsigned long long>(bits));
            const std::string tails[] = {"", "0000000000000000000000001",
                                         halfway ? "" : "fffffffffffffffffffffffff"};
            for (const std::string& tail : tails) {
                for (long exponent = -185; exponent <= 135; exponent += 1 + random() % 3) {
                    // The head's value is floatBits * 2^4, so the float's place lands at exponent.
                    expectConvertsLikeStrtof("0x" + std::string(head) + tail +
                                             exponentText(random, exponent - 27));
                    if (HasFailure()) {
                        return;
                    }
                }
            }
        }
    }
}

TEST_F(HexadecimalConversion, EdgesConvertLikeStrtof) {
    for (const char* text : {"0x0",
                             "-0x0",
                             "0x.",
                             "-0x.",
                             "0x0p99999999999",
                             "0x1p-149",
                             "0x1p-150",
                             "0x1.0000001p-150",
                             "0x0.8p-149",
                             "0x1.8p-149",
                             "0x1p-126",
                             "0x1.fffffcp-127",
                             "0x1.fffffep-127",
                             "0x1.fffffep127",
                             "0x1.fffffefp127",
                             "0x1.ffffffp127",
                             "0x1p128",
                             "0xffffffffffffffffffff",
                             "0x.00000000000000000000000001p90",
                             "0X1P+0",
                             "0xAbCdEf.123",
                             "0x1p",
                             "0x1p+",
                             "0x1.p-",
                             "0x10000000000000000000000000000000000000000p-200"}) {
        expectConvertsLikeStrtof(text);
    }
}

}  // namespace
