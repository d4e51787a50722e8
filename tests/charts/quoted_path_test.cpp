// How a path is shown in diagnostics, in Markdown and on the page.
#include "quoted_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(QuotedPath, QuotesOnlyWhatIsNotPrintableUtf8) {
    struct Case {
        std::string path;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"EM2/my_test_comp_loss.txt", "EM2/my_test_comp_loss.txt"},
        {"", ""},
        // Printable as they are: quotes, backslashes, spaces, markup and UTF-8 of any length.
        {"a \"b\" \\c <d>", "a \"b\" \\c <d>"},
        {"r\xC3\xA9sultats/\xE2\x82\xAC/\xF0\x9F\x93\x88",
         "r\xC3\xA9sultats/\xE2\x82\xAC/\xF0\x9F\x93\x88"},
        // Control characters: the whole path quoted, its quotes and backslashes escaped.
        {"a\nb", "\"a\\nb\""},
        {"\t\r\a\b\v\f", "\"\\t\\r\\a\\b\\v\\f\""},
        {"x\x1b[31my", "\"x\\033[31my\""},
        {"del\x7f", "\"del\\177\""},
        {std::string("nul\0x", 5), "\"nul\\000x\""},
        {"say \"hi\"\n\\", "\"say \\\"hi\\\"\\n\\\\\""},
        // Bytes that are not UTF-8: a stray byte, a cut sequence, an overlong form, a surrogate, a
        // value beyond U+10FFFF; and a C1 control character, which terminals may obey.
        {"\xff", "\"\\377\""},
        {"\xE2\x82 end", "\"\\342\\202 end\""},
        {"\xC0\xBC", "\"\\300\\274\""},
        {"\xED\xA0\x80", "\"\\355\\240\\200\""},
        {"\xF4\x90\x80\x80", "\"\\364\\220\\200\\200\""},
        {"csi\xC2\x9B", "\"csi\\302\\233\""},
        // Around an escaped byte, valid UTF-8 stays as it is.
        {"\xC3\xA9\n\xC3\xA9", "\"\xC3\xA9\\n\xC3\xA9\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quotedPath(c.path), c.shown) << c.path;
        // Shown once, a path is printable: shown again, it stays as it is.
        EXPECT_EQ(quotedPath(quotedPath(c.path)), quotedPath(c.path)) << c.path;
    }
}

}  // namespace
