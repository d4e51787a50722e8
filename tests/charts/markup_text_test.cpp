// Text that goes into the charts and the page: whatever bytes a name holds, the document stays
// well-formed and the name shows as text.
#include "markup_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Both are std::string and not const char*, because one case holds a NUL byte, at which a C string
// would end.
struct EscapeCase {
    std::string raw;
    std::string escaped;
};

TEST(EscapeMarkup, TurnsMarkupAndForbiddenBytesIntoText) {
    const std::string replacement = "\xEF\xBF\xBD";
    // Each byte of a rejected sequence gets a replacement of its own, so n is the sequence's
    // length in bytes: 2 for C2 80, 4 for F0 9F BF BE.
    const auto times = [&](int n) {
        std::string text;
        for (int k = 0; k < n; ++k) {
            text += replacement;
        }
        return text;
    };
    // The input is taken as plain text, so an "&amp;" already in it is escaped once more. Tab,
    // line feed and carriage return become spaces. The "kept" case holds the neighbours of the
    // rejected ranges: U+00A0 follows the last C1 control, and U+FDCF and U+FDF0 lie on either
    // side of the noncharacters U+FDD0 to U+FDEF.
    const EscapeCase cases[] = {
        {"EM", "EM"},
        {"a<b&\"c'", "a&lt;b&amp;&quot;c&#39;"},
        {"</svg><script>x</script>", "&lt;/svg&gt;&lt;script&gt;x&lt;/script&gt;"},
        {"&amp;", "&amp;amp;"},
        {"tab\tline\nreturn\r", "tab line return "},
        {std::string("nul\0bell\x07", 9), "nul" + replacement + "bell" + replacement},
        {"del\x7F", "del" + replacement},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\x88", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\x88"},
        {"latin1 caf\xE9", "latin1 caf" + replacement},
        {"cut \xE2\x82", "cut " + replacement + replacement},
        {"overlong \xC0\xBC", "overlong " + replacement + replacement},
        {"overlong \xE0\x80\xBC", "overlong " + replacement + replacement + replacement},
        {"surrogate \xED\xA0\x80", "surrogate " + replacement + replacement + replacement},
        {"not a character \xEF\xBF\xBF",
         "not a character " + replacement + replacement + replacement},
        {"beyond \xF4\x90\x80\x80",
         "beyond " + replacement + replacement + replacement + replacement},
        {"continuation \x80 alone", "continuation " + replacement + " alone"},
        // Characters an HTML parser reports as errors although they are valid UTF-8: the C1
        // controls and the noncharacters of every plane, each byte replaced as above.
        {"c1 \xC2\x80 \xC2\x85 \xC2\x9F", "c1 " + times(2) + " " + times(2) + " " + times(2)},
        {"nonchar \xEF\xB7\x90 \xEF\xB7\xAF \xEF\xBF\xBE",
         "nonchar " + times(3) + " " + times(3) + " " + times(3)},
        {"planes \xF0\x9F\xBF\xBE \xF4\x8F\xBF\xBF", "planes " + times(4) + " " + times(4)},
        {"kept \xC2\xA0 \xEF\xB7\x8F \xEF\xB7\xB0 \xEF\xBF\xBD \xF0\x9F\xBF\xBD",
         "kept \xC2\xA0 \xEF\xB7\x8F \xEF\xB7\xB0 \xEF\xBF\xBD \xF0\x9F\xBF\xBD"},
    };
    for (const EscapeCase& c : cases) {
        EXPECT_EQ(escapeMarkup(c.raw), c.escaped) << c.raw;
    }
}

