// The straight-line conversion of plain decimal reals (plain_real.h) against strtof, bit for bit,
// on the tokens its second load is there for: 33 to 64 bytes, mantissas far longer than the 19
// digits it converts, leading zeros that put the first significant digit past the first load,
// values on and next to the midpoints between floats, and the edges of float's normal range.
// Where it refuses a token of the plain form, the careful scan must be the one to decide: the value
// lies next to a midpoint or outside the normal range. Every token of the plain form is also read
// as either of the two losses that plain_real_pair.h converts together, with its own margin.
#include "plain_real.h"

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

#include "plain_real_pair.h"
#include "record_tokens.h"
#include "scan_real.h"
#include "scan_status.h"
#include "test_support.h"

#if WINDOW_WIDE_BYTE_SETS

namespace {

// The reader keeps at least this much readable text behind every token's start.
constexpr std::size_t room = 1000;

// Whether the decimal `token` (of the plain form) lies outside float's normal range, or at its
// edges. Its correctly rounded double comes from strtod.
bool outsideNormalRange(const std::string& token) {
    const double d = std::fabs(std::strtod(token.c_str(), nullptr));
    return d < 0x1p-126 * (1 + 0x1p-40) || d > 0x1.fffffep127 * (1 - 0x1p-40);
}

// How near a float midpoint, in double ulps of the value, a token may be left to the careful
// scan. On its own, a real's product of 19 digits is within 3.01 ulps of the value and its test
// keeps 4 from the midpoint pattern; in a pair, the product of 16 digits is within 12.1 and the
// test keeps 16. And strtod is within half of one.
constexpr std::int64_t singleUnits = 8;
constexpr std::int64_t pairedUnits = 29;

// Whether only the careful scan can decide `token`: outside the normal range, or so close to a
// float midpoint that the product of doubles may fall on either side of it.
bool onlyTheCarefulScanDecides(const std::string& token, std::int64_t units) {
    if (outsideNormalRange(token)) {
        return true;
    }
    const double d = std::fabs(std::strtod(token.c_str(), nullptr));
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    const auto beyondFloat = static_cast<std::int64_t>(bits & ((std::uint64_t{1} << 29) - 1));
    return std::llabs(beyondFloat - (std::int64_t{1} << 28)) <= units;
}

struct Reading {
    bool read;
    bool formOnly;
    float value;
};

// Reads `token` both ways, with the room behind it filled with `filler`.
Reading readPlain(const std::string& token, char filler = ' ') {
    const std::string padded = token + std::string(room, filler);
    const int length = static_cast<int>(token.size());
    Reading r{};
    r.value = -1.0f;
    r.read = scan::tokens::plainReal<true>(padded.data(), length, r.value);
    float unconverted = -1.0f;
    r.formOnly = scan::tokens::plainReal<false>(padded.data(), length, unconverted);
    if (r.formOnly) {
        EXPECT_EQ(bitsOf(unconverted), bitsOf(0.0f));
    }
    return r;
}

// Reads `token` as the first and as the second of two losses converted together, beside "2.5",
// which the pair always decides. Where the pair decides the token, its float must be strtof's;
// where it does not, only the careful scan may decide. Returns whether it decided the token in
// both places.
bool expectPairAsStrtof(const std::string& token) {
    const std::string padded = token + std::string(room, ' ');
    const std::string partner = "2.5" + std::string(room, ' ');
    const scan::tokens::detail::PlainRealForm form =
        scan::tokens::detail::plainRealForm(padded.data(), static_cast<int>(token.size()));
    const scan::tokens::detail::PlainRealForm other =
        scan::tokens::detail::plainRealForm(partner.data(), 3);
    bool decided = true;
    for (int place = 0; place < 2; ++place) {
        float out[2] = {-1.0f, -1.0f};
        const unsigned bits = place == 0 ? scan::tokens::plainRealPair(form, other, out)
                                         : scan::tokens::plainRealPair(other, form, out);
        EXPECT_EQ(bits >> (1 - place) & 1, 1u) << "the partner left undecided";
        EXPECT_EQ(bitsOf(out[1 - place]), bitsOf(2.5f)) << "the partner's float";
        if ((bits >> place & 1) != 0) {
            EXPECT_EQ(bitsOf(out[place]), bitsOf(std::strtof(token.c_str(), nullptr)))
                << "in the pair's place " << place;
        } else {
            EXPECT_TRUE(onlyTheCarefulScanDecides(token, pairedUnits))
                << "the pair refused it in place " << place << ", yet it is surely decided";
            decided = false;
        }
    }
    return decided;
}

struct Decided {
    bool alone;   // by the conversion of the real on its own
    bool paired;  // by the pair, in both places
};

// Where `token` is read, its value is strtof's, on its own and in a pair; the form check agrees
// with the careful scan; and a refusal of a plain token is left to where only the careful scan
// decides.
Decided expectAsStrtof(const std::string& token) {
    SCOPED_TRACE("token: \"" + token + "\" (" + std::to_string(token.size()) + " bytes)");
    const Reading spaces = readPlain(token, ' ');
    const Reading nuls = readPlain(token, '\0');
    EXPECT_EQ(spaces.read, nuls.read) << "the bytes behind the token count";
    EXPECT_EQ(bitsOf(spaces.value), bitsOf(nuls.value));
    if (spaces.read) {
        EXPECT_TRUE(spaces.formOnly) << "converted, but not of the plain form";
        EXPECT_EQ(bitsOf(spaces.value), bitsOf(std::strtof(token.c_str(), nullptr)));
    }
    if (spaces.formOnly) {
        const std::string padded = token + std::string(room, ' ');
        const scan::RealScan careful = scan::scanReal<false>(padded.data());
        EXPECT_EQ(careful.status, scan::ScanStatus::ok);
        EXPECT_EQ(careful.end, padded.data() + token.size())
            << "the careful scan reads it otherwise";
        if (!spaces.read) {
            EXPECT_TRUE(onlyTheCarefulScanDecides(token, singleUnits))
                << "refused, yet surely decided";
        }
        return {spaces.read, expectPairAsStrtof(token)};
    }
    return {spaces.read, false};
}

bool skipped() {
    return scan::recordTokenScanForProcessor() == nullptr;
}

// The exact decimal value of a double, as many significant digits as it takes (glibc prints
// doubles exactly).
std::string exactDecimal(double d) {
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

enum class Plain { read, refused, either };

struct Case {
    const char* token;
    Plain plain;
};

const Case longTokens[] = {
    // 33 to 64 bytes: long mantissas before the point, after it, across it.
    Case{"3.14159265358979323846264338327950288419716939937510582097494459", Plain::read},
    Case{"-1.00000000000000000000000000000001", Plain::read},
    Case{"123456789012345678901234567890123456789.0", Plain::read},
    Case{"+0.12345678901234567890123456789012345678901234567890123456789", Plain::read},
    Case{"999999999999999999999999999999999", Plain::read},
    Case{"467.688035050048881660000000000000000000", Plain::read},
    Case{"7.3900001525878903686634810000000000000e+31", Plain::read},
    Case{"5.0000000000000000000000000000000000000000000000000000000000000", Plain::read},
    // Leading zeros past the first load: the first significant digit at byte 33 and later,
    // and digits to convert running past byte 64's neighbourhood.
    Case{"0.000000000000000000000000000000012345678901234567890123456e30", Plain::read},
    Case{"000000000000000000000000000000000000000000000000000000000000001", Plain::read},
    Case{"-.00000000000000000000000000000000000000000000000000000000007e60", Plain::read},
    Case{"0000000000000000000000000000000000000000000000000000000123.4567", Plain::read},
    Case{"0000000000000000000000000000000000000000000000000000000000000000", Plain::read},
    Case{"-0.000000000000000000000000000000000000000000000000000000000e-5", Plain::read},
    // Exponents of one to four digits, with and without signs, at the token's last bytes.
    Case{"1.2345678901234567890123456789012345e5", Plain::read},
    Case{"1.2345678901234567890123456789012345E+05", Plain::read},
    Case{"1.2345678901234567890123456789012345e-038", Plain::read},
    Case{"1.2345678901234567890123456789012345e+0010", Plain::read},
    Case{"123456789012345678901234567890123456789012345678901234567890e-30", Plain::read},
    Case{"1234567890123456789012345678901234567890123456789012345678e-040", Plain::read},
    // Float midpoints, exactly and a unit of the 40th digit or so off them.
    Case{"1.000000059604644775390625", Plain::refused},
    Case{"1.0000000596046447753906250000000000000000001", Plain::either},
    Case{"1.0000000596046447753906249999999999999999999", Plain::either},
    Case{"16777217.000000000000000000000000000000000", Plain::refused},
    Case{"16777217.000000000000000000000000000000001", Plain::either},
    Case{"16777216.999999999999999999999999999999999", Plain::either},
    Case{"0.100000001490116119384765625000000000000000000000000000", Plain::read},
    // The normal range's edges: the least normal float, and below it; the greatest float, the
    // midpoint above it, and past it.
    Case{"1.17549435082228750796873653722224568e-38", Plain::either},
    Case{"1.17549421069244107548702944484928734882705e-38", Plain::refused},
    Case{"0.0000000000000000000000000000000000000117549421069244107549", Plain::refused},
    Case{"340282346638528859811704183484516925440.000", Plain::either},
    Case{"340282346638528859811704183484516925439.999", Plain::either},
    Case{"340282356779733661637539395458142568448", Plain::refused},
    Case{"3402823567797336616375393954581425684480000000000000000000e-19", Plain::refused},
    Case{"1.0000000000000000000000000000000000000000000000000e39", Plain::refused},
    Case{"1.0000000000000000000000000000000000000000000000000e-46", Plain::refused},
    Case{"1.0000000000000000000000000000000000000000000000000e-9999", Plain::refused},
    Case{"-1.000000000000000000000000000000000000000000000000e+9999", Plain::refused}};

TEST(PlainReal, ReadsLongTokensAsStrtofOrLeavesThemToTheCarefulScan) {
    if (skipped()) {
        GTEST_SKIP() << "this processor has no token scan";
    }
    for (const Case& c : longTokens) {
        const bool read = expectAsStrtof(c.token).alone;
        if (c.plain != Plain::either) {
            EXPECT_EQ(read, c.plain == Plain::read) << c.token;
        }
    }
}

// Not of the plain form, or longer than it takes: refused by the conversion and by the form check
// alone, however long.
TEST(PlainReal, RefusesOtherForms) {
    if (skipped()) {
        GTEST_SKIP() << "this processor has no token scan";
    }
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
        const Reading r = readPlain(token);
        EXPECT_FALSE(r.read) << token;
        EXPECT_FALSE(r.formOnly) << token;
    }
}

// Float midpoints and their neighbours, written out exactly with many digits: below, on and above
// the midpoint, with the point moved into an exponent of every width. Only the careful scan may
// decide the exact midpoints, and all of them must be read as strtof reads them.
TEST(PlainReal, AgreesWithStrtofNextToMidpoints) {
    if (skipped()) {
        GTEST_SKIP() << "this processor has no token scan";
    }
    // Floats whose midpoints above take 20 to 60 digits to write: around 1, ten million, 2^24,
    // the largest integers, a tenth, and large values of whole digits.
    const std::uint32_t floats[] = {0x3f800000, 0x3f800001, 0x3f9df3b6, 0x4b189680, 0x4b7fffff,
                                    0x4b800000, 0x3dcccccd, 0x3e99999a, 0x5f000000, 0x7149f2ca,
                                    0x7f7ffffe, 0x3b03126f, 0x38d1b717, 0x4f000000, 0x5a0e1bca};
    long checked = 0;
    for (const std::uint32_t bits : floats) {
        const std::string exact = exactDecimal(midpointAbove(bits));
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
                "0." + v + "E+" + std::to_string(exponent + 1),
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
                const Decided read = expectAsStrtof(token);
                if (v == digits) {
                    EXPECT_FALSE(read.alone)
                        << "an exact midpoint decided without the careful scan";
                    EXPECT_FALSE(read.paired) << "an exact midpoint decided by the pair";
                }
                ++checked;
                if (HasFailure()) {
                    return;
                }
            }
        }
    }
    EXPECT_GT(checked, 200);
}

// Random tokens of the plain form, up to 64 bytes: long mantissas, leading zeros, the point
// anywhere, exponents of every width, values across float's normal range; and midpoints written
// to 17 to 45 digits, where the product is least sure. Every value read must be strtof's, and
// refusals of the ordinary ones must stay rare.
TEST(PlainReal, AgreesWithStrtofOnRandomTokens) {
    if (skipped()) {
        GTEST_SKIP() << "this processor has no token scan";
    }
    std::mt19937_64 random(20261219);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const auto digit = [&] { return static_cast<char>('0' + pick(10)); };
    long ordinary = 0;
    long ordinaryRead = 0;
    long ordinaryPaired = 0;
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
        const Decided read = expectAsStrtof(token);
        if (!isMidpoint && !outsideNormalRange(token)) {
            ++ordinary;
            ordinaryRead += read.alone;
            ordinaryPaired += read.paired;
        }
        if (HasFailure()) {
            return;
        }
    }
    EXPECT_GT(longTokens, rounds / 4);
    EXPECT_GT(ordinaryRead, ordinary - ordinary / 100) << "refused too often";
    EXPECT_GT(ordinaryPaired, ordinary - ordinary / 100) << "refused too often in a pair";
}

}  // namespace

#endif
