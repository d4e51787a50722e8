// The tally document read back: every tally comes back as it was written, in any order of keys
// and with keys it does not know; a document that was edited into something else is refused,
// saying what is wrong.
#include "tally_document.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

// Two files: one read to its end, one that failed, with a path that is not UTF-8, no identity
// and a field with more values than a tally holds.
std::vector<FileTally> sampleTallies() {
    FileTally whole;
    whole.path = "a.txt";
    whole.identity = FileIdentity{120, -5, 64, 9};
    whole.records = 3;
    FileTally failed;
    // The byte 0xff occurs nowhere in UTF-8, so the document has to carry this path as hexadecimal
    // digits, "62ff" and on, under "path_bytes".
    failed.path = "b\xff.txt";
    failed.records = 2;
    failed.failure = InputFailure{failed.path, 5, "no \"=>\" after the seventh integer"};
    for (int k = 0; k < fields::integerCount; ++k) {
        FieldValues& field = whole.fields[static_cast<std::size_t>(k)];
        field.tallied = true;
        // The records of a field's values add up to the file's, 2 + 1 = 3, and the values ascend,
        // as the reader demands. For the first field they are -3 and 10, which the edits in
        // RefusesWhatIsNotATally look for by their text.
        field.values = {{k - 3, 2, 1, 0, 1, 1}, {k + 10, 1, 0, 1, 3, 4}};
        FieldValues& other = failed.fields[static_cast<std::size_t>(k)];
        other.tallied = true;
        other.values = {{-2147483647 - 1, 2, 2, 0, 1, 1}};
    }
    failed.fields[0].values = {{7, 1, 0, 0, 1, 2}};
    failed.fields[0].tooManyValues = RecordPlace{2147483647, 2, 3};
    return {whole, failed};
}

std::vector<FileTally> read(const std::string& text, std::string* reason = nullptr) {
    TallySet tallies;
    const std::optional<InputFailure> failure = readTallyDocument("t.json", text, tallies);
    if (failure) {
        EXPECT_EQ(failure->path, "t.json");
        EXPECT_EQ(failure->line, 0);
        if (reason != nullptr) {
            *reason = failure->what;
        } else {
            ADD_FAILURE() << failure->what;
        }
    }
    return tallies.files();
}

TEST(TallyDocument, ReadsBackWhatWasWritten) {
    const std::vector<FileTally> tallies = sampleTallies();
    const std::string document = tallyDocument(tallies);
    EXPECT_EQ(read(document), tallies);
    // Equal tallies could still be written differently, so the text is compared as well.
    EXPECT_EQ(tallyDocument(read(document)), document);
    EXPECT_EQ(read(tallyDocument({})), std::vector<FileTally>{});
}

TEST(TallyDocument, TakesAnyOrderOfKeysAndPassesOverUnknownOnes) {
    const std::vector<FileTally> tallies = sampleTallies();
    // Keys sorted by name put a file's records after its fields, and a value's after its counts.
    nlohmann::json sorted = nlohmann::json::parse(tallyDocument(tallies));
    // Unknown keys are put at several depths, with nested arrays, objects and nulls, as the reader
    // must find the end of each such value to go on at the right place.
    sorted["comment"] = {{"made", {1, nullptr, {{"by", "hand"}}}}, {"list", {{}, {{}}}}};
    // Here names that the format knows, "values" and "value", stand under a key it does not, and
    // must not be taken for the file's own.
    sorted["files"][0]["note"] = {{"values", {{{"value", "x"}}}}};
    sorted["files"][0]["fields"]["param1"]["values"][1]["extra"] = {true, 2.5};
    // A count of -1 would be refused in a known field, so this passes only if the unknown field is
    // skipped whole.
    sorted["files"][1]["fields"]["somewhere"] = {{"records", -1}};
    EXPECT_EQ(read(sorted.dump()), tallies);
    EXPECT_EQ(read(sorted.dump(2)), tallies);
}

// A failure's reason is text that the program quotes back in diagnostics and pages; one edited
// to hold control characters (escapes that a terminal would obey) comes back with them escaped.
TEST(TallyDocument, AReasonShowsItsControlCharactersEscaped) {
    nlohmann::json document = nlohmann::json::parse(tallyDocument(sampleTallies()));
    // The dump writes the control characters as JSON escapes, so the document itself is valid. The
    // reader decodes them and then spells 0x1b as \033 and 0x07 as \a, while the two bytes of the
    // accented letter stay as they are.
    document["files"][1]["failure"]["reason"] = "found \x1b]0;T\x07\x1b[2J, caf\xc3\xa9";
    const std::vector<FileTally> tallies = read(document.dump());
    ASSERT_EQ(tallies.size(), 2u);
    ASSERT_TRUE(tallies[1].failure);
    EXPECT_EQ(tallies[1].failure->what, "found \\033]0;T\\a\\033[2J, caf\xc3\xa9");
}

