// The whole-record window scan against the C library's scan of the same text: where it takes a
// record, it must read the same values, bit for bit, and stop where the scan stops; where the
// scan fails, it must give up. And it must take the shapes it is there for.
#include "record_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "comparison_record.h"
#include "scan_with_sscanf.h"
#include "test_support.h"

namespace {

// The text as the reader keeps it: after a margin, followed by a NUL and by stale text, here
// digits, so that a scan that read past the NUL or before the text would pick them up.
struct Buffered {
    std::string storage;
    const char* text;

    explicit Buffered(const std::string& content) {
        const std::string margin(scan::recordWindowUnderread, '9');
        storage = margin + content + '\0' + std::string(scan::recordWindowOverread + 16, '7');
        text = storage.data() + margin.size();
    }
};

struct WindowResult {
    bool taken = false;
    ComparisonRecord record{};
    long length = 0;
};

WindowResult scanWithWindow(scan::RecordWindowScan scanWindow, const std::string& text,
                            FieldSet used = fields::all) {
    const Buffered buffered(text);
    WindowResult w;
    const char* after = scanWindow(buffered.text, w.record, used);
    w.taken = (after != nullptr);
    w.length = w.taken ? after - buffered.text : 0;
    return w;
}

// The run of window scans that the reader uses for this field set, over one record.
WindowResult scanWithWindowRun(const std::string& text, FieldSet used) {
    const Buffered buffered(text);
    const scan::WindowRunLimits limits{std::numeric_limits<std::uintptr_t>::max(),
                                       std::numeric_limits<std::uintptr_t>::max()};
    ScannedRecord scanned{};
    const scan::WindowRun run =
        scan::fastestRecordWindowRun(used)(buffered.text, limits, used, &scanned, 1);
    WindowResult w;
    w.taken = run.count == 1;
    if (w.taken) {
        w.record = scanned.record;
        w.length = scanned.end - buffered.text;
    }
    return w;
}

// Each variant of the scan this processor runs gives the same answer; that answer. The reader's
// run, which has builds of its own for the programs' field sets, gives it too, but may leave a
// record to the careful scan that the others take (one with sixteen digits in a loss);
// `runTaken` counts the records it takes.
WindowResult scanWithWindow(const std::string& text, FieldSet used = fields::all,
                            int* runTaken = nullptr) {
    const std::vector<scan::RecordWindowVariant> variants = scan::runnableRecordWindowVariants();
    const WindowResult first = scanWithWindow(variants[0].scan, text, used);
    for (const scan::RecordWindowVariant& variant : variants) {
        const WindowResult other = scanWithWindow(variant.scan, text, used);
        EXPECT_EQ(other.taken, first.taken) << variant.name;
        EXPECT_EQ(other.length, first.length) << variant.name;
        if (first.taken) {  // what a record left to the careful scan holds does not matter
            EXPECT_EQ(std::memcmp(&other.record, &first.record, sizeof first.record), 0)
                << variant.name;
        }
    }
    const WindowResult run = scanWithWindowRun(text, used);
    if (run.taken) {
        EXPECT_TRUE(first.taken) << "the reader's run took a record the window scan does not";
        EXPECT_EQ(run.length, first.length) << "the reader's run";
        EXPECT_EQ(std::memcmp(&run.record, &first.record, sizeof first.record), 0)
            << "the reader's run";
    }
    if (runTaken != nullptr) {
        *runTaken += run.taken;
    }
    return first;
}

// The field sets of the fixed programs.
const FieldSet programFieldSets[] = {
    fields::scale | fields::firstLoss | fields::secondLoss,
    fields::scale | fields::generation | fields::firstLoss | fields::secondLoss,
    fields::scale | fields::balance | fields::firstLoss | fields::secondLoss,
    fields::scale | fields::initialisation | fields::firstLoss | fields::secondLoss};

// Compares the fields in `used`; the others must read 0.
void expectSameAsScan(const std::string& text, FieldSet used = fields::all) {
    SCOPED_TRACE("text: \"" + text + "\"");
    const SscanfRecord expected = scanRecordWithSscanf(text);
    const WindowResult actual = scanWithWindow(text, used);
    if (!actual.taken) {
        return;  // left to the careful scan, which has tests of its own
    }
    ASSERT_TRUE(expected.complete) << "the window took a record that the scan rejects";
    EXPECT_EQ(actual.length, expected.length);
    const ComparisonRecord& e = expected.record;
    const ComparisonRecord& a = actual.record;
    for (int k = 0; k < fields::integerCount; ++k) {
        const std::int32_t ComparisonRecord::*field = integerFields[k];
        EXPECT_EQ(fields::hasInteger(used, k) ? e.*field : 0, a.*field) << "integer " << k;
    }
    for (int r = 0; r < static_cast<int>(std::size(realFields)); ++r) {
        const float ComparisonRecord::*field = realFields[r];
        EXPECT_EQ(bitsOf(fields::hasReal(used, r) ? e.*field : 0.0f), bitsOf(a.*field))
            << "real " << r;
    }
}

struct WindowCase {
    const char* name;
    std::string text;
    bool taken;  // whether the window scan takes it, or leaves it to the careful scan
};

void PrintTo(const WindowCase& c, std::ostream* os) {
    *os << c.name;
}

class RecordWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(RecordWindow, TakesItsShapesAndReadsThemAsTheScan) {
    const WindowCase& c = GetParam();
    EXPECT_EQ(scanWithWindow(c.text).taken, c.taken);
    expectSameAsScan(c.text);
}

const std::string documented =
    "6\t 4\t 3\t 0\t 32\t 28\t 0\t =>\t  397.305023  390.665009\t 237.759995\n";

INSTANTIATE_TEST_SUITE_P(
    Shapes, RecordWindow,
    ::testing::Values(
        WindowCase{"Documented", documented, true},
        WindowCase{"SingleSpaces", "1 2 3 4 8 6 0 => 1.5 2.25 3.125\n", true},
        WindowCase{"AllSixSpaceCharacters", "1\v2\f3\r4\t8 6\n0 => 1.5\r\n2.5\t3.5\v", true},
        WindowCase{"LeadingSpaceBeforeRecord", "  1 2 3 4 8 6 0 => 1.5 2.5 3.5\n", true},
        WindowCase{"LongestIntegersAndReals", "9999 1 2 3 8 5 0 => 12345678.12345678 1.5 2.5\n",
                   true},
        WindowCase{"LeadingZeros", "0007 01 2 3 08 5 0 => 000.500 00001.0 7.00000001\n", true},
        WindowCase{"FiveDigitInteger", "10000 2 3 4 8 6 0 => 1.5 2.5 3.5\n", false},
        WindowCase{"NineDigitWholePart", "1 2 3 4 8 6 0 => 123456789.5 2.5 3.5\n", false},
        WindowCase{"NineDigitFraction", "1 2 3 4 8 6 0 => 1.5 2.123456789 3.5\n", false},
        WindowCase{"SixteenDigitsAboveTwoTo53", "1 2 3 4 8 6 0 => 99999999.99999999 1.5 2.5\n",
                   false},
        WindowCase{"RealWithoutPoint", "1 2 3 4 8 6 0 => 1.5 2 3.5\n", false},
        WindowCase{"RealWithoutWholeDigits", "1 2 3 4 8 6 0 => .5 2.5 3.5\n", false},
        WindowCase{"RealWithoutFractionDigits", "1 2 3 4 8 6 0 => 1.5 2. 3.5\n", false},
        WindowCase{"RealWithTwoPoints", "1 2 3 4 8 6 0 => 1.5 2.5.5 3.5\n", false},
        WindowCase{"RealWithExponent", "1 2 3 4 8 6 0 => 1.5e3 2.5 3.5\n", false},
        WindowCase{"NegativeReal", "1 2 3 4 8 6 0 => -1.5 2.5 3.5\n", false},
        WindowCase{"SignedInteger", "+1 2 3 4 8 6 0 => 1.5 2.5 3.5\n", false},
        WindowCase{"ZeroLoss", "1 2 3 4 8 6 0 => 0.000000 2.5 3.5\n", false},
        WindowCase{"InfinityAndNan", "1 2 3 4 8 6 0 => inf nan 3.5\n", false},
        WindowCase{"GluedArrow", "1 2 3 4 8 6 0=> 1.5 2.5 3.5\n", false},
        WindowCase{"ArrowGluedToReal", "1 2 3 4 8 6 0 =>1.5 2.5 3.5\n", false},
        WindowCase{"HalfAnArrow", "1 2 3 4 8 6 0 = 1.5 2.5 3.5\n", false},
        WindowCase{"SixIntegers", "1 2 3 4 8 6 => 1.5 2.5 3.5\n", false},
        WindowCase{"ControlCharacterAsSeparator", "1\x01 2 3 4 8 6 0 => 1.5 2.5 3.5\n", false},
        WindowCase{"EndsWithoutWhiteSpace", "1 2 3 4 8 6 0 => 1.5 2.5 3.5", false},
        WindowCase{"CutOff", "1 2 3 4 8 6 0 => 1.5 2.5 ", false},
        WindowCase{"TextAfterLastReal", "1 2 3 4 8 6 0 => 1.5 2.5 3.5x\n", false},
        // 63 characters, then the line feed as the 64th: the last byte the window sees.
        WindowCase{
            "EndsOnTheWindowsLastByte",
            "1 2 3 4 8 6 0 =>" + std::string(9, ' ') + "12345678.12345678 12345678.1 1234.5678\n",
            true},
        WindowCase{
            "EndsJustBeyondTheWindow",
            "1 2 3 4 8 6 0 =>" + std::string(10, ' ') + "12345678.12345678 12345678.1 1234.5678\n",
            false}));

TEST(RecordWindow, LeavesUnusedFieldsAtZero) {
    const FieldSet sets[] = {
        fields::scale | fields::firstLoss | fields::secondLoss,
        fields::generation | fields::scale | fields::firstLoss | fields::secondLoss,
        fields::param1 | fields::thirdValue, 0};
    for (const FieldSet used : sets) {
        SCOPED_TRACE("used fields " + std::to_string(used));
        EXPECT_TRUE(scanWithWindow(documented, used).taken);
        expectSameAsScan(documented, used);
    }
}

// Losses on either side of the midpoint between two floats, close to it, and on it, where the
// window must leave the record to the careful scan; with all digits the window takes, and in
// every field set, as the losses are converted together where a program wants both.
TEST(RecordWindow, RoundsLossesNextToFloatMidpointsAsTheScan) {
    std::mt19937 random(19122026);
    const auto midpointText = [](float f, int fractionDigits) {
        const double midpoint =
            (static_cast<double>(f) + static_cast<double>(std::nextafter(f, 1e30f))) / 2;
        char text[64];
        std::snprintf(text, sizeof text, "%.*f", fractionDigits, midpoint);
        return std::string(text);
    };
    int runTaken = 0;
    for (int n = 0; n < 20000; ++n) {
        // Floats of one to eight whole digits; their midpoints written with as many fraction
        // digits as the window takes, or fewer, or exactly where they are short enough.
        const int exponent = static_cast<int>(random() % 27) - 3;
        const float f =
            std::ldexp(1.0f + static_cast<float>(random() % (1 << 23)) / (1 << 23), exponent);
        const int fractionDigits = 1 + static_cast<int>(random() % 8);
        std::string first = midpointText(f, fractionDigits);
        std::string second = midpointText(std::nextafter(f, 0.0f), 8);
        if (first.find('.') > 8 || second.find('.') > 8) {
            continue;
        }
        const std::string text =
            "1\t 2\t 3\t 1\t 16\t 6\t 0\t =>\t  " + first + "  " + second + "\t 1.5\n";
        for (const FieldSet used : programFieldSets) {
            SCOPED_TRACE("used fields " + std::to_string(used));
            expectSameAsScan(text, used);
            scanWithWindow(text, used, &runTaken);
        }
        expectSameAsScan(text, fields::all);
        if (HasFailure()) {
            return;
        }
    }
    // Most are not close enough to the midpoint to be left to the careful scan.
    EXPECT_GT(runTaken, 20000);
    // On the midpoint itself: 2^20 + 1/16 lies halfway between two floats.
    const std::string halfway = "1 2 3 1 16 6 0 => 1048576.0625 1048576.1875 1.5\n";
    for (const FieldSet used : programFieldSets) {
        EXPECT_FALSE(scanWithWindow(halfway, used).taken);
    }
    for (const char* text : {"1 2 3 1 16 6 0 => 1048576.0624 1048576.0626 1.5\n",
                             "1 2 3 1 16 6 0 => 99999999.99999999 4503599.62737049 1.5\n",
                             "1 2 3 1 16 6 0 => 45035996.27370495 45035996.27370496 1.5\n"}) {
        for (const FieldSet used : programFieldSets) {
            expectSameAsScan(text, used);
        }
    }
}

TEST(RecordWindow, FieldBitsFollowTheRecord) {
    EXPECT_EQ(fields::of(&ComparisonRecord::param1), fields::param1);
    EXPECT_EQ(fields::of(&ComparisonRecord::generation), fields::generation);
    EXPECT_EQ(fields::of(&ComparisonRecord::balance), fields::balance);
    EXPECT_EQ(fields::of(&ComparisonRecord::initialisation), fields::initialisation);
    for (std::size_t i = 0; i < std::size(recordFields); ++i) {
        const RecordField& field = recordFields[i];
        SCOPED_TRACE(field.name);
        EXPECT_EQ(
            field.kind == FieldKind::integer ? fields::of(field.integer) : fields::of(field.real),
            1u << i);
    }
}

// The digits are loaded as words: the same value on either byte order, whatever stands before
// the digits.
TEST(RecordWindow, LoadsDigitsAsWordsOnAnyByteOrder) {
    struct Case {
        const char* text;  // the digits end at the end of the text
        int count;
        std::uint32_t value;
    } const fourDigits[] = {{"1234", 4, 1234}, {"x987", 3, 987}, {"ab05", 2, 5},
                            {"9990", 1, 0},    {"0007", 4, 7},   {"==>6", 1, 6}};
    for (const Case& c : fourDigits) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(scan::window::fourDigitsBefore(c.text + 4, c.count), c.value);
    }
    const Case eightDigits[] = {{"12345678", 8, 12345678}, {"99999999", 8, 99999999},
                                {"  305023", 6, 305023},   {"x.000001", 6, 1},
                                {"1234.567", 3, 567},      {"7654321\t", 0, 0},
                                {"\t  39730", 5, 39730},   {"87654321", 1, 1}};
    for (const Case& c : eightDigits) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        EXPECT_EQ(scan::window::eightDigitsBefore(text.data() + text.size(), c.count), c.value);
    }
}

