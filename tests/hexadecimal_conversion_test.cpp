// Hexadecimal reals against the C library's strtof: random texts of every length, case and
// exponent, and the texts where rounding is decided: exactly halfway between two floats, just
// above and below it, at the subnormal edge and the overflow edge.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "scan_hexadecimal.h"
#include "scan_real.h"
#include "scan_text.h"
#include "test_support.h"

namespace {

std::uint32_t bitsOf(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// The conversion on its own, and the real scan, which collects the text first.
void expectConvertsLikeStrtof(const std::string& text) {
    SCOPED_TRACE(text);
    const float expected = std::strtof(text.c_str(), nullptr);
    const float converted = scan::convertHexadecimalText(text.data(), text.data() + text.size());
    ASSERT_EQ(bitsOf(expected), bitsOf(converted));
    const std::string padded = scanText(text);
    const scan::RealScan scanned = scan::scanReal(padded.c_str());
    ASSERT_EQ(scan::ScanStatus::ok, scanned.status);
    ASSERT_EQ(padded.data() + text.size(), scanned.end);
    ASSERT_EQ(bitsOf(expected), bitsOf(scanned.value));
}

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

TEST(HexadecimalConversion, RandomTextsConvertLikeStrtof) {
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
        if (HasFatalFailure()) {
            return;
        }
    }
}

// A float's 24 bits, one bit more that is set (halfway to the next float) or not, then a tail
// that is zero, or nonzero far down (just above halfway), or the halfway bit less one far down
// (just below); placed at every exponent from deep in the subnormals to beyond the largest float.
TEST(HexadecimalConversion, HalfwayCasesAndTheirNeighboursConvertLikeStrtof) {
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
                    if (HasFatalFailure()) {
                        return;
                    }
                }
            }
        }
    }
}

TEST(HexadecimalConversion, EdgesConvertLikeStrtof) {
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
