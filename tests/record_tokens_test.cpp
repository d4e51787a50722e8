// The token scan against the C library's scan of the same text: where it takes a record, it must
// read the same values, bit for bit, and stop where the scan stops; where the scan fails, or reads
// the record otherwise than the tokens say, it must give up. And it must take the shapes of the
// layouts it is there for.
#include "record_tokens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "comparison_reader.h"
#include "comparison_record.h"
#include "scan_real.h"
#include "scan_status.h"
#include "scan_with_sscanf.h"
#include "test_support.h"

namespace {

// The reader calls the scan only with the span and the longest number buffered behind the
// record's start; here the text after the record is white space, then the NUL and the eight bytes
// that the number scans may read beyond it.
// The byte the record is filled with before the scan, so that the fields it leaves show.
constexpr unsigned char untouched = 0x5A;

struct TokenResult {
    bool taken = false;
    ComparisonRecord record{};
    long length = 0;
};

TokenResult scanWithTokens(scan::RecordTokenScan scanTokens, const std::string& text,
                           FieldSet used) {
    const long room = scan::recordTokenSpan + scan::bufferedNumberLength + 2;
    std::string buffered = text;
    if (static_cast<long>(buffered.size()) < room) {
        buffered.append(static_cast<std::size_t>(room) - buffered.size(), ' ');
    }
    buffered += std::string(9, '\0');
    TokenResult t;
    std::memset(&t.record, untouched, sizeof t.record);
    const char* after = scanTokens(buffered.data(), used, t.record);
    t.taken = (after != nullptr);
    t.length = t.taken ? after - buffered.data() : 0;
    return t;
}

// Where the scan takes the text, the fields in `used` must be the scan's, and the scan must end
// where sscanf ends; the others it leaves as they were. Returns whether it took the text.
bool expectSameAsScan(scan::RecordTokenScan scanTokens, const std::string& text,
                      FieldSet used = fields::all) {
    SCOPED_TRACE("text: \"" + text + "\"");
    const SscanfRecord expected = scanRecordWithSscanf(text);
    const TokenResult actual = scanWithTokens(scanTokens, text, used);
    if (!actual.taken) {
        return false;  // left to the careful scan, which has tests of its own
    }
    EXPECT_TRUE(expected.complete) << "the token scan took a record that the scan rejects";
    EXPECT_EQ(actual.length, expected.length);
    const ComparisonRecord& e = expected.record;
    const ComparisonRecord& a = actual.record;
    for (int k = 0; k < fields::integerCount; ++k) {
        if (fields::hasInteger(used, k)) {
            EXPECT_EQ(e.*integerFields[k], a.*integerFields[k]) << "integer " << k;
        } else {
            EXPECT_EQ(static_cast<std::uint32_t>(a.*integerFields[k]), 0x5A5A5A5Au)
                << "integer " << k << " is not used, but was written";
        }
    }
    for (int r = 0; r < static_cast<int>(std::size(realFields)); ++r) {
        if (fields::hasReal(used, r)) {
            EXPECT_EQ(bitsOf(e.*realFields[r]), bitsOf(a.*realFields[r])) << "real " << r;
        } else {
            EXPECT_EQ(bitsOf(a.*realFields[r]), 0x5A5A5A5Au)
                << "real " << r << " is not used, but was written";
        }
    }
    return true;
}

// Pieces of random record text.
int pickBelow(std::mt19937& random, int n) {
    return static_cast<int>(random() % static_cast<unsigned>(n));
}

std::string randomDigits(std::mt19937& random, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) {
        s += static_cast<char>('0' + pickBelow(random, 10));
    }
    return s;
}

// A sign one time in `oneIn`, else none.
std::string randomSign(std::mt19937& random, int oneIn) {
    return pickBelow(random, oneIn) == 0 ? (pickBelow(random, 2) ? "-" : "+") : "";
}

struct TokenCase {
    const char* name;
    std::string text;
    bool taken;  // whether the token scan takes it, or leaves it to the careful scan
};

void PrintTo(const TokenCase& c, std::ostream* os) {
    *os << c.name;
}

class RecordTokens : public ::testing::TestWithParam<TokenCase> {};

