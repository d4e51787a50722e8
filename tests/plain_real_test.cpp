// Plain decimal reals of up to 64 bytes, read by the reader as strtof converts them, bit for bit:
// mantissas far longer than 19 digits, leading zeros that put the first significant digit deep into
// the token, values on and next to the midpoints between floats, and the edges of float's normal
// range; each as every real of a record, converted as a lone real and as either of the two losses.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "read_text.h"
#include "test_support.h"

namespace {

// The exact decimal value of a double, as many significant digits as it takes (glibc prints
// doubles exactly).
std::string exactScientific(double d) {
    char text[1200];
    std::snprintf(text, sizeof text, "%.760e", d);
    std::string s = text;
    const std::size_t letter = s.find('e');
    std::string mantissa = s.substr(0, letter);
    while (mantissa.back() == '0') {
        mantissa.pop_back();
    }
    if (mantissa.back() == '.') {
        mantissa.pop_back();
    }
    return mantissa + s.substr(letter);
}

// The midpoint between the float of `bits` and the next one up, exactly.
double midpointAbove(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return (static_cast<double>(f) +
            static_cast<double>(std::nextafter(f, std::numeric_limits<float>::infinity()))) /
           2;
}

const char* const longTokens[] = {
    // 33 to 64 bytes: long mantissas before the point, after it, across it.
    "3.14159265358979323846264338327950288419716939937510582097494459",
    "-1.00000000000000000000000000000001", "123456789012345678901234567890123456789.0",
    "+0.12345678901234567890123456789012345678901234567890123456789",
    "999999999999999999999999999999999", "467.688035050048881660000000000000000000",
    "7.3900001525878903686634810000000000000e+31",
    "5.0000000000000000000000000000000000000000000000000000000000000",
    // Leading zeros past the first load: the first significant digit at byte 33 and later,
    // and digits to convert running past byte 64's neighbourhood.
    "0.000000000000000000000000000000012345678901234567890123456e30",
    "000000000000000000000000000000000000000000000000000000000000001",
    "-.00000000000000000000000000000000000000000000000000000000007e60",
    "0000000000000000000000000000000000000000000000000000000123.4567",
    "0000000000000000000000000000000000000000000000000000000000000000",
    "-0.000000000000000000000000000000000000000000000000000000000e-5",
    // Exponents of one to four digits, with and without signs, at the token's last bytes.
    "1.2345678901234567890123456789012345e5", "1.2345678901234567890123456789012345E+05",
    "1.2345678901234567890123456789012345e-038", "1.2345678901234567890123456789012345e+0010",
    "123456789012345678901234567890123456789012345678901234567890e-30",
    "1234567890123456789012345678901234567890123456789012345678e-040",
    // Float midpoints, exactly and a unit of the 40th digit or so off them.
    "1.000000059604644775390625", "1.0000000596046447753906250000000000000000001",
    "1.0000000596046447753906249999999999999999999", "16777217.000000000000000000000000000000000",
    "16777217.000000000000000000000000000000001", "16777216.999999999999999999999999999999999",
    "0.100000001490116119384765625000000000000000000000000000",
    // The normal range's edges: the least normal float, and below it; the greatest float, the
    // midpoint above it, and past it.
    "1.17549435082228750796873653722224568e-38", "1.17549421069244107548702944484928734882705e-38",
    "0.0000000000000000000000000000000000000117549421069244107549",
    "340282346638528859811704183484516925440.000", "340282346638528859811704183484516925439.999",
    "340282356779733661637539395458142568448",
    "3402823567797336616375393954581425684480000000000000000000e-19",
    "1.0000000000000000000000000000000000000000000000000e39",
    "1.0000000000000000000000000000000000000000000000000e-46",
    "1.0000000000000000000000000000000000000000000000000e-9999",
    "-1.000000000000000000000000000000000000000000000000e+9999"};

TEST(PlainReal, ReadsLongTokensAsStrtof) {
    expectRealsReadAsStrtof(std::vector<std::string>(std::begin(longTokens), std::end(longTokens)));
}

// Not of the plain form, or longer than 64 bytes: read as fscanf reads them, or failed alike.
TEST(PlainReal, ReadsOtherFormsAsFscanf) {
    const std::string digits40 = "1234567890123456789012345678901234567890";
    const std::string others[] = {
        digits40 + ".5.5",
        "1." + digits40 + ".",
        digits40 + "x",
        digits40 + "e",
        digits40 + "E+",
        digits40 + ".5e-",
        digits40 + "e12345",
        digits40 + "e+-5",
        digits40 + "e5e5",
        digits40 + "e5.",
        digits40 + "-5",
        digits40 + "e5+",
        "--" + digits40,
        "0x" + digits40,
        "." + digits40 + "inf",
        "e" + digits40,
        digits40.substr(0, 20) + " " + digits40.substr(0, 20),
        digits40.substr(0, 20) + "," + digits40.substr(0, 20),
        // The letter, or the exponent's sign, as the 64th byte.
        std::string(63, '1') + "e",
        std::string(62, '1') + "e-",
        // 65 bytes and more, plain as they are.
        std::string(65, '1'),
        "0." + std::string(63, '5'),
        std::string(61, '2') + "e+10",
        std::string(100, '7'),
    };
    for (const std::string& token : others) {
        for (const FieldSet used : programFieldSets) {
            expectReadAsFscanf("1 2 3 4 5 6 7 => 1.5 " + token + " 3.5\n" + std::string(1200, ' '),
                               used);
            expectReadAsFscanf("1 2 3 4 5 6 7 => " + token + " 2.5 3.5\n", used);
        }
    }
}

// Float midpoints and their neighbours, written out exactly with many digits: below, on and above
// the midpoint, with the point moved into an exponent of every width.
TEST(PlainReal, AgreesWithStrtofNextToMidpoints) {
    // Floats whose midpoints above take 20 to 60 digits to write: around 1, ten million, 2^24,
    // the largest integers, a tenth, and large values of whole digits.
    const std::uint32_t floats[] = {0x3f800000, 0x3f800001, 0x3f9df3b6, 0x4b189680, 0x4b7fffff,
                                    0x4b800000, 0x3dcccccd, 0x3e99999a, 0x5f000000, 0x7149f2ca,
                                    0x7f7ffffe, 0x3b03126f, 0x38d1b717, 0x4f000000, 0x5a0e1bca};
    std::vector<std::string> reals;
    for (const std::uint32_t bits : floats) {
        const std::string exact = exactScientific(midpointAbove(bits));
        // "d.ddd" and the decimal exponent.
        const std::size_t letter = exact.find('e');
        const std::string mantissa = exact.substr(0, letter);
        const int exponent = std::atoi(exact.c_str() + letter + 1);
        std::string digits = mantissa;
        digits.erase(1, 1);
        // The digits once as they stand, once a unit of the last off each way, then with more
        // digits past them, so that the difference lies beyond the 19 converted ones.
        std::string below = digits;
        std::size_t i = below.size() - 1;
        for (; below[i] == '0'; --i) {
            below[i] = '9';
        }
        --below[i];
        const std::string variants[] = {digits, digits + std::string(20, '0') + "1",
                                        below + std::string(20, '9'), digits + "00000000001",
                                        below + "99999999999"};
        for (const std::string& v : variants) {
            // The whole number of digits with the point after the first, at the end, and before
            // the first, each with its exponent; and in plain decimals where they fit.
            const auto n = static_cast<int>(v.size());
            const std::string spellings[] = {
                v.substr(0, 1) + "." + v.substr(1) + "e" + std::to_string(exponent),
                v + "e" + std::to_string(exponent - (n - 1)),
                "0." + v + (exponent + 1 < 0 ? "E" : "E+") + std::to_string(exponent + 1),
                "-" + v.substr(0, 1) + "." + v.substr(1) + "e" + std::to_string(exponent),
                exponent >= 0 && exponent < n - 1
                    ? v.substr(0, static_cast<std::size_t>(exponent) + 1) + "." +
                          v.substr(static_cast<std::size_t>(exponent) + 1)
                    : std::string(),
                exponent < 0 ? "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + v
                             : std::string(),
            };
            for (const std::string& token : spellings) {
                if (token.empty() || token.size() > 64) {
                    continue;
                }
                reals.push_back(token);
            }
        }
    }
    expectRealsReadAsStrtof(reals);
}

// Random tokens of the plain form, up to 64 bytes: long mantissas, leading zeros, the point
// anywhere, exponents of every width, values across float's normal range; and midpoints written
// to 17 to 45 digits.
TEST(PlainReal, AgreesWithStrtofOnRandomTokens) {
    std::mt19937_64 random(20261219);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const auto digit = [&] { return static_cast<char>('0' + pick(10)); };
    std::vector<std::string> reals;
    long long longTokens = 0;
    const long long rounds = testRounds(400000);
    for (long long n = 0; n < rounds; ++n) {
        std::string token = pick(3) == 0 ? (pick(2) ? "-" : "+") : "";
        const bool isMidpoint = n % 4 == 3;
        if (!isMidpoint) {
            const int zeros = pick(3) == 0 ? pick(50) : 0;
            const int significant = 1 + pick(60);
            const int pointAt = pick(zeros + significant + 1);
            std::string mantissa = std::string(static_cast<std::size_t>(zeros), '0');
            mantissa += static_cast<char>('1' + pick(9));
            for (int i = 1; i < significant; ++i) {
                mantissa += digit();
            }
            const bool hasPoint = pick(4) != 0;
            if (hasPoint) {
                mantissa.insert(static_cast<std::size_t>(pointAt), 1, '.');
            }
            token += mantissa;
            // The value's decimal exponent without the letter, and one for it within about
            // 10^+-35, so that nearly all values are normal floats.
            const int integerDigits = (hasPoint ? pointAt : zeros + significant) - zeros;
            const int target = pick(71) - 35;
            const int written = target - integerDigits;
            const bool hasLetter = pick(3) != 0;
            if (hasLetter) {
                token += pick(2) ? 'e' : 'E';
                token += written < 0 ? "-" : (pick(2) ? "+" : "");
                std::string w = std::to_string(std::abs(written));
                token += std::string(static_cast<std::size_t>(pick(5 - static_cast<int>(w.size()))),
                                     '0') +
                         w;
            }
        } else {
            const auto bits = static_cast<std::uint32_t>(0x00800000 + random() % 0x7EFFFFFF);
            char text[80];
            std::snprintf(text, sizeof text, "%.*e", 16 + pick(30), midpointAbove(bits));
            token += text;
        }
        if (token.size() > 64) {
            continue;
        }
        longTokens += token.size() > 32;
        reals.push_back(token);
    }
    EXPECT_GT(longTokens, rounds / 4);
    expectRealsReadAsStrtof(reals);
}

}  // namespace