TEST(ShortenText, CutsWholeCharactersAndMarksTheCut) {
    EXPECT_EQ(shortenText("abcdef", 6), "abcdef");
    // The limit includes the ellipsis: seven characters at a limit of 6 keep five and add the
    // mark.
    EXPECT_EQ(shortenText("abcdefg", 6), "abcde\xE2\x80\xA6");
    // Two-byte characters are never split.
    EXPECT_EQ(shortenText("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 3), "\xC3\xA9\xC3\xA9\xE2\x80\xA6");
    EXPECT_EQ(shortenText("", 3), "");
}

TEST(FormatCoordinate, IsPlainDecimalWithoutTrailingZeros) {
    EXPECT_EQ(formatCoordinate(250), "250");
    EXPECT_EQ(formatCoordinate(250.5), "250.5");
    EXPECT_EQ(formatCoordinate(1.0 / 3), "0.333");
    // Rounded to three decimals this is "-0.000"; the sign goes along with the zeros.
    EXPECT_EQ(formatCoordinate(-0.0001), "0");
    // Only zeros after the decimal point are dropped, and large values get no exponent.
    EXPECT_EQ(formatCoordinate(1e20), "100000000000000000000");
    // NaN becomes "0", so that a coordinate is still a number.
    EXPECT_EQ(formatCoordinate(std::numeric_limits<double>::quiet_NaN()), "0");
}

TEST(FormatCount, GroupsThousands) {
    EXPECT_EQ(formatCount(0), "0");
    EXPECT_EQ(formatCount(999), "999");
    EXPECT_EQ(formatCount(1000), "1,000");
    EXPECT_EQ(formatCount(65536), "65,536");
    EXPECT_EQ(formatCount(std::numeric_limits<std::int64_t>::max()), "9,223,372,036,854,775,807");
}

TEST(FormatProbability, SaysWhenThereIsNone) {
    EXPECT_EQ(formatProbability(0.0564202), "0.05642");
    EXPECT_EQ(formatProbability(1), "1");
    EXPECT_EQ(formatProbability(std::numeric_limits<double>::quiet_NaN()), "n/a");
}

// The page's numbers are written without printf, for speed; they must be printf's characters all
// the same, halfway cases, tiny and huge values, zeros, infinities and NaNs included.
TEST(FormatDecimal, GivesPrintfsCharacters) {
    std::vector<double> values = {0.0,     -0.0,    0.5,     1.5,      2.5,     0.0005, 0.0015,
                                  -0.0005, 1e-300,  5e-324,  1e300,    1.7e308, 99.995, 99.9951,
                                  9.9995,  0.125,   1.0625,  123456.0, 1e15,    1e16,   -1e-5,
                                  100.0,   1.0 / 3, 2.0 / 3, 66.66666, 5.1475};
    values.push_back(std::numeric_limits<double>::infinity());
    values.push_back(-std::numeric_limits<double>::infinity());
    values.push_back(std::numeric_limits<double>::quiet_NaN());
    // printf may write a NaN's sign, so both signs are compared.
    values.push_back(-std::numeric_limits<double>::quiet_NaN());
    // The fixed seed repeats the same values on each run, so a failure can be reproduced.
    std::mt19937_64 generator(20261220);
    std::uniform_real_distribution<double> share(0.0, 1.0);
    std::uniform_int_distribution<int> exponent(-30, 30);
    for (int i = 0; i < 20000; ++i) {
        values.push_back(share(generator));
        values.push_back(std::ldexp(share(generator), exponent(generator)));
        // Exact decimals at the rounding digit: printf rounds them to even.
        values.push_back(static_cast<double>(generator() % 200000) / 16.0 - 5000.0);
    }
    const struct {
        std::chars_format format;
        int precision;
        const char* printfFormat;
    } cases[] = {{std::chars_format::general, 4, "%.4g"},
                 {std::chars_format::fixed, 1, "%.1f"},
                 {std::chars_format::fixed, 3, "%.3f"}};
    for (const auto& c : cases) {
        for (const double value : values) {
            // The longest text is 1.7e308 with "%.3f": 309 digits, the point, three decimals and
            // the terminating NUL, 314 bytes in all.
            char expected[400];
            std::snprintf(expected, sizeof expected, c.printfFormat, value);
            // The first mismatch ends the test; otherwise one mistake could print thousands of
            // failures.
            ASSERT_EQ(formatDecimal(value, c.format, c.precision), expected)
                << c.printfFormat << " of " << value;
        }
    }
    // The expected coordinate is derived from printf's text: "250.500" loses its zeros to give
    // "250.5", and "250.000" becomes "250." and then "250". The loop stops at the point, so the
    // zeros of whole numbers stay.
    for (const double value : values) {
        char fixed[400];
        std::snprintf(fixed, sizeof fixed, "%.3f", value);
        std::string expected = fixed;
        while (!expected.empty() && expected.back() == '0' &&
               expected.find('.') != std::string::npos) {
            expected.pop_back();
        }
        if (!expected.empty() && expected.back() == '.') {
            expected.pop_back();
        }
        // Small negative values and -0.0 arrive here as "-0"; infinities and NaNs have no
        // coordinate and count as 0 too.
        if (expected == "-0" || !std::isfinite(value)) {
            expected = "0";
        }
        ASSERT_EQ(formatCoordinate(value), expected) << value;
        char percent[64];
        // The value is multiplied before it is rounded: 1.0 / 3 gives "33.33". For 1.7e308 the
        // product overflows to infinity, and formatPercent has to print that as printf does.
        std::snprintf(percent, sizeof percent, "%.4g", 100.0 * value);
        ASSERT_EQ(formatPercent(value), percent) << value;
    }
}

}  // namespace