TEST(TallyDocument, RefusesWhatIsNotATally) {
    const std::string document = tallyDocument(sampleTallies());
    // Only the first match is replaced, and the spacing in the pattern chooses the place:
    // "records": 3 with a space is the file's count, "records":1 without one a value's. A pattern
    // that is not found fails the test, since the unedited document would otherwise be read.
    const auto edited = [&document](const std::string& from, const std::string& to) {
        std::string text = document;
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    const std::string wholeNumber = ": not a whole number from ";
    const std::string int64Range = "0 to 9223372036854775807";
    // Several edits sit at a limit. With 2 records, 3 Good are too many; 1 Good and
    // 9223372036854775807 Bad would overflow a plain 64-bit sum, yet must be refused for the same
    // reason. The same number as a value's records, added to the other's 2, must not wrap into a
    // match either. A value of -4 after -3 breaks the ascending order, and first_record 4 lies
    // beyond the file's 3 records.
    const struct {
        std::string text;
        std::string reason;
    } cases[] = {
        {"[]", "not a JSON object"},
        {"3", "not a JSON object"},
        {R"({"format": "comparison-tally", "version": 1})", "no \"files\" in the document"},
        {R"({"version": 1, "files": []})", "no \"format\": \"comparison-tally\""},
        {R"({"format": "comparison-tally", "files": []})", "a version other than 1"},
        {R"({"format": "comparison-tally", "version": 1, "files": [1]})",
         "files: an entry that is not an object"},
        {R"({"format": "comparison-tally", "version": 1, "files": {}})",
         "files: an object where none belongs"},
        {R"({"format": "comparison-tally", "version": 1, "files": 1})", "files: not an array"},
        {edited("\"comparison-tally\"", "\"something else\""),
         "no \"format\": \"comparison-tally\""},
        {edited("\"version\": 1", "\"version\": 2"), "a version other than 1"},
        {edited("\"version\": 1", "\"version\": \"1\""), "a version other than 1"},
        {edited("\"records\": 3,", ""), "no \"records\" in a file"},
        {edited("\"inode\":9", "\"node\":9"), "no \"inode\" in an identity"},
        {edited("\"param2\"", "\"param9\""), "no \"param2\" in fields"},
        {edited("\"first_line\":4", "\"last_line\":4"), "no \"first_line\" in a value"},
        {edited("\"reason\"", "\"why\""), "no \"reason\" in a failure"},
        {edited("\"records\": 3", "\"records\": -1"), "records" + wholeNumber + int64Range},
        {edited("\"size\":120", "\"size\":1.5"), "size" + wholeNumber + int64Range},
        {edited("\"value\":-3", "\"value\":-2147483649"),
         "value" + wholeNumber + "-2147483648 to 2147483647"},
        {edited("\"records\":1,", "\"records\":0,"),
         "records" + wholeNumber + "1 to 9223372036854775807"},
        {edited("\"good\":1", "\"good\":true"), "good" + wholeNumber + int64Range},
        {edited("\"path\": \"a.txt\"", "\"path\": 7"), "path: not a string"},
        {edited("\"identity\": {", "\"identity\": 5, \"x\": {"), "identity: not an object or null"},
        {edited("\"too_many_values\": null", "\"too_many_values\": []"),
         "too_many_values: an array where none belongs"},
        {edited("\"values\": [", "\"values\": 0, \"x\": ["), "values: not an array"},
        {edited("\"good\":1,", "\"good\":3,"), "values: more Good and Bad than records"},
        {edited("\"good\":1,\"bad\":0", "\"good\":1,\"bad\":9223372036854775807"),
         "values: more Good and Bad than records"},
        {edited("\"records\":1,", "\"records\":9223372036854775807,"),
         "values: their records do not add up to the file's"},
        {edited("\"value\":10", "\"value\":-4"), "values: not in ascending order"},
        {edited("\"first_record\":3", "\"first_record\":4"),
         "values: first_record beyond the file's records"},
        {edited("\"records\":1,", "\"records\":2,"),
         "values: their records do not add up to the file's"},
        {edited("\"record\":2", "\"record\":3"),
         "too_many_values: record beyond the file's records"},
        {edited("\"path_bytes\": \"62ff", "\"path_bytes\": \"62f"),
         "path_bytes: an odd number of hexadecimal digits"},
        {edited("\"path_bytes\": \"62ff", "\"path_bytes\": \"62FF"),
         "path_bytes: not a lowercase hexadecimal digit"},
    };
    for (const auto& refused : cases) {
        std::string reason;
        // The set must stay empty even where the fault is in the second file, as with the edits of
        // "path_bytes": the sound first file is not kept from a refused document.
        EXPECT_EQ(read(refused.text, &reason), std::vector<FileTally>{}) << refused.text;
        EXPECT_EQ(reason, "not a comparison tally: " + refused.reason) << refused.text;
    }
    // A document cut short, or with more after its end, fails as JSON, where the parser stopped.
    const std::string half = document.substr(0, document.size() / 2);
    const std::string at = "not a comparison tally: not valid JSON at byte offset ";
    const std::string more =
        std::to_string(document.size()) + ": more after the end of the document";
    // A literal cut after "nu" is reported at the end of the text, as more might have followed. A
    // literal that is wrong in itself, such as nul before a brace, is reported where it starts, at
    // offset 11 counted from 0.
    const std::size_t null = document.find("null");
    const struct {
        std::string text;
        std::string reason;
    } broken[] = {
        {half, at + std::to_string(half.size()) + ": the document ends early"},
        {document.substr(0, null + 2), at + std::to_string(null + 2) + ": the document ends early"},
        {document + "{}", at + more},
        {"{\"format\" 1}", at + "10: expected ':' after a key"},
        {"{\"format\": nul}", at + "11: not a JSON value"},
        {"{\"format\": \"a\\u00e9\\x\"}", at + "19: an escape that JSON does not have"},
    };
    for (const auto& refused : broken) {
        std::string reason;
        // The reason stays empty if the document is read after all, so the comparison below then
        // fails.
        read(refused.text, &reason);
        EXPECT_EQ(reason, refused.reason);
    }
}

// A minimal tally with `value` under a key the format does not name: read when it is JSON, refused
// as JSON when it is not.
std::string withUnknownValue(const std::string& value) {
    // With no files in the document and the value last, only the value's own syntax can make the
    // reading fail. An empty value leaves the key with nothing before the closing brace.
    return R"({"format": "comparison-tally", "version": 1, "files": [], "x": )" + value + "}";
}

// Tells whether the document was read, and fails the test if it was refused for anything but its
// JSON. The search with rfind from position 0 matches only at the start of the text.
bool readsAsJson(const std::string& value) {
    TallySet tallies;
    const std::optional<InputFailure> failure =
        readTallyDocument("t.json", withUnknownValue(value), tallies);
    EXPECT_TRUE(!failure || failure->what.rfind("not a comparison tally: not valid JSON at byte "
                                                "offset ",
                                                0) == 0)
        << failure->what;
    return !failure;
}

// Strict JSON, as nlohmann-json reads it: the numbers, strings and literals of RFC 8259 only,
// strings in UTF-8 with their escapes, no number beyond a double.
TEST(TallyDocument, TakesStrictJsonOnly) {
    // Many texts come in pairs around a limit: 1e400 overflows a double but 1e-400 merely rounds
    // to zero, and an escaped surrogate pair is a character while either half alone is not. In raw
    // bytes, ed 9f bf is the last character before the surrogates and f4 8f bf bf is U+10FFFF, the
    // last of all; c0 80 is an overlong zero.
    const char* const texts[] = {
        "1e400",
        "-1e400",
        "1.8e308",
        "1e-400",
        "123456789012345678901234567890",
        "-9223372036854775809",
        "1.5",
        "-0",
        "NaN",
        "Infinity",
        "-Infinity",
        "nan",
        "inf",
        "[1,]",
        "{\"a\": 1,}",
        "/* c */ 1",
        "1 // c",
        "01",
        "1.",
        ".5",
        "+1",
        "-",
        "1e",
        "0x10",
        "tru",
        "True",
        "'a'",
        "[1 2]",
        "{\"a\" 1}",
        "{1: 2}",
        "\"\\u0000\"",
        "\"\\ud800\\udc00\"",
        "\"\\uD83D\\uDE00\"",
        "\"\\ud800\"",
        "\"\\udc00\"",
        "\"\\udfff\"",
        "\"\\ud800\\u0041\"",
        "\"\\udc00\\ud800\"",
        "\"\\ud800\\ud800\"",
        "\"\\u12\"",
        "\"\\x41\"",
        "\"\\'\"",
        "\"\\/\\b\\f\\n\\r\\t\\\"\\\\\"",
        "\"a\tb\"",
        "\"a\x7f\"",
        "\"\xff\"",
        "\"\xc0\x80\"",
        "\"\xed\xa0\x80\"",
        "\"\xed\x9f\xbf\"",
        "\"\xf4\x90\x80\x80\"",
        "\"\xf4\x8f\xbf\xbf\"",
        "\"\xe2\x82\"",
        "\"\x80\"",
        "\"\xf0\x9f\x98\x80\"",
        "\"\xef\xbf\xbf\"",
        "{\"\\udc00\": 1}",
        "{\"\\u0000\": 1}",
        "{\"\xff\": 1}",
        "[\"\\udc00\", 1]",
        "\xc3\xa9",
        "\"a",
        "",
    };
    for (const std::string text : texts) {
        // No expected answers are listed: the library judges the same document, and the two
        // readers have to agree.
        EXPECT_EQ(readsAsJson(text), nlohmann::json::accept(withUnknownValue(text))) << text;
    }
    // Numbers of many digits, and exponents beyond any int.
    for (const std::string& number :
         {std::string(400, '9'), "-" + std::string(400, '9'), std::string(1000000, '7'),
          "0." + std::string(100000, '0') + "1", std::string(300, '1') + "e-300",
          std::string("1e99999999999999999999"), std::string("1e-99999999999999999999"),
          std::string("0e99999999999999999999")}) {
        // Size alone does not decide: 300 ones with the exponent -300 make about 0.11, and a zero
        // stays zero under a huge exponent, while 400 nines exceed a double. A failure shows only
        // the first 40 characters, as one number has a million.
        EXPECT_EQ(readsAsJson(number), nlohmann::json::accept(withUnknownValue(number)))
            << number.substr(0, 40);
    }
    // Every byte after every lead byte, in a string.
    for (int lead = 0x80; lead < 0x100; ++lead) {
        for (int next = 0x20; next < 0x100; ++next) {
            // The two 0x80 bytes at the end can complete a four-byte character: f0 9f 80 80 is
            // one, while f0 8f 80 80 is overlong and refused.
            const std::string text = std::string("\"") + static_cast<char>(lead) +
                                     static_cast<char>(next) + "\x80\x80\"";
            // A quote would end the string early and a backslash would start an escape, so neither
            // would test the bytes as UTF-8.
            if (next != '"' && next != '\\') {
                EXPECT_EQ(readsAsJson(text), nlohmann::json::accept(withUnknownValue(text)))
                    << lead << " " << next;
            }
        }
    }
    // A byte order mark is passed over, a zero byte after the document ends it.
    EXPECT_EQ(read("\xEF\xBB\xBF" + tallyDocument(sampleTallies())), sampleTallies());
    // The braces after the zero bytes are not reported as more after the end, unlike the same
    // braces put directly after the document.
    EXPECT_EQ(read(tallyDocument(sampleTallies()) + std::string(3, '\0') + "{}"), sampleTallies());
    // Nesting millions deep takes no stack.
    const std::size_t depth = 2000000;
    EXPECT_TRUE(readsAsJson(std::string(depth, '[') + std::string(depth, ']')));
    // Unclosed brackets fail only at the end of the text, at full depth; the braces below fail at
    // the second one, where a key belongs.
    EXPECT_FALSE(readsAsJson(std::string(depth, '[')));
    EXPECT_FALSE(readsAsJson(std::string(depth, '{')));
}

TEST(TallyDocument, ATallyOfAFileTwiceIsKeptOnceOrRefused) {
    const std::vector<FileTally> tallies = sampleTallies();
    TallySet set;
    EXPECT_FALSE(readTallyDocument("a.json", tallyDocument(tallies), set));
    // The same two tallies in the other order add nothing, and the set keeps the order in which it
    // first met them.
    EXPECT_FALSE(readTallyDocument("b.json", tallyDocument({tallies[1], tallies[0]}), set));
    EXPECT_EQ(set.files(), tallies);
    std::vector<FileTally> changed = {tallies[0]};
    // The changed tally is valid in itself, 0 Good and 0 Bad of 2 records, so only the comparison
    // with the one already in the set can refuse it.
    changed[0].fields[4].values[0].good = 0;
    const std::optional<InputFailure> conflict =
        readTallyDocument("c.json", tallyDocument(changed), set);
    ASSERT_TRUE(conflict);
    // A conflict is reported under the path of the tallied file, not of the document c.json that
    // brought it.
    EXPECT_EQ(conflict->path, "a.txt");
    EXPECT_EQ(conflict->what, "two different tallies of this file");
}

}  // namespace