TEST_P(RecordTokens, TakesItsShapesAndReadsThemAsTheScan) {
    const scan::RecordTokenScan scanTokens = scan::recordTokenScanForProcessor();
    if (scanTokens == nullptr) {
        GTEST_SKIP() << "this processor has no token scan";
    }
    const TokenCase& c = GetParam();
    EXPECT_EQ(expectSameAsScan(scanTokens, c.text), c.taken);
}

// Text of `length` bytes: the record, then white space up to the end.
std::string filledTo(const std::string& record, std::size_t length) {
    return record + std::string(length - record.size(), ' ');
}

// 127 bytes up to the end of the last real, so that the white space after it is byte 127, the
// last the scan classifies; one more space before the arrow moves it out of reach.
const std::string reachingTheEdge = "1 2 3 4 5 6 7 =>" + std::string(58, ' ') +
                                    "12345678901234567.5 -1.234567890123456789e-12 4.5e+07\n";

INSTANTIATE_TEST_SUITE_P(
    Shapes, RecordTokens,
    ::testing::Values(
        TokenCase{"Documented",
                  "6\t 4\t 3\t 0\t 32\t 28\t 0\t =>\t  397.305023  390.665009\t 237.759995\n",
                  true},
        TokenCase{
            "VariedWhiteSpace",
            "7\t\t\t171  \t\n 0\v3213 \n0 01\t\t\t 2\f\r=>158  \t\n 489.42006236973577415  9\t11\n",
            true},
        TokenCase{"GluedArrows", "1 2 3 4 5 6 1=>476.2 1.5 2.5\n", true},
        TokenCase{"ArrowGluedToSign", "1 2 3 4 5 6 -1=>-4 +1.5-.5\n", true},
        TokenCase{"GluedSigns", "1 2 3 4 5 6 7 => 751.7+8.2E+02-3.5\n", true},
        TokenCase{"SignAfterPoint", "1 2 3 4 5 6 7 => 751.-5 2.5\n", true},
        TokenCase{"GluedSignedIntegers", "1-2+3 -4 +5 6 7 => 1.5 2.5 3.5\n", true},
        TokenCase{"LeadingZerosAndSigns", "0001 -0 +007 -00000000 00000000 +1 -1 => 0 0.0 -0\n",
                  true},
        TokenCase{"EightDigitIntegers",
                  "12345678 -99999999 +00000001 87654321 1 2 3 => 1e5 1E-5 .5\n", true},
        TokenCase{"NineDigitInteger", "123456789 2 3 4 5 6 7 => 1.5 2.5 3.5\n", false},
        TokenCase{"NineDigitSignedInteger", "1 -123456789 3 4 5 6 7 => 1.5 2.5 3.5\n", false},
        TokenCase{"LongExponentReals",
                  "1 2 3 4 5 6 7 => 5.029500122070312877627991e+32 4.74309997559e-28 "
                  "1234567890123456789012345\n",
                  true},
        TokenCase{"InfinityAndNan", "1 2 3 4 5 6 7 => inf -INFINITY +NAN\n", true},
        TokenCase{"HexadecimalReal", "1 2 3 4 5 6 7 => 0x1.2a1eb8p+7 0x1P-3 1.5\n", true},
        // The losses are converted together where both are plain; otherwise, and where the pair
        // cannot be sure (12 double ulps off a float midpoint, within its margin of 16 but not
        // the lone conversion's 4; an exact midpoint), each is read on its own.
        TokenCase{"OneLossPlainOneNot", "1 2 3 4 5 6 7 => 2.5 0x1P-3 1.5\n", true},
        TokenCase{"OtherLossPlainOneNot", "1 2 3 4 5 6 7 => -inf 1.25e-3 1.5\n", true},
        TokenCase{"LossNearAMidpoint", "1 2 3 4 5 6 7 => 1.00000005960464743992588410038 2.5 1.5\n",
                  true},
        TokenCase{"OtherLossNearAMidpoint",
                  "1 2 3 4 5 6 7 => 2.5 -1.00000005960464211085536589962 1.5\n", true},
        TokenCase{"LossOnAMidpoint", "1 2 3 4 5 6 7 => 2.5 1.000000059604644775390625 1.5\n", true},
        TokenCase{"ExponentWithoutDigits", "1 2 3 4 5 6 7 => 1.5e- 2e 3E+ \n", true},
        TokenCase{"PointInIntegerField", "1 2 5.3 4 5 6 7 => 1.5 2.5 3.5\n", false},
        TokenCase{"ExponentInIntegerField", "1 2 1e5 4 5 6 7 => 1.5 2.5 3.5\n", false},
        TokenCase{"NanGluedToSign", "1 2 3 4 5 6 7 => nan-1 2.5 3.5\n", false},
        TokenCase{"LoneSign", "1 2 - 3 4 5 6 7 => 1.5 2.5 3.5\n", false},
        TokenCase{"LoneSignGluedToArrow", "1 2 3 4 5 6 +=> 1.5 2.5 3.5\n", false},
        TokenCase{"LoneSignGluedToArrowFound", "1-2-3+4 8 6 +=>12-23\n0e+\n", false},
        TokenCase{"DoubleSign", "1 2 +-3 4 5 6 7 => 1.5 2.5 3.5\n", false},
        TokenCase{"SignAtEndOfInteger", "1 2 3- 4 5 6 7 => 1.5 2.5 3.5\n", false},
        TokenCase{"SixIntegers", "1 2 3 4 5 6 => 1.5 2.5 3.5\n", false},
        TokenCase{"DoubledArrow", "1 2 3 4 5 6 7 ==> 1.5 2.5 3.5\n", false},
        TokenCase{"HalfAnArrow", "1 2 3 4 5 6 7 = 1.5 2.5 3.5\n", false},
        TokenCase{"TextAfterReal", "1 2 3 4 5 6 7 => 1.5x 2.5 3.5\n", false},
        TokenCase{"NotANumber", "1 2 3 4 5 6 7 => 1.5 - 3.5\n", false},
        TokenCase{"ControlCharacterInField", "1 2 3\x01 4 5 6 7 => 1.5 2.5 3.5\n", false},
        TokenCase{"EndsOnTheLastByte", reachingTheEdge, true},
        TokenCase{"EndsJustBeyond", " " + reachingTheEdge, false},
        TokenCase{"NextRecordGlued", "1 2 3 4 5 6 7 => 1.5 2.5 3.5-1 2 3\n", true},
        TokenCase{"SpreadWide", filledTo("1 2 3 4 5 6 7 =>", 130) + "1.5 2.5 3.5\n", false}));