// The window classified by each byte set that this processor runs.
std::vector<std::pair<const char*, scan::window::ByteClasses>> classifiedByEachByteSet(
    const char* window) {
    using namespace scan::window;
    std::vector<std::pair<const char*, ByteClasses>> classified{
        {"baseline", classifyWith<BaselineBytes>(window)}};
#if WINDOW_WIDE_BYTE_SETS
    for (const scan::RecordWindowVariant& variant : scan::runnableRecordWindowVariants()) {
        if (std::string(variant.name) == "avx2") {
            classified.push_back({"avx2", classifyWith<Avx2Bytes>(window)});
        }
    }
#endif
    return classified;
}

// The vector code of each width and the plain code, which targets without SSE2 run, classify
// every byte alike.
TEST(RecordWindow, ClassifiesBytesAlikeWithAndWithoutVectorCode) {
    std::mt19937 random(18122026);
    char window[64];
    for (int round = 0; round < 4096; ++round) {
        for (char& c : window) {
            c = static_cast<char>(round < 4 ? 64 * round + (&c - window) : random() % 256);
        }
        const scan::window::ByteClasses plain = scan::window::classifyEachByte(window);
        for (const auto& [name, classes] : classifiedByEachByteSet(window)) {
            ASSERT_EQ(classes.space, plain.space) << name << ", round " << round;
            ASSERT_EQ(classes.digit, plain.digit) << name << ", round " << round;
            ASSERT_EQ(classes.point, plain.point) << name << ", round " << round;
        }
    }
}

// Random records near the shape: tokens of 0 to 10 digits, points, exponents, signs and stray
// characters in them, white space of one or two characters between them, or none. Whatever the
// window takes must be what the scan reads.
TEST(RecordWindow, AgreesWithTheScanOnRandomTextNearItsShape) {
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
    int taken = 0;
    int runTaken = 0;
    const long long records = testRounds(200000);
    for (int n = 0; n < records; ++n) {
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
        const FieldSet used = random() % 3 == 0 ? fields::all
                              : random() % 2 == 0
                                  ? programFieldSets[random() % 4]
                                  : static_cast<FieldSet>(random() % (fields::all + 1));
        expectSameAsScan(text, used);
        taken += scanWithWindow(text, used, &runTaken).taken;
        if (HasFailure()) {
            return;
        }
    }
    // The shapes it is there for come up often enough here to exercise it.
    EXPECT_GT(taken, records / 20);
    EXPECT_GT(runTaken, records / 20);
}

}  // namespace
