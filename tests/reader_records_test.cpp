// One table of records, with whatever fscanf reads from each, and random records of every layout:
// the reader must read them as fscanf does, converting every field and only the fields of each
// program. The suite runs once for each build of the reader's first stage that the machine runs
// (COMPARISON_READER_ISA), so that every build reads every record here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "comparison_record.h"
#include "read_text.h"
#include "test_support.h"

namespace {

struct RecordCase {
    const char* name;
    std::string text;
};

void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.name;
}

// Each record alone, with white space after it as deep as a long number, and many times in a row:
// the reader reads a record differently where little text follows it, and where records follow
// one another.
void expectEveryWayAsFscanf(const std::string& record) {
    std::string repeated;
    for (int i = 0; i < 40; ++i) {
        repeated += record + (i % 2 == 0 ? "\n" : " ");
    }
    for (const FieldSet used : programFieldSets) {
        expectReadAsFscanf(record, used);
        expectReadAsFscanf(record + std::string(1200, ' '), used);
        expectReadAsFscanf(repeated, used);
        expectReadAsFscanf(repeated + std::string(1200, '\n'), used);
    }
}

class Records : public ::testing::TestWithParam<RecordCase> {};

TEST_P(Records, ReadAsFscanfReadsThem) {
    expectEveryWayAsFscanf(GetParam().text);
}

const std::string documented =
    "6\t 4\t 3\t 0\t 32\t 28\t 0\t =>\t  397.305023  390.665009\t 237.759995\n";

// Text of `length` bytes: the record, then white space up to the end.
std::string filledTo(const std::string& record, std::size_t length) {
    return record + std::string(length - record.size(), ' ');
}

// 127 bytes up to the end of the last real, so that the white space after it is byte 127.
const std::string reachingTheEdge = "1 2 3 4 5 6 7 =>" + std::string(58, ' ') +
                                    "12345678901234567.5 -1.234567890123456789e-12 4.5e+07\n";

