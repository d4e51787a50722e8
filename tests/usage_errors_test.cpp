// The wording of usage errors comes from the app's own definitions, so that an option or a
// subcommand added later is described as the others are, without words of its own.
#include "usage_errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_line_mistakes.h"

namespace {

// What describeMistake() says of `words` for an app that has, besides a subcommand like rank,
// one that the command does not have yet.
std::string mistakeIn(const std::vector<std::string>& words) {
    CLI::App app("tool", "tool");
    app.fallthrough();
    std::vector<std::string> folders;
    std::string jobs;
    app.add_option("-C", folders)->allow_extra_args(false);
    app.add_option("--jobs", jobs)->allow_extra_args(false);
    std::string field;
    bool detail = false;
    std::vector<std::string> files;
    CLI::App* rank = app.add_subcommand("rank");
    rank->add_option("--field", field)->allow_extra_args(false);
    rank->add_flag("--detail", detail);
    rank->add_option("FILE", files);
    std::string from;
    std::string output;
    std::string folder;
    CLI::App* tally = app.add_subcommand("tally");
    tally->add_option("--from", from)->allow_extra_args(false);
    tally->add_option("-o", output)->allow_extra_args(false);
    tally->add_option("DIR", folder)->allow_extra_args(false);
    std::vector<const char*> argv = {"tool"};
    for (const std::string& word : words) {
        argv.push_back(word.c_str());
    }
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::ParseError& error) {
        return describeMistake(app, words, error);
    }
    return "accepted";
}

TEST(UsageWording, AnOptionAddedLaterIsDescribedAsTheOthers) {
    const struct {
        std::vector<std::string> words;
        const char* what;
    } cases[] = {
        {{"taly"}, "unknown subcommand 'taly'; did you mean 'tally'?"},
        {{"count"}, "unknown subcommand 'count' (rank or tally)"},
        {{"tally", "--form", "x"}, "unknown option --form; did you mean --from?"},
        {{"tally", "--from"}, "--from needs a value"},
        {{"tally", "-o"}, "-o needs a value"},
        {{"tally", "--from", "a", "--from=b"}, "--from given twice"},
        {{"tally", "--detail"}, "tally does not take --detail"},
        {{"rank", "--from", "a"}, "rank does not take --from"},
        {{"--from", "a", "tally"}, "--from goes after tally"},
        {{"tally", "a", "b"}, "unexpected argument 'b': tally takes one DIR"},
        {{"rank", "--detail=yes please"}, "--detail takes no value"},
        {{"-C", "a", "tally", "--jobs", "2", "-C", "b", "--jobs", "3"}, "--jobs given twice"},
        {{"tally", "--from", "a", "-o", "b", "."}, "accepted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        EXPECT_EQ(mistakeIn(c.words), c.what);
    }
}

// "--name=" of an option that takes a value is the empty value, given to CLI11 as two words;
// every other word stays as it is.
TEST(UsageWording, EmptyValueAfterEqualsIsAWordOfItsOwn) {
    CLI::App app("tool", "tool");
    app.fallthrough();
    std::string jobs;
    bool detail = false;
    std::vector<std::string> files;
    app.add_option("-C", files)->allow_extra_args(false);
    app.add_option("--jobs", jobs)->allow_extra_args(false);
    CLI::App* rank = app.add_subcommand("rank");
    rank->add_option("--from", jobs)->allow_extra_args(false);
    rank->add_flag("--detail", detail);
    rank->add_option("FILE", files);
    const struct {
        std::vector<std::string> words;
        std::vector<std::string> given;
    } cases[] = {
        {{"--jobs=", "rank"}, {"--jobs", "", "rank"}},
        {{"rank", "--from=", "a"}, {"rank", "--from", "", "a"}},  // of a subcommand
        {{"rank", "--from=a", "--jobs="}, {"rank", "--from=a", "--jobs", ""}},
        {{"rank", "--detail="}, {"rank", "--detail="}},                  // a flag's mistake
        {{"rank", "--from", "--jobs="}, {"rank", "--from", "--jobs="}},  // --from's value
        {{"-C", "--jobs=", "rank"}, {"-C", "--jobs=", "rank"}},
        {{"-C=", "rank"}, {"-C=", "rank"}},  // a short option's value is "="
        {{"rank", "--", "--from="}, {"rank", "--", "--from="}},
        {{"--bogus=", "rank"}, {"--bogus=", "rank"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        std::vector<const char*> argv = {"tool"};
        for (const std::string& word : c.words) {
            argv.push_back(word.c_str());
        }
        EXPECT_EQ(commandWords(app, static_cast<int>(argv.size()), argv.data()), c.given);
    }
}

TEST(UsageWording, NearestName) {
    const std::vector<std::string> names = {"rank", "outcome", "report"};
    EXPECT_EQ(nearestName("rnak", names), "rank");      // neighbours swapped
    EXPECT_EQ(nearestName("reprot", names), "report");  // again
    EXPECT_EQ(nearestName("outcomes", names), "outcome");
    EXPECT_EQ(nearestName("RANK", names), "rank");  // case alone
    EXPECT_EQ(nearestName("rak", names), "rank");
    EXPECT_EQ(nearestName("summarise", names), "");
    EXPECT_EQ(nearestName("r", names), "");  // a letter is no clue
    EXPECT_EQ(nearestName("--x", {"-C", "--jobs"}), "");
    EXPECT_EQ(nearestName("-c", {"-C", "--jobs"}), "-C");
    EXPECT_EQ(listOfChoices({"a"}), "a");
    EXPECT_EQ(listOfChoices({"a", "b", "c"}), "a, b or c");
}

}  // namespace