TEST(RecordTokens, EdgeCaseEndsWhereItShould) {
    // The case above is laid out by hand: keep it at the edge it is named for.
    EXPECT_EQ(reachingTheEdge.size(), 128u);
}

TEST(RecordTokens, ConvertsOnlyTheUsedFields) {
    const scan::RecordTokenScan scanTokens = scan::recordTokenScanForProcessor();
    if (scanTokens == nullptr) {
        GTEST_SKIP() << "this processor has no token scan";
    }
    const std::string text = "7\t\t 1  0 -3 +004 5 6=>158.25e-1  \t\n 489.42006236973577415 -9\n";
    const FieldSet sets[] = {fields::all, fields::scale | fields::firstLoss | fields::secondLoss,
                             fields::thirdValue, 0};
    for (const FieldSet used : sets) {
        SCOPED_TRACE("used fields " + std::to_string(used));
        EXPECT_TRUE(expectSameAsScan(scanTokens, text, used));
    }
}

// Random records in the layouts the scan is for: white space runs of one to five of the six
// characters, or none where the tokens may be glued; integers of one to ten digits with signs
// and leading zeros; reals long and short, with points, exponents and signs; now and then a stray
// character. Whatever the scan takes must be what sscanf reads.
TEST(RecordTokens, AgreesWithTheScanOnRandomTextInTheOtherLayouts) {
    const scan::RecordTokenScan scanTokens = scan::recordTokenScanForProcessor();
    if (scanTokens == nullptr) {
        GTEST_SKIP() << "this processor has no token scan";
    }
    std::mt19937 random(19122026);
    const char spaces[] = " \t\n\v\f\r";
    const char strays[] = "-+.eE=>xn\x01";
    const auto pick = [&](int n) { return pickBelow(random, n); };
    const auto digits = [&](int count) { return randomDigits(random, count); };
    const auto sign = [&] { return randomSign(random, 3); };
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
    int taken = 0;
    const long long records = testRounds(200000);
    for (long long n = 0; n < records; ++n) {
        std::string text = space(pick(2) == 0);
        std::string previous;
        for (int k = 0; k < fields::integerCount; ++k) {
            const std::string token =
                maybeStray(sign() + digits(pick(10) < 8 ? 1 + pick(4) : 1 + pick(10)));
            // Glued only where the careful scan would part them: before a sign.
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
        const FieldSet used = pick(2) == 0 ? fields::all : static_cast<FieldSet>(pick(1 << 10));
        taken += expectSameAsScan(scanTokens, text, used);
        if (HasFailure()) {
            return;
        }
    }
    // Most records of these layouts fit in the span; strays and integers of nine digits or more
    // send the others back.
    EXPECT_GT(taken, records / 3);
}

#if WINDOW_WIDE_BYTE_SETS

// How a real token is to be read at fixed places: surely, surely not (left to the careful scan),
// or either way, where only the product of doubles decides.
enum class Plain { read, leftOver, either };

struct RealCase {
    const char* token;
    Plain plain;
};

// Reads `token` at fixed places, with room behind it as the reader keeps; where it is read, its
// value must be strtof's, bit for bit, and the form check alone must agree with the careful scan.
// Returns whether it was read.
bool expectPlainAsStrtof(const std::string& token) {
    SCOPED_TRACE("token: \"" + token + "\"");
    const std::string padded = token + std::string(128, ' ');
    const int length = static_cast<int>(token.size());
    float value = -1.0f;
    const bool read = scan::tokens::plainReal<true>(padded.data(), length, value);
    float unconverted = -1.0f;
    const bool formOnly = scan::tokens::plainReal<false>(padded.data(), length, unconverted);
    const scan::RealScan careful = scan::scanReal<false>(padded.data());
    if (formOnly) {
        EXPECT_EQ(careful.status, scan::ScanStatus::ok);
        EXPECT_EQ(careful.end, padded.data() + length) << "the careful scan reads it otherwise";
        EXPECT_EQ(bitsOf(unconverted), bitsOf(0.0f));
    }
    if (read) {
        EXPECT_TRUE(formOnly) << "converted, but not of the plain form";
        EXPECT_EQ(bitsOf(value), bitsOf(std::strtof(token.c_str(), nullptr)));
    }
    return read;
}

void PrintTo(const RealCase& c, std::ostream* os) {
    *os << '"' << c.token << '"';
}

class PlainReals : public ::testing::TestWithParam<RealCase> {};

TEST_P(PlainReals, ReadAsStrtofOrLeftToTheCarefulScan) {
    if (scan::recordTokenScanForProcessor() == nullptr) {
        GTEST_SKIP() << "this processor has no token scan";
    }
    const RealCase& c = GetParam();
    const bool read = expectPlainAsStrtof(c.token);
    if (c.plain != Plain::either) {
        EXPECT_EQ(read, c.plain == Plain::read) << c.token;
    }
    // And in a record, where whatever is left over goes to the careful scan.
    const std::string record =
        std::string("1 2 3 4 5 6 7 => ") + c.token + " 2.5 " + c.token + "\n";
    expectSameAsScan(scan::recordTokenScanForProcessor(), record);
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, PlainReals,
    ::testing::Values(
        // The layouts' own: long mantissas with and without exponents, short ones, integers.
        RealCase{"467.68803505004888166", Plain::read},
        RealCase{"7.390000152587890368663481e+31", Plain::read},
        RealCase{"233.477005", Plain::read}, RealCase{"476", Plain::read},
        RealCase{"-5.8500E+02", Plain::read}, RealCase{"+4.74309997559e-28", Plain::read},
        // 19 and 20 digits, and more, before the point, after it, and across it.
        RealCase{"1234567890123456789", Plain::read}, RealCase{"12345678901234567891", Plain::read},
        RealCase{"9999999999999999999.99999999999", Plain::read},
        RealCase{"0.99999999999999999999999999999", Plain::read},
        RealCase{"123456789.0123456789012345678", Plain::read},
        RealCase{"1.00000000000000000000000000000001", Plain::read},
        // Leading zeros take no place among the 19 digits.
        RealCase{"0000000000000000000000123.5", Plain::read},
        RealCase{"-0.00000000000000000000000012345", Plain::read},
        RealCase{"000000000000000000001e-5", Plain::read},
        // Zeros keep their sign, whatever their exponent.
        RealCase{"0", Plain::read}, RealCase{"-0", Plain::read}, RealCase{"+0.000", Plain::read},
        RealCase{"-.0e9999", Plain::read},
        RealCase{"00000000000000000000000000000000", Plain::read},
        // Points at either end; exponents of one to four digits, with and without signs.
        RealCase{".5", Plain::read}, RealCase{"5.", Plain::read}, RealCase{"-.5e-3", Plain::read},
        RealCase{"1e5", Plain::read}, RealCase{"1E+05", Plain::read},
        RealCase{"2.5e-0005", Plain::read}, RealCase{"1.5E0", Plain::read},
        RealCase{"31e-0037", Plain::read},
        // Float midpoints, exactly and next to them: only the careful scan decides there.
        RealCase{"16777217", Plain::leftOver}, RealCase{"16777217.0000000000000001", Plain::either},
        RealCase{"16777216.9999999999999999", Plain::either},
        RealCase{"0.100000001490116119384765625", Plain::either},
        RealCase{"3.4028235e38", Plain::either}, RealCase{"3.4028234e38", Plain::either},
        // Past float's normal range: overflow, underflow, subnormals.
        RealCase{"1e39", Plain::leftOver}, RealCase{"-4e38", Plain::leftOver},
        RealCase{"1e-46", Plain::leftOver}, RealCase{"1.1754942e-38", Plain::leftOver},
        RealCase{"1.17549435e-38", Plain::either}, RealCase{"1e-9999", Plain::leftOver},
        RealCase{"1e9999", Plain::leftOver},
        RealCase{"0.000000000000000000000000000000000000011754943", Plain::leftOver},
        // Not of the plain form.
        RealCase{"1e00005", Plain::leftOver}, RealCase{"1e", Plain::leftOver},
        RealCase{"1e+", Plain::leftOver}, RealCase{"1.5e-", Plain::leftOver},
        RealCase{"0x1p3", Plain::leftOver}, RealCase{"0x1.8", Plain::leftOver},
        RealCase{"inf", Plain::leftOver}, RealCase{"-nan", Plain::leftOver}));

// Tokens that are not reals at all, which the careful scan reads otherwise, or not whole: the
// fixed places must never take them.
TEST(PlainReals, NeverTakeOtherText) {
    if (scan::recordTokenScanForProcessor() == nullptr) {
        GTEST_SKIP() << "this processor has no token scan";
    }
    const char* const others[] = {".",     "+",     "-",     "e5",  "+e5",  ".e5",  "1..2",
                                  "1.2.3", "1e5e5", "1e+-5", "--1", "1-2",  "1e5.", "1.5x",
                                  "1 5",   "1e5+",  "1e-5-", "",    "1ee5", "5E+.", "1,5"};
    for (const char* token : others) {
        float value;
        const std::string padded = token + std::string(128, ' ');
        const int length = static_cast<int>(std::strlen(token));
        EXPECT_FALSE(scan::tokens::plainReal<true>(padded.data(), length, value)) << token;
        EXPECT_FALSE(scan::tokens::plainReal<false>(padded.data(), length, value)) << token;
    }
}

// Random plain tokens of every length the fixed places take, with leading zeros, points
// anywhere, exponents of every width; and tokens written next to the midpoints between floats,
// where the product is least sure. Every one read must be strtof's value.
TEST(PlainReals, AgreeWithStrtofOnRandomTokens) {
    if (scan::recordTokenScanForProcessor() == nullptr) {
        GTEST_SKIP() << "this processor has no token scan";
    }
    std::mt19937_64 random(20261219);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    long read = 0;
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
                const int written = pick(width == 1 ? 10 : width == 2 ? 60 : 100);
                const std::string digits = std::to_string(written);
                token += std::string(
                             static_cast<std::size_t>(width > static_cast<int>(digits.size())
                                                          ? width - static_cast<int>(digits.size())
                                                          : 0),
                             '0') +
                         digits;
            }
        } else {
            // A midpoint between two normal floats, written with 9 to 25 digits, at times a unit
            // of the last one off.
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
        if (token.size() > static_cast<std::size_t>(scan::tokens::plainRealLength)) {
            continue;
        }
        read += expectPlainAsStrtof(token);
        if (HasFailure()) {
            return;
        }
    }
    EXPECT_GT(read, rounds / 4);
}