INSTANTIATE_TEST_SUITE_P(
    Shapes, Records,
    ::testing::Values(

        RecordCase{"Documented", documented},
        RecordCase{"SingleSpaces", "1 2 3 4 8 6 0 => 1.5 2.25 3.125\n"},
        RecordCase{"AllSixSpaceCharacters", "1\v2\f3\r4\t8 6\n0 => 1.5\r\n2.5\t3.5\v"},
        RecordCase{"LeadingSpaceBeforeRecord", "  1 2 3 4 8 6 0 => 1.5 2.5 3.5\n"},
        RecordCase{"LongestIntegersAndReals", "9999 1 2 3 8 5 0 => 12345678.12345678 1.5 2.5\n"},
        RecordCase{"LeadingZeros", "0007 01 2 3 08 5 0 => 000.500 00001.0 7.00000001\n"},
        RecordCase{"FiveDigitInteger", "10000 2 3 4 8 6 0 => 1.5 2.5 3.5\n"},
        RecordCase{"NineDigitWholePart", "1 2 3 4 8 6 0 => 123456789.5 2.5 3.5\n"},
        RecordCase{"NineDigitFraction", "1 2 3 4 8 6 0 => 1.5 2.123456789 3.5\n"},
        RecordCase{"SixteenDigitsAboveTwoTo53", "1 2 3 4 8 6 0 => 99999999.99999999 1.5 2.5\n"},
        RecordCase{"RealWithoutPoint", "1 2 3 4 8 6 0 => 1.5 2 3.5\n"},
        RecordCase{"RealWithoutWholeDigits", "1 2 3 4 8 6 0 => .5 2.5 3.5\n"},
        RecordCase{"RealWithoutFractionDigits", "1 2 3 4 8 6 0 => 1.5 2. 3.5\n"},
        RecordCase{"RealWithTwoPoints", "1 2 3 4 8 6 0 => 1.5 2.5.5 3.5\n"},
        RecordCase{"RealWithExponent", "1 2 3 4 8 6 0 => 1.5e3 2.5 3.5\n"},
        RecordCase{"NegativeReal", "1 2 3 4 8 6 0 => -1.5 2.5 3.5\n"},
        RecordCase{"SignedInteger", "+1 2 3 4 8 6 0 => 1.5 2.5 3.5\n"},
        RecordCase{"ZeroLoss", "1 2 3 4 8 6 0 => 0.000000 2.5 3.5\n"},
        RecordCase{"InfinityAndNan", "1 2 3 4 8 6 0 => inf nan 3.5\n"},
        RecordCase{"GluedArrow", "1 2 3 4 8 6 0=> 1.5 2.5 3.5\n"},
        RecordCase{"ArrowGluedToReal", "1 2 3 4 8 6 0 =>1.5 2.5 3.5\n"},
        RecordCase{"HalfAnArrow", "1 2 3 4 8 6 0 = 1.5 2.5 3.5\n"},
        RecordCase{"SixIntegers", "1 2 3 4 8 6 => 1.5 2.5 3.5\n"},
        RecordCase{"ControlCharacterAsSeparator", "1\x01 2 3 4 8 6 0 => 1.5 2.5 3.5\n"},
        RecordCase{"EndsWithoutWhiteSpace", "1 2 3 4 8 6 0 => 1.5 2.5 3.5"},
        RecordCase{"CutOff", "1 2 3 4 8 6 0 => 1.5 2.5 "},
        RecordCase{"TextAfterLastReal", "1 2 3 4 8 6 0 => 1.5 2.5 3.5x\n"},
        // 63 characters, then the line feed as the 64th, and one more.
        RecordCase{"EndsOnTheSixtyFourthByte", "1 2 3 4 8 6 0 =>" + std::string(9, ' ') +
                                                   "12345678.12345678 12345678.1 1234.5678\n"},
        RecordCase{"EndsOnTheSixtyFifthByte", "1 2 3 4 8 6 0 =>" + std::string(10, ' ') +
                                                  "12345678.12345678 12345678.1 1234.5678\n"},
        RecordCase{"VariedWhiteSpace",
                   "7\t\t\t171  \t\n 0\v3213 \n0 01\t\t\t 2\f\r=>158  \t\n 489.42006236973577415  "
                   "9\t11\n"},
        RecordCase{"GluedArrows", "1 2 3 4 5 6 1=>476.2 1.5 2.5\n"},
        RecordCase{"ArrowGluedToSign", "1 2 3 4 5 6 -1=>-4 +1.5-.5\n"},
        RecordCase{"GluedSigns", "1 2 3 4 5 6 7 => 751.7+8.2E+02-3.5\n"},
        RecordCase{"SignAfterPoint", "1 2 3 4 5 6 7 => 751.-5 2.5\n"},
        RecordCase{"GluedSignedIntegers", "1-2+3 -4 +5 6 7 => 1.5 2.5 3.5\n"},
        RecordCase{"LeadingZerosAndSigns", "0001 -0 +007 -00000000 00000000 +1 -1 => 0 0.0 -0\n"},
        RecordCase{"EightDigitIntegers",
                   "12345678 -99999999 +00000001 87654321 1 2 3 => 1e5 1E-5 .5\n"},
        RecordCase{"NineDigitInteger", "123456789 2 3 4 5 6 7 => 1.5 2.5 3.5\n"},
        RecordCase{"NineDigitSignedInteger", "1 -123456789 3 4 5 6 7 => 1.5 2.5 3.5\n"},
        RecordCase{"LongExponentReals",
                   "1 2 3 4 5 6 7 => 5.029500122070312877627991e+32 4.74309997559e-28 "
                   "1234567890123456789012345\n"},

        RecordCase{"HexadecimalReal", "1 2 3 4 5 6 7 => 0x1.2a1eb8p+7 0x1P-3 1.5\n"},
        // One loss plain and the other not; losses 12 double ulps off a float midpoint, and on one.
        RecordCase{"OneLossPlainOneNot", "1 2 3 4 5 6 7 => 2.5 0x1P-3 1.5\n"},
        RecordCase{"OtherLossPlainOneNot", "1 2 3 4 5 6 7 => -inf 1.25e-3 1.5\n"},
        RecordCase{"LossNearAMidpoint",
                   "1 2 3 4 5 6 7 => 1.00000005960464743992588410038 2.5 1.5\n"},
        RecordCase{"OtherLossNearAMidpoint",
                   "1 2 3 4 5 6 7 => 2.5 -1.00000005960464211085536589962 1.5\n"},
        RecordCase{"LossOnAMidpoint", "1 2 3 4 5 6 7 => 2.5 1.000000059604644775390625 1.5\n"},
        RecordCase{"ExponentWithoutDigits", "1 2 3 4 5 6 7 => 1.5e- 2e 3E+ \n"},
        RecordCase{"PointInIntegerField", "1 2 5.3 4 5 6 7 => 1.5 2.5 3.5\n"},
        RecordCase{"ExponentInIntegerField", "1 2 1e5 4 5 6 7 => 1.5 2.5 3.5\n"},
        RecordCase{"NanGluedToSign", "1 2 3 4 5 6 7 => nan-1 2.5 3.5\n"},
        RecordCase{"LoneSign", "1 2 - 3 4 5 6 7 => 1.5 2.5 3.5\n"},
        RecordCase{"LoneSignGluedToArrow", "1 2 3 4 5 6 +=> 1.5 2.5 3.5\n"},
        RecordCase{"LoneSignGluedToArrowFound", "1-2-3+4 8 6 +=>12-23\n0e+\n"},
        RecordCase{"DoubleSign", "1 2 +-3 4 5 6 7 => 1.5 2.5 3.5\n"},
        RecordCase{"SignAtEndOfInteger", "1 2 3- 4 5 6 7 => 1.5 2.5 3.5\n"},

        RecordCase{"DoubledArrow", "1 2 3 4 5 6 7 ==> 1.5 2.5 3.5\n"},

        RecordCase{"TextAfterReal", "1 2 3 4 5 6 7 => 1.5x 2.5 3.5\n"},
        RecordCase{"NotANumber", "1 2 3 4 5 6 7 => 1.5 - 3.5\n"},
        RecordCase{"ControlCharacterInField", "1 2 3\x01 4 5 6 7 => 1.5 2.5 3.5\n"},
        RecordCase{"EndsOnTheHundredTwentyEighthByte", reachingTheEdge},
        RecordCase{"EndsOnTheHundredTwentyNinthByte", " " + reachingTheEdge},
        RecordCase{"NextRecordGlued", "1 2 3 4 5 6 7 => 1.5 2.5 3.5-1 2 3\n"},
        RecordCase{"SpreadWide", filledTo("1 2 3 4 5 6 7 =>", 130) + "1.5 2.5 3.5\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Records, EdgeCasesAreLaidOutAsNamed) {
    EXPECT_EQ(reachingTheEdge.size(), 128u);
}

// Reals of every form in every real field, beside plain ones.
TEST(Records, ReadRealsOfEveryFormAsFscanf) {
    const char* const reals[] = {
        // The layouts' own: long mantissas with and without exponents, short ones, integers.
        "467.68803505004888166", "7.390000152587890368663481e+31", "233.477005", "476",
        "-5.8500E+02", "+4.74309997559e-28",
        // 19 and 20 digits, and more, before the point, after it, and across it.
        "1234567890123456789", "12345678901234567891", "9999999999999999999.99999999999",
        "0.99999999999999999999999999999", "123456789.0123456789012345678",
        "1.00000000000000000000000000000001",
        // Leading zeros take no place among the 19 digits.
        "0000000000000000000000123.5", "-0.00000000000000000000000012345",
        "000000000000000000001e-5",
        // Zeros keep their sign, whatever their exponent.
        "0", "-0", "+0.000", "-.0e9999", "00000000000000000000000000000000",
        // Points at either end; exponents of one to four digits, with and without signs.
        ".5", "5.", "-.5e-3", "1e5", "1E+05", "2.5e-0005", "1.5E0", "31e-0037",
        // Float midpoints, exactly and next to them: only the careful scan decides there.
        "16777217", "16777217.0000000000000001", "16777216.9999999999999999",
        "0.100000001490116119384765625", "3.4028235e38", "3.4028234e38",
        // Past float's normal range: overflow, underflow, subnormals.
        "1e39", "-4e38", "1e-46", "1.1754942e-38", "1.17549435e-38", "1e-9999", "1e9999",
        "0.000000000000000000000000000000000000011754943",
        // Not of the plain form.
        "1e00005", "1e", "1e+", "1.5e-", "0x1p3", "0x1.8", "inf", "-nan"};
    for (const char* real : reals) {
        const std::string token = real;
        expectEveryWayAsFscanf("1 2 3 4 5 6 7 => " + token + " 2.5 " + token + "\n");
        expectEveryWayAsFscanf("1\t 2\t 3\t 4\t 5\t 6\t 7\t =>\t  2.5  " + token + "\t 1.5\n");
    }
}

// Text that is no real, or not one whole: the record fails, or reads as fscanf splits it.
TEST(Records, ReadOtherTextAsFscanf) {
    const char* const others[] = {".",     "+",     "-",     "e5",  "+e5",  ".e5",  "1..2",
                                  "1.2.3", "1e5e5", "1e+-5", "--1", "1-2",  "1e5.", "1.5x",
                                  "1 5",   "1e5+",  "1e-5-", "",    "1ee5", "5E+.", "1,5"};
    for (const char* token : others) {
        expectEveryWayAsFscanf(std::string("1 2 3 4 5 6 7 => 1.5 ") + token + " 3.5\n");
    }
}

// Losses on either side of the midpoint between two floats, close to it, and on it, with up to
// eight digits on either side of the point, in every field set, as the losses are converted
// together where a program wants both.
TEST(Records, RoundLossesNextToFloatMidpointsAsFscanf) {
    std::mt19937 random(19122026);
    const auto midpointText = [](float f, int fractionDigits) {
        const double midpoint =
            (static_cast<double>(f) + static_cast<double>(std::nextafter(f, 1e30f))) / 2;
        char text[64];
        std::snprintf(text, sizeof text, "%.*f", fractionDigits, midpoint);
        return std::string(text);
    };
    std::string text;
    for (int n = 0; n < 20000; ++n) {
        const int exponent = static_cast<int>(random() % 27) - 3;
        const float f =
            std::ldexp(1.0f + static_cast<float>(random() % (1 << 23)) / (1 << 23), exponent);
        const int fractionDigits = 1 + static_cast<int>(random() % 8);
        std::string first = midpointText(f, fractionDigits);
        std::string second = midpointText(std::nextafter(f, 0.0f), 8);
        if (first.find('.') > 8 || second.find('.') > 8) {
            continue;
        }
        text += "1\t 2\t 3\t 1\t 16\t 6\t 0\t =>\t  " + first + "  " + second + "\t 1.5\n";
    }
    text +=
        "1 2 3 1 16 6 0 => 1048576.0625 1048576.1875 1.5\n"
        "1 2 3 1 16 6 0 => 1048576.0624 1048576.0626 1.5\n"
        "1 2 3 1 16 6 0 => 99999999.99999999 4503599.62737049 1.5\n"
        "1 2 3 1 16 6 0 => 45035996.27370495 45035996.27370496 1.5\n";
    for (const FieldSet used : programFieldSets) {
        expectReadAsFscanf(text, used);
    }
}

// Near the documented shape: tokens of 0 to 10 digits, points, exponents, signs and stray
// characters in them, white space of one or two characters between them, or none.
TEST(Records, ReadRandomTextNearTheDocumentedShapeAsFscanf) {
    std::mt19937 random(20261218);
    const char* const separators[] = {" ", "\t ", "\n", "  ",  "\t", "\r\n", "\v", " ",
                                      " ", "\t ", " ",  "\t ", " ",  "\t ",  " ",  ""};
    const char strays[] = "-+.eE=>x\x01";
    auto digits = [&](int count) {
        std::string s;
        for (int i = 0; i < count; ++i) {
            s += static_cast<char>('0' + random() % 10);
        }
        return s;
    };
    auto maybeStray = [&](std::string token) {
        if (random() % 24 == 0) {
            token.insert(random() % (token.size() + 1), 1, strays[random() % (sizeof strays - 1)]);
        }
        return token;
    };
    auto separator = [&] { return std::string(separators[random() % 16]); };
    RecordBatch records;
    const long long count = testRounds(200000);
    for (long long n = 0; n < count; ++n) {
        std::string text;
        for (int k = 0; k < fields::integerCount; ++k) {
            text += maybeStray(digits(random() % 11 < 9 ? 1 + random() % 4 : random() % 11));
            text += separator();
        }
        text += maybeStray("=>") + separator();
        for (int r = 0; r < static_cast<int>(std::size(realFields)); ++r) {
            const int whole = random() % 10 < 8 ? 1 + random() % 4 : random() % 11;
            const int fraction = random() % 10 < 8 ? 1 + random() % 6 : random() % 11;
            text += maybeStray(digits(whole) + (random() % 16 ? "." : "") + digits(fraction));
            text += r + 1 == static_cast<int>(std::size(realFields))
                        ? std::string(random() % 8 ? "\n" : "")
                        : separator();
        }
        records.add(text, programFieldSets[random() % 5]);
        if (::testing::Test::HasFailure()) {
            return;
        }
    }
    records.expectRunsReadAsFscanf();
}

// The other layouts: white space runs of one to five of the six characters, or none where the
// tokens may be glued; integers of one to ten digits with signs and leading zeros; reals long and
// short, with points, exponents and signs; now and then a stray character.
TEST(Records, ReadRandomTextInTheOtherLayoutsAsFscanf) {
    std::mt19937 random(19122026);
    const char spaces[] = " \t\n\v\f\r";
    const char strays[] = "-+.eE=>xn\x01";
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const auto digits = [&](int count) {
        std::string s;
        for (int i = 0; i < count; ++i) {
            s += static_cast<char>('0' + pick(10));
        }
        return s;
    };
    const auto sign = [&] { return pick(3) == 0 ? (pick(2) ? "-" : "+") : ""; };
    const auto space = [&](bool glued) {
        std::string s(glued ? 0 : 1 + pick(5), ' ');
        for (char& c : s) {
            c = spaces[pick(6)];
        }
        return s;
    };
    const auto maybeStray = [&](std::string token) {
        if (pick(40) == 0) {
            token.insert(static_cast<std::size_t>(pick(static_cast<int>(token.size()) + 1)), 1,
                         strays[pick(static_cast<int>(sizeof strays) - 1)]);
        }
        return token;
    };
    const auto real = [&] {
        switch (pick(8)) {
            case 0:
                return sign() + digits(1 + pick(3));
            case 1:
                return sign() + digits(pick(4)) + "." + digits(1 + pick(25)) + "e" + sign() +
                       digits(1 + pick(2));
            case 2:
                return sign() + std::string(pick(2) ? "nan" : "inf");
            default:
                return sign() + digits(1 + pick(12)) + "." + digits(pick(14));
        }
    };
    RecordBatch records;
    const long long count = testRounds(200000);
    for (long long n = 0; n < count; ++n) {
        std::string text = space(pick(2) == 0);
        std::string previous;
        for (int k = 0; k < fields::integerCount; ++k) {
            const std::string token =
                maybeStray(sign() + digits(pick(10) < 8 ? 1 + pick(4) : 1 + pick(10)));
            // Glued only where fscanf would part them: before a sign.
            text +=
                previous.empty() ? "" : space((token[0] == '+' || token[0] == '-') && pick(2) == 0);
            text += token;
            previous = token;
        }
        text += space(pick(3) == 0) + maybeStray("=>") + space(pick(3) == 0);
        for (int r = 0; r < static_cast<int>(std::size(realFields)); ++r) {
            const std::string token = maybeStray(real());
            if (r > 0) {
                text += space((token[0] == '+' || token[0] == '-') && pick(2) == 0);
            }
            text += token;
        }
        text += space(false);
        records.add(text, pick(2) == 0 ? fields::all : static_cast<FieldSet>(pick(1 << 10)));
        if (::testing::Test::HasFailure()) {
            return;
        }
    }
    records.expectRunsReadAsFscanf();
}

// Plain decimal reals of every length up to 64 bytes, with leading zeros, points anywhere and
// exponents of every width; and reals written next to the midpoints between floats.
TEST(Records, ReadRandomPlainRealsAsStrtof) {
    std::mt19937_64 random(20261219);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::vector<std::string> reals;
    const long long rounds = testRounds(300000);
    for (long long n = 0; n < rounds; ++n) {
        std::string token;
        if (n % 2 == 0) {
            token = pick(3) == 0 ? (pick(2) ? "-" : "+") : "";
            token += std::string(static_cast<std::size_t>(pick(4) == 0 ? pick(24) : 0), '0');
            const int integer = pick(22);
            for (int i = 0; i < integer; ++i) {
                token += static_cast<char>('0' + pick(10));
            }
            if (pick(4) != 0 || integer == 0) {
                token += '.';
                token += std::string(static_cast<std::size_t>(pick(4) == 0 ? pick(30) : 0), '0');
                const int fraction = (integer == 0 ? 1 : 0) + pick(22);
                for (int i = 0; i < fraction; ++i) {
                    token += static_cast<char>('0' + pick(10));
                }
            }
            if (pick(2) == 0) {
                token += pick(2) ? 'e' : 'E';
                token += pick(3) == 0 ? (pick(2) ? "-" : "+") : "";
                const int width = 1 + pick(4);
                const std::string digits = std::to_string(pick(width == 1   ? 10
                                                               : width == 2 ? 60
                                                                            : 100));
                token += std::string(static_cast<std::size_t>(
                                         std::max(0, width - static_cast<int>(digits.size()))),
                                     '0') +
                         digits;
            }
        } else {
            const auto bits = static_cast<std::uint32_t>(0x00800000 + random() % 0x7F000000);
            float f;
            std::memcpy(&f, &bits, sizeof f);
            const double midpoint =
                (static_cast<double>(f) +
                 static_cast<double>(std::nextafter(f, std::numeric_limits<float>::infinity()))) /
                2;
            char text[64];
            std::snprintf(text, sizeof text, "%.*e", 8 + pick(17), midpoint);
            token = text;
        }
        if (token.size() <= 64) {
            reals.push_back(token);
        }
    }
    expectRealsReadAsStrtof(reals);
}

// Records in every spelling, some glued to the one before, with runs of white space up to 70
// long, read in runs of 2,000; and the same text cut at every byte of its last records.
std::string recordsForRun(int count, unsigned seed) {
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const char spaces[] = " \t\n\v\f\r";
    const auto space = [&] {
        std::string s(static_cast<std::size_t>(1 + pick(pick(8) == 0 ? 70 : 4)), ' ');
        for (char& c : s) {
            c = spaces[pick(6)];
        }
        return s;
    };
    const auto digits = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) {
            s += static_cast<char>('0' + pick(10));
        }
        return s;
    };
    const auto sign = [&] { return std::string(pick(4) == 0 ? (pick(2) ? "-" : "+") : ""); };
    const auto real = [&] {
        switch (pick(5)) {
            case 0:
                return sign() + digits(1 + pick(3)) + "." + digits(1 + pick(25)) + "e" + sign() +
                       digits(1 + pick(2));
            case 1:
                return sign() + digits(1 + pick(40)) + "." + digits(pick(25));
            default:
                return sign() + digits(1 + pick(6)) + "." + digits(1 + pick(6));
        }
    };
    std::string run;
    for (int n = 0; n < count; ++n) {
        std::string record;
        for (int k = 0; k < fields::integerCount; ++k) {
            record += (k > 0 ? space() : "") + sign() + digits(1 + pick(pick(4) == 0 ? 8 : 2));
        }
        record += (pick(3) == 0 ? "" : space()) + "=>" + (pick(3) == 0 ? "" : space());
        for (int r = 0; r < static_cast<int>(std::size(realFields)); ++r) {
            record += (r > 0 ? space() : "") + real();
        }
        // Glued to the record before where fscanf parts them: a sign after a digit.
        const bool glued = n > 0 && pick(4) == 0 && (record[0] == '-' || record[0] == '+');
        if (n > 0 && !glued) {
            run += space();
        }
        run += record;
    }
    return run + "\n";
}

