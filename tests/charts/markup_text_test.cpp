// Text that goes into the charts and the page: whatever bytes a name holds, the document stays
// well-formed and the name shows as text.
#include "markup_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

struct EscapeCase {
    std::string raw;
    std::string escaped;
};

TEST(EscapeMarkup, TurnsMarkupAndForbiddenBytesIntoText) {
    const std::string replacement = "\xEF\xBF\xBD";
    const auto times = [&](int n) {
        std::string text;
        for (int k = 0; k < n; ++k) {
            text += replacement;
        }
        return text;
    };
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
    EXPECT_EQ(shortenText("abcdefg", 6), "abcde\xE2\x80\xA6");
    // Two-byte characters are never split.
    EXPECT_EQ(shortenText("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 3), "\xC3\xA9\xC3\xA9\xE2\x80\xA6");
    EXPECT_EQ(shortenText("", 3), "");
}

TEST(FormatCoordinate, IsPlainDecimalWithoutTrailingZeros) {
    EXPECT_EQ(formatCoordinate(250), "250");
    EXPECT_EQ(formatCoordinate(250.5), "250.5");
    EXPECT_EQ(formatCoordinate(1.0 / 3), "0.333");
    EXPECT_EQ(formatCoordinate(-0.0001), "0");
    EXPECT_EQ(formatCoordinate(1e20), "100000000000000000000");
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

}  // namespace