#endif

// The run as the reader calls it, over a text of records in every spelling the token scan takes,
// some glued to the one before, where the careful scan parts them: the start of each record, a
// record beginning before the text, and where each ends.
struct RunText {
    std::string text;          // the records, then room for the longest number, then NULs
    long length = 0;           // the records' text alone
    std::vector<long> starts;  // where each record begins
    std::vector<long> ends;    // where its last real ends
};

RunText recordsForRun(int count, unsigned seed) {
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return pickBelow(random, n); };
    const char spaces[] = " \t\n\v\f\r";
    const auto space = [&] {
        std::string s(static_cast<std::size_t>(1 + pick(pick(8) == 0 ? 70 : 4)), ' ');
        for (char& c : s) {
            c = spaces[pick(6)];
        }
        return s;
    };
    const auto digits = [&](int n) { return randomDigits(random, n); };
    const auto sign = [&] { return randomSign(random, 4); };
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
    RunText run;
    for (int n = 0; n < count; ++n) {
        std::string record;
        for (int k = 0; k < fields::integerCount; ++k) {
            record += (k > 0 ? space() : "") + sign() + digits(1 + pick(pick(4) == 0 ? 8 : 2));
        }
        record += (pick(3) == 0 ? "" : space()) + "=>" + (pick(3) == 0 ? "" : space());
        for (int r = 0; r < static_cast<int>(std::size(realFields)); ++r) {
            record += (r > 0 ? space() : "") + real();
        }
        // Glued to the record before where the careful scan parts them: a sign after a digit.
        const bool glued = n > 0 && pick(4) == 0 && (record[0] == '-' || record[0] == '+');
        if (n > 0 && !glued) {
            run.text += space();
        }
        run.starts.push_back(static_cast<long>(run.text.size()));
        run.text += record;
        run.ends.push_back(static_cast<long>(run.text.size()));
    }
    run.text += "\n";
    run.length = static_cast<long>(run.text.size());
    run.text += std::string(static_cast<std::size_t>(scan::bufferedNumberLength + 2), ' ');
    run.text += std::string(64, '\0');
    return run;
}