TEST(Records, ReadRunsOfRecordsAsFscanf) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
        const std::string run = recordsForRun(2000, seed);
        for (const FieldSet used : programFieldSets) {
            expectReadAsFscanf(run, used);
        }
        for (std::size_t cut = run.size() - 300; cut < run.size(); ++cut) {
            expectReadAsFscanf(run.substr(0, cut), programFieldSets[cut % 5]);
            if (::testing::Test::HasFailure()) {
                return;
            }
        }
    }
}

// Records of the varied layout read as fscanf reads them, and a broken one among them fails on its
// own line, however many were read before it in a run.
TEST(Records, FailOnTheRightLineAfterARun) {
    std::string text;
    std::mt19937 random(20261219);
    for (int n = 0; n < 3000; ++n) {
        text += std::to_string(static_cast<int>(random() % 200) - 100) + "\t \n" +
                std::to_string(random() % 100000000) + "\v-0 +" + std::to_string(random() % 9) +
                " 5 06 7=>" + std::to_string(random() % 1000) + "." + std::to_string(random()) +
                "e-3 " + std::to_string(random()) + "+1.5\n";
    }
    const long badLine = 3000 * 2 + 1;
    text += "1 2 5.3 4 5 6 7 => 1.5 2.5 3.5\n" + text;
    const ScratchDirectory scratch;
    const std::string path = scratch.write("varied.txt", text);

    std::FILE* in = std::fopen(path.c_str(), "r");
    bool complete = true;
    const std::vector<ComparisonRecord> expected = fscanfRecords(in, complete);
    std::fclose(in);
    ASSERT_EQ(expected.size(), 3000u);
    ASSERT_FALSE(complete);

    ComparisonRecord r;

    auto file = openComparisonFileQuietly(path.c_str());
    std::size_t count = 0;
    while (readRecord(*file, r)) {
        ASSERT_LT(count, expected.size());
        ASSERT_EQ(std::memcmp(&r, &expected[count], sizeof r), 0) << "record " << count;
        ++count;
    }
    EXPECT_EQ(count, expected.size());
    EXPECT_TRUE(readFailed(*file));
    EXPECT_EQ(failureLine(*file), badLine);
}

}  // namespace
