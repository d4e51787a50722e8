// The reader against the C library's own scan: the same records, bit for bit, for text in every
// spelling the scan accepts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "comparison_record.h"
#include "read_text.h"
#include "record_spellings.h"
#include "test_support.h"

namespace {

// Records as fscanf with recordFormat reads them from the file at `path`.
std::vector<ComparisonRecord> readWithFscanf(const std::string& path, bool& complete) {
    std::FILE* in = std::fopen(path.c_str(), "r");
    std::vector<ComparisonRecord> records = fscanfRecords(in, complete);
    std::fclose(in);
    return records;
}

// The same text through a pipe, written in pieces of 4,093 bytes: the reader streams a pipe
// through a smaller buffer than a regular file, so the records meet many more refills, at
// boundaries that fall anywhere in them.
TextReading readThroughPipe(const std::string& text) {
    int ends[2];
    if (::pipe(ends) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    std::thread writer([&] {
        for (std::size_t at = 0; at < text.size();) {
            const ssize_t put =
                ::write(ends[1], text.data() + at, std::min<std::size_t>(4093, text.size() - at));
            if (put <= 0) {
                break;
            }
            at += static_cast<std::size_t>(put);
        }
        ::close(ends[1]);
    });
    const TextReading reading = readToTheEnd(*readComparisonDescriptor(ends[0], "pipe"));
    writer.join();
    ::close(ends[0]);
    return reading;
}

void expectSameRecords(const std::vector<ComparisonRecord>& expected,
                       const std::vector<ComparisonRecord>& actual) {
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const ComparisonRecord& e = expected[i];
        const ComparisonRecord& a = actual[i];
        SCOPED_TRACE("record " + std::to_string(i));
        for (const RecordField& field : recordFields) {
            if (field.kind == FieldKind::integer) {
                EXPECT_EQ(e.*field.integer, a.*field.integer) << field.name;
            } else {
                EXPECT_EQ(bitsOf(e.*field.real), bitsOf(a.*field.real)) << field.name;
            }
        }
    }
}

// The records of `text` from fscanf, which must read it to its end (and find `count` records, where
// that is given), from the reader on a file and from the reader through a pipe: the same, bit for
// bit.
void expectReadAsFscanfReads(const std::string& text,
                             std::optional<std::size_t> count = std::nullopt) {
    ScratchDirectory dir;
    const std::string path = dir.write("records.txt", text);
    bool complete = false;
    const auto expected = readWithFscanf(path, complete);
    ASSERT_TRUE(complete) << "fscanf does not read the text to its end";
    if (count) {
        ASSERT_EQ(expected.size(), *count);
    }
    const TextReading onFile = readToTheEnd(*openComparisonFileQuietly(path.c_str()));
    EXPECT_FALSE(onFile.failed) << onFile.failure;
    expectSameRecords(expected, onFile.records);
    const TextReading piped = readThroughPipe(text);
    EXPECT_FALSE(piped.failed) << piped.failure;
    expectSameRecords(expected, piped.records);
}

struct CorpusCase {
    const char* name;
    SpellingOptions options;
    int records;
};

void PrintTo(const CorpusCase& c, std::ostream* os) {
    *os << c.name;
}

class ReaderMatchesFscanf : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(ReaderMatchesFscanf, OnGeneratedCorpus) {
    const CorpusCase& c = GetParam();
    for (std::uint64_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        expectReadAsFscanfReads(spelledRecords(seed, c.records, c.options),
                                static_cast<std::size_t>(c.records));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, ReaderMatchesFscanf,
    ::testing::Values(CorpusCase{"plain", {false, false, false, false}, 3000},
                      CorpusCase{"glued", {false, true, true, false}, 3000},
                      CorpusCase{"exotic", {true, true, true, false}, 3000},
                      // Long runs and long numbers move the text across many buffer fills.
                      CorpusCase{"long", {true, true, true, true}, 3000},
                      // A regular file several times the reader's buffer for such files.
                      CorpusCase{"large", {true, true, true, false}, 20000}),
    [](const auto& info) { return std::string(info.param.name); });

// Numbers of any length, as fscanf reads them: thousands of leading zeros, mantissas of thousands
// of digits at a float midpoint and beside it, long exponents, long hexadecimal text.
std::vector<std::string> longReals() {
    const std::string zeros(1500, '0');
    std::vector<std::string> reals = {
        "0." + zeros + "1e1501",
        "-0." + zeros + "1e+" + std::string(2000, '0') + "1501",
        "1" + zeros + "e-1500",
        "0." + zeros + "1e" + std::string(40, '9'),
        "0." + zeros + "1e-" + std::string(40, '9'),
        "-" + zeros + "." + zeros,
        "+" + zeros + "25." + zeros,
        "1e" + std::string(3000, '0') + "5",
        "1e-" + std::string(3000, '0') + "38",
        "1e" + std::string(2000, '9'),
        "-1e-" + std::string(2000, '9'),
        // The exponent letter and sign without digits are taken, but do not count.
        "3" + zeros + "e+",
        "3." + zeros + "e",
        // 2^24 + 1, halfway between two floats: to even, and up where a late digit is not zero.
        "16777217." + zeros,
        "16777217." + zeros + "1",
        "16777217" + zeros + "e-1500",
        "1677721" + zeros + "7" + zeros + "e-3001",
        std::string(3000, '9'),
        "0." + std::string(3000, '9') + "e-37",
        "0x" + zeros + "1.8p1",
        "-0x1." + zeros + "1p0",
        "0x0." + zeros + "1p6004",
        "0x1000001." + zeros + "p0",
        "0x1000001." + zeros + "1p0",
        "0x4D241A.C" + zeros + "p-149",
        "0x4D241A.C" + zeros + "1p-149",
        "0x1p-" + std::string(2000, '0') + "3",
        "0x" + std::string(2000, 'f') + "p-8000",
    };
    // Float midpoints, and the doubles on either side of them, written out in full: every digit
    // up to the last nonzero one decides.
    std::uint64_t state = 7;
    for (int i = 0; i < 60; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        std::uint32_t bits = static_cast<std::uint32_t>(state >> 33) & 0x7fffffffu;
        bits = i % 3 == 0 ? bits & 0x00ffffffu : bits;  // subnormals and the smallest normals
        float f;
        std::memcpy(&f, &bits, sizeof f);
        if (!std::isfinite(f) || !std::isfinite(std::nextafter(f, INFINITY))) {
            continue;
        }
        const double mid =
            (static_cast<double>(f) + static_cast<double>(std::nextafter(f, INFINITY))) / 2;
        const double values[] = {mid, std::nextafter(mid, 0.0), std::nextafter(mid, INFINITY)};
        char text[1400];
        std::snprintf(text, sizeof text, "%.1200e", values[i % 3]);
        reals.push_back(text);
    }
    return reals;
}

std::vector<std::string> longIntegers() {
    const std::string zeros(3000, '0');
    return {zeros,
            "-" + zeros,
            "+" + zeros + "7",
            zeros + "2147483647",
            "-" + zeros + "2147483648",
            std::string(200000, '0') + "42"};
}

TEST(ReaderMatchesFscanf, OnNumbersOfAnyLength) {
    const std::string before = "1 2 3 4 8 6 0 =>";
    std::string text;
    for (const std::string& real : longReals()) {
        text += before + " " + real + " 2.5 3.5\n";
        text += before + " 1.5 " + real + " 3.5\n";
        text += before + "1.5\t" + real + "\t" + real + "\n";
    }
    for (const std::string& integer : longIntegers()) {
        text += integer + " 2 3 4 " + integer + " 6 " + integer + "=> 1.5 2.5 3.5\n";
    }
    expectReadAsFscanfReads(text);
}

// A long number that straddles the end of the buffered text, wherever that falls in it: the
// records before it take a little more room each time, and the number itself is longer than the
// buffer of a regular file, so that it needs several fills.
TEST(ReaderMatchesFscanf, OnLongNumbersAcrossBufferFills) {
    const std::string real =
        "0." + std::string(3000, '0') + "15" + std::string(3000, '7') + "e3001";
    const std::string integer = std::string(2500, '0') + "123";
    const std::string record = "1 2 3 4 8 6 0 => 1.5 2.5 3.5\n";
    std::string text;
    for (int i = 0; text.size() < 700 * 1024; ++i) {
        text += std::string(static_cast<std::size_t>(i % 97), ' ') + record;
        text += "1 2 3 4 " + integer + " 6 0 => " + real + " 2.5 3.5\n";
    }
    text += "1 2 3 4 8 6 0 => 1 " + std::string(300 * 1024, '0') + "4.25e-0 3\n";
    expectReadAsFscanfReads(text);
}

// Every short string over the characters that matter to a real, scanned alone: the same success,
// the same consumed length and the same bits as sscanf's "%f".
TEST(RealScanMatchesSscanf, OnShortStrings) {
    std::uint64_t state = 12345;
    RecordBatch records;
    for (long long i = 0; i < testRounds(300000); ++i) {
        const std::string text = spelledRealField(state);
        // As the second loss or the third value, the one next to the other.
        records.add(i % 2 == 0 ? "1 2 3 4 8 6 0 => 2.5 " + text + " 3.5\n"
                               : "1 2 3 4 8 6 0 => 2.5\t 3.5 " + text + "\n");
        if (::testing::Test::HasFailure()) {
            return;
        }
    }
    records.expectRunsReadAsFscanf();
}

// Decimal reals near the edges of single precision: halfway cases, subnormals, overflow.
TEST(RealScanMatchesSscanf, OnRoundingEdges) {
    std::vector<std::string> texts = {"3.4028235e38",
                                      "3.40282357e38",
                                      "3.4028236e38",
                                      "1e39",
                                      "1.17549435e-38",
                                      "1.4e-45",
                                      "7e-46",
                                      "7.1e-46",
                                      "1e-50",
                                      "16777217",
                                      "16777217.0000000001",
                                      "33554435",
                                      "0.000000000000000000000000000000000000000000001",
                                      "9007199254740993",
                                      "1.00000001",
                                      "-0",
                                      "-0.0e10"};
    std::uint64_t state = 99;
    for (long long i = 0; i < testRounds(200000); ++i) {
        // A float, its neighbour, and the text of their midpoint and a hair off it.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        std::uint32_t bits = static_cast<std::uint32_t>(state >> 33) & 0x7f7fffffu;
        float f;
        std::memcpy(&f, &bits, sizeof f);
        const double mid =
            (static_cast<double>(f) + static_cast<double>(std::nextafter(f, INFINITY))) / 2;
        char text[64];
        std::snprintf(text, sizeof text, "%.*g", 9 + static_cast<int>(i % 12), mid);
        texts.push_back(text);
    }
    expectRealsReadAsStrtof(texts);
}

// Mantissas longer than the scan gathers exactly (20 to 40 digits), at and near the midpoints
// between floats, with the point anywhere and exponents of either sign: the first digits decide
// them, unless the slow way must.
TEST(RealScanMatchesSscanf, OnLongMantissas) {
    std::uint64_t state = 2026;
    std::vector<std::string> texts;
    const long long rounds = testRounds(200000);
    for (long long i = 0; i < rounds; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        std::uint32_t bits = static_cast<std::uint32_t>(state >> 33) & 0x7f7fffffu;
        float f;
        std::memcpy(&f, &bits, sizeof f);
        const double next = static_cast<double>(std::nextafter(f, INFINITY));
        const double mid = (static_cast<double>(f) + next) / 2;
        const double values[] = {mid, std::nextafter(mid, 0.0), std::nextafter(mid, INFINITY),
                                 static_cast<double>(f)};
        const double value = values[state % 4];
        char text[128];
        const int digits = 19 + static_cast<int>(state >> 8) % 22;
        if ((state >> 16) % 2 == 0) {
            std::snprintf(text, sizeof text, "%.*e", digits, value);
        } else {
            // The same digits written without an exponent where the value allows it.
            const double scaled = std::ldexp(1.0 + static_cast<double>(bits % 4096) / 4096, 10);
            std::snprintf(text, sizeof text, "%.*f", digits - 4,
                          (state >> 24) % 2 ? scaled : value);
        }
        texts.push_back(text);
    }
    expectRealsReadAsStrtof(texts);
}

// Where the scan's first 19 significant digits begin and end: leading zeros on either side of the
// point, which do not count, mantissas of 19 and 20 digits, and zeros alone, long.
TEST(RealScanMatchesSscanf, AroundTheNineteenthDigit) {
    const char* const texts[] = {
        "1234567890123456789", "12345678901234567891", "1234567890.1234567891",
        "000000000000000000000001.5", "0000000000.00000000001234567890123456789",
        "0.000000000000000000000000000000000000000001401298464324817070923729583289916",
        "000000000000000000000000000000.000000000000000000000", "-0.0000000000000000000000000000e5",
        "340282356779733661637539395458142568448.0000000001", "16777217.000000000000000000001",
        "16777216.999999999999999999999", "1.00000005960464477539062500000000000000001e0",
        "1.000000059604644775390625e0", "99999999999999999999999999999e-10",
        "123456789012345678901234567890e-60",
        // The 19 digits run out inside the integer part, or a few places into the fraction.
        "123456789012345678901234.5", "12345678901234567.891", "123456789012.34567890123",
        "1234567890123456789.0000000001", "9999999999999999999.5e-30", "9223372036854775808.75",
        "18446744073709551615.5e-40",
        // Exponents of eight digits and more, with leading zeros.
        "1e000000000000001", "1.5e-000000005", "2.5e12345678", "2.5e-99999999", "7e0000000038"};
    expectRealsReadAsStrtof(std::vector<std::string>(std::begin(texts), std::end(texts)));
}

TEST(IntegerScanMatchesSscanf, InRange) {
    const char* const texts[] = {
        "0", "-0", "+0", "010", "-2147483648", "2147483647", "+42",
        "0000000000000000000000000000007", "12abc", "5-3",
        // Around the eight digits that the scan takes in one word.
        "1234567", "-7654321", "12345678", "+87654321", "123456789", "9999999x", "00000001",
        // One, two and three digits take the short ways.
        "7", "-7", "+7", "42", "-42", "421", "-421", "99x", "-9-", "100", "0-1",
        // Longer runs across words, with leading zeros and signs.
        "000000002147483647", "-00000002147483648", "+0000000000000001", "1234567890", "-123456789",
        "-1234567890", "0000000000000000000000002147483647x"};
    for (const char* text : texts) {
        for (const FieldSet used : programFieldSets) {
            expectReadAsFscanf(std::string(text) + " 2 3 4 8 6 0 => 1.5 2.5 3.5\n", used);
            expectReadAsFscanf("1 2 3 4 " + std::string(text) + " 6 0 => 1.5 2.5 3.5\n", used);
        }
    }
}

// Where the C library's scan would wrap or clamp, the reader fails, naming the field and the
// number; the same run of digits in range reads as fscanf reads it.
TEST(IntegerScan, FlagsValuesOutsideTheRange) {
    const struct {
        std::string text;
        bool inRange;
    } cases[] = {
        {"2147483648", false},
        {"-2147483649", false},
        {"+2147483648", false},
        {"00000000002147483648", false},
        {"-0000000000002147483649", false},
        {"4294967296", false},
        {"18446744073709551617", false},
        {"99999999999999999999999999999999", false},
        {std::string(1000, '0'), true},
        {"-" + std::string(999, '0'), true},
        {std::string(1001, '0'), true},
        {"+" + std::string(999, '0') + "1", true},
        {std::string(1001, '9'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string record = "1 2 3 4 " + c.text + " 6 0 => 1.5 2.5 3.5\n";
        if (c.inRange) {
            expectReadAsFscanf(record);
            continue;
        }
        const TextReading read = readTextWithReader(record);
        EXPECT_TRUE(read.failed);
        EXPECT_EQ(read.line, 1);
        const std::string shown = c.text.size() > 20 ? c.text.substr(0, 20) + "..." : c.text;
        EXPECT_EQ(read.failure, "scale \"" + shown + "\" is outside the 32-bit integer range");
    }
}

}  // namespace