// Runs the token scan from record `first` to the end as the reader does; returns how many it
// took before it stopped short of `stop` or `lastEnd` (offsets), or at a record it does not
// take. Each one taken must be sscanf's, begin and end where it does, and hold 0 in the fields
// outside `used`.
long runFrom(scan::RecordTokenRunScan runTokens, const RunText& run, std::size_t first, long stop,
             long lastEnd, FieldSet used) {
    const char* const text = run.text.data();
    const auto address = [&](long offset) {
        return reinterpret_cast<std::uintptr_t>(text + offset);
    };
    long taken = 0;
    std::size_t next = first;
    while (next < run.starts.size()) {
        ScannedRecord out[scan::recordTokenRunLength] = {};
        const scan::WindowRun got =
            runTokens(text + run.starts[next], {address(stop), address(lastEnd)}, used, out,
                      scan::recordTokenRunLength);
        EXPECT_LE(got.count, scan::recordTokenRunLength);
        for (int i = 0; i < got.count; ++i, ++next) {
            SCOPED_TRACE("record " + std::to_string(next));
            EXPECT_EQ(out[i].start - text, run.starts[next]);
            EXPECT_EQ(out[i].end - text, run.ends[next]);
            const SscanfRecord expected =
                scanRecordWithSscanf(run.text.substr(static_cast<std::size_t>(run.starts[next])));
            EXPECT_TRUE(expected.complete);
            for (std::size_t f = 0; f < std::size(recordFields); ++f) {
                std::uint32_t want = 0;
                std::uint32_t have = 0;
                if ((used >> f & 1) != 0) {
                    std::memcpy(&want, reinterpret_cast<const char*>(&expected.record) + 4 * f, 4);
                }
                std::memcpy(&have, reinterpret_cast<const char*>(&out[i].record) + 4 * f, 4);
                EXPECT_EQ(have, want) << recordFields[f].name;
            }
        }
        taken += got.count;
        if (got.count == 0 || ::testing::Test::HasFailure()) {
            break;
        }
    }
    return taken;
}

TEST(RecordTokenRun, ReadsRecordAfterRecordAsTheScan) {
    const RunText run = recordsForRun(2000, 18122026);
    const FieldSet sets[] = {
        fields::all, fields::scale | fields::firstLoss | fields::secondLoss,
        fields::scale | fields::generation | fields::firstLoss | fields::secondLoss,
        fields::param1 | fields::param6 | fields::firstLoss | fields::secondLoss,
        fields::thirdValue};
    for (const FieldSet used : sets) {
        SCOPED_TRACE("used fields " + std::to_string(used));
        const scan::RecordTokenRunScan runTokens = scan::recordTokenRunForProcessor(used);
        if (runTokens == nullptr) {
            GTEST_SKIP() << "this processor has no token scan";
        }
        EXPECT_EQ(runFrom(runTokens, run, 0, run.length, run.length, used),
                  static_cast<long>(run.starts.size()));
    }
}

// A record is taken only where the text after its last token is classified too, so that the
// token is known to end: before `lastEnd`. One that begins at `stop` or after it is not read.
TEST(RecordTokenRun, StopsAtItsLimits) {
    const RunText run = recordsForRun(40, 19122026);
    const scan::RecordTokenRunScan runTokens = scan::recordTokenRunForProcessor(fields::all);
    if (runTokens == nullptr) {
        GTEST_SKIP() << "this processor has no token scan";
    }
    const auto before = [&](const std::vector<long>& offsets, long limit) {
        long n = 0;
        while (n < static_cast<long>(offsets.size()) &&
               offsets[static_cast<std::size_t>(n)] < limit) {
            ++n;
        }
        return n;
    };
    for (long cut = run.starts[0] + 1; cut <= run.length; ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        // One run from the first record: the ones that end before the cut, up to a run's length.
        const long ending = std::min<long>(before(run.ends, cut), scan::recordTokenRunLength);
        ScannedRecord out[scan::recordTokenRunLength] = {};
        const char* const text = run.text.data();
        const auto address = [&](long offset) {
            return reinterpret_cast<std::uintptr_t>(text + offset);
        };
        EXPECT_EQ(runTokens(text, {address(run.length), address(cut)}, fields::all, out,
                            scan::recordTokenRunLength)
                      .count,
                  ending);
        // And those that begin before the stop.
        const long beginning = std::min<long>(before(run.starts, cut), scan::recordTokenRunLength);
        EXPECT_EQ(runTokens(text, {address(cut), address(run.length)}, fields::all, out,
                            scan::recordTokenRunLength)
                      .count,
                  beginning);
        if (HasFailure()) {
            return;
        }
    }
}

// A record the scan does not take ends the run there: the ones before it are taken, and it is
// left to the careful scan, whatever comes after it.
TEST(RecordTokenRun, EndsAtARecordItDoesNotTake) {
    const scan::RecordTokenRunScan runTokens = scan::recordTokenRunForProcessor(fields::all);
    if (runTokens == nullptr) {
        GTEST_SKIP() << "this processor has no token scan";
    }
    const char* const others[] = {"1 2 3 4 5 6 7 => 1.5x 2.5 3.5", "1 2 5.3 4 5 6 7 => 1 2 3",
                                  "1 2 3 4 5 6 7 = 1 2 3", "1 2 3 4 5 6 123456789 => 1 2 3",
                                  "1 2 3 4 5 6 7 => nan-1 2.5 3.5"};
    const std::string good = "1\t2 3 4\n5 6 7=>1.5 2.5e3 -3.5\n";
    for (const char* other : others) {
        SCOPED_TRACE(other);
        std::string text = good + good + good + other + "\n" + good;
        text += std::string(static_cast<std::size_t>(scan::bufferedNumberLength + 66), ' ');
        ScannedRecord out[scan::recordTokenRunLength] = {};
        const auto end = reinterpret_cast<std::uintptr_t>(text.data() + text.size() - 1 -
                                                          scan::bufferedNumberLength);
        const scan::WindowRun run =
            runTokens(text.data(), {end, end}, fields::all, out, scan::recordTokenRunLength);
        EXPECT_EQ(run.count, 3);
        EXPECT_TRUE(run.missed);
    }
}

// Through the reader: a file of such records reads as fscanf reads it, and a record the token
// scan leaves to the careful scan fails on its own line, however many the token scan took before.
TEST(RecordTokens, ReaderAgreesWithFscanfAndFailsOnTheRightLine) {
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

    std::vector<ComparisonRecord> expected;
    std::FILE* in = std::fopen(path.c_str(), "r");
    ComparisonRecord r;
    while (std::fscanf(in, recordFormat, &r.param1, &r.param2, &r.generation, &r.balance, &r.scale,
                       &r.param6, &r.initialisation, &r.firstLoss, &r.secondLoss,
                       &r.thirdValue) == 10) {
        expected.push_back(r);
    }
    std::fclose(in);
    ASSERT_EQ(expected.size(), 3000u);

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
