// comparison_summary's text output against the eight fixed programs, byte for byte: on the
// examples, on generated families of every layout, and on broken input, where standard output,
// standard error (but for the program's name) and the exit status must all agree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "built_programs.h"
#include "programs_under_test.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Compares two sets of command-line programs by running both in the same directory and comparing
// the output, errors and exit status they leave. The `programs` table drives it: each entry is
// translated into the comparison_summary commands that should give the same report, and the fixed
// program's output serves as the expected text. Directories come from the checked-in examples or
// from files generated with set seeds, one of which may then be broken on purpose. The last tests
// cover what the fixed programs cannot be asked directly, such as several files, standard input,
// -C and --root, by editing the fixed output into the expected form.
const char* const layouts[] = {"documented", "varied", "exotic"};
const char* const families[] = {"EM", "HMeans", "KMeans"};
const char* const sizes[] = {"2", "5", "25", "50"};

// "EM" from "EM2/my_test_comp_loss.txt".
std::string familyOf(const Program& program) {
    const std::string& first = program.paths.front();
    return first.substr(0, first.find('2'));
}

// The arguments that ask comparison_summary for a fixed program's report: by family, and by the
// four paths with the level count spelt out.
std::vector<std::string> equivalentArguments(const Program& program) {
    if (!program.ranksLevels()) {
        const std::string& path = program.paths.front();
        // The bare subcommand is used for the loss file, so its default input is tested as well; a
        // different path has to be named.
        return {path == "my_test_comp_loss.txt" ? "outcome" : "outcome " + path};
    }
    std::string byPaths =
        "rank --levels " + std::to_string(program.levels) + " --field " + program.variable;
    for (const std::string& path : program.paths) {
        byPaths += " " + path;
    }
    // The third form puts --quiet before the subcommand and swaps --field and --family, so option
    // order is covered too. Callers recognise it by its leading "--quiet" and drop the notices
    // from the expected text.
    return {"rank --family " + familyOf(program) + " --field " + program.variable, byPaths,
            "--quiet rank --field " + program.variable + " --family " + familyOf(program)};
}

// The fixed program's standard error as comparison_summary words it.
std::string renamed(const std::string& err, const std::string& program) {
    std::string text = err;
    const std::string from = program + ":";
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), "comparison_summary:");
        at += from.size();
    }
    return text;
}

// Without the notices: what --quiet leaves of a text report.
std::string withoutNotices(const std::string& out) {
    std::string text;
    std::size_t at = 0;
    while (at < out.size()) {
        const std::size_t end = out.find('\n', at);
        // The newline stays part of the line, so kept lines join up again unchanged. A last line
        // without a newline is taken to the end of the text.
        const std::string line = out.substr(at, end == std::string::npos ? end : end - at + 1);
        // rfind with position 0 can match only at the start, which makes it a prefix test; the
        // path after the colon may be anything. The waiting notice must match as a whole line,
        // newline included.
        if (line.rfind("Opening file:", 0) != 0 && line != "Please wait...\n") {
            text += line;
        }
        // Without a newline, `end` is npos and `end + 1` would wrap to 0, starting the text again
        // for ever; jumping to the size ends the loop.
        at = end == std::string::npos ? out.size() : end + 1;
    }
    return text;
}

// Every program and every equivalent command in `directory` give the same bytes.
void expectSameAsPrograms(const std::string& directory) {
    for (const Program& program : programs) {
        // One run of the fixed program serves as the reference for all its equivalent commands. A
        // failing run is compared like a successful one, which is what the broken-input tests
        // depend on.
        const ProgramRun fixed = runProgram(program.binary(), directory);
        for (const std::string& arguments : equivalentArguments(program)) {
            SCOPED_TRACE(program.name + " / comparison_summary " + arguments);
            const ProgramRun general = runProgram(summaryCommand, directory, arguments);
            const bool quiet = arguments.rfind("--quiet", 0) == 0;
            EXPECT_EQ(general.out, quiet ? withoutNotices(fixed.out) : fixed.out);
            // Standard error is not filtered for --quiet: the option is expected to leave the
            // error messages as they are.
            EXPECT_EQ(general.err, renamed(fixed.err, program.name));
            EXPECT_EQ(general.status, fixed.status);
        }
    }
}

// The three families and the two outcome-test files, generated in `layout`.
void generateAll(const ScratchDirectory& dir, const std::string& layout, int records) {
    int seed = 100;
    std::vector<std::string> paths = {"my_test_comp_loss.txt", "my_test_comp_max_loss.txt"};
    for (const char* family : families) {
        for (const char* size : sizes) {
            paths.push_back(std::string(family) + size + "/my_test_comp_loss.txt");
        }
    }
    for (const std::string& path : paths) {
        fs::create_directories((fs::path(dir.path()) / path).parent_path());
        // Gives neighbouring files different lengths: with 400 records, seed 100 makes 402, seed
        // 104 makes 406 and seed 105 makes 400. Seeds restart at 100 on each call, so the
        // generator gets the same numbers every time.
        const int count = records + seed % 7;
        const ProgramRun made =
            runProgram(makeComparisonFile, dir.path(),
                       "--records " + std::to_string(count) + " --seed " + std::to_string(seed) +
                           " --layout " + layout + " " + quoted(path));
        ++seed;
        // A fatal assertion leaves only this helper, so the calling test still goes on with the
        // files made so far.
        ASSERT_EQ(made.status, 0) << made.err;
    }
}

bool startsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

// The heading and one line per level, or the heading, the records read and skipped, one line per
// scale value (each with the report's trial count) and a blank line.
void expectDetailLines(const Program& program, const std::string& detail) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < detail.size();) {
        const std::size_t end = detail.find('\n', at);
        // Each line of the detail must end in a newline; an unterminated tail fails here instead
        // of being counted as a line.
        ASSERT_NE(end, std::string::npos) << detail;
        lines.push_back(detail.substr(at, end - at));
        at = end + 1;
    }
    if (program.ranksLevels()) {
        // The two extra lines are the blank one that separates the report from the detail, and the
        // heading. The size is checked first because the indexing below depends on it.
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(program.levels) + 2) << detail;
        EXPECT_EQ(lines[0], "");
        EXPECT_EQ(lines[1], "Per level, each from its own records (delta = 0.01):");
        for (int p = 0; p < program.levels; ++p) {
            EXPECT_TRUE(startsWith(lines[p + 2], "Pos " + std::to_string(p + 1) + ": [")) << detail;
        }
        return;
    }
    // Eight is the heading, the record counts, five scale values and the closing blank line. Scale
    // value s is therefore at s + 2: "2" in lines[2], "32" in lines[6], the blank in lines[7].
    ASSERT_EQ(lines.size(), 8u) << detail;
    EXPECT_TRUE(startsWith(lines[0], "Detail of " + program.paths.front() + " (H0: ")) << detail;
    EXPECT_NE(
        lines[1].find(" records read, 0 skipped: their scale value is none of 2, 4, 8, 16, 32"),
        std::string::npos)
        << detail;
    const char* const scales[] = {"2", "4", "8", "16", "32"};
    for (int s = 0; s < 5; ++s) {
        EXPECT_TRUE(startsWith(lines[s + 2], std::string(scales[s]) + ": exact probability "));
        EXPECT_NE(lines[s + 2].find(" of 514 trials; standard error "), std::string::npos);
    }
    EXPECT_EQ(lines[7], "");
}

// --detail adds its figures after the report: what comes before them is the fixed program's
// report, byte for byte, and what follows is one line per level or per scale value.
void expectDetailAfterReport(const std::string& directory) {
    for (const Program& program : programs) {
        const ProgramRun fixed = runProgram(program.binary(), directory);
        // A failed run leaves no complete report for the detail to follow, so that program is
        // passed over.
        if (fixed.status != 0) {
            continue;
        }
        for (const std::string& arguments : equivalentArguments(program)) {
            SCOPED_TRACE(program.name + " / comparison_summary " + arguments + " --detail");
            const ProgramRun general =
                runProgram(summaryCommand, directory, arguments + " --detail");
            const bool quiet = arguments.rfind("--quiet", 0) == 0;
            const std::string report = quiet ? withoutNotices(fixed.out) : fixed.out;
            // Must be fatal: if the output were shorter than the report, the substr from
            // report.size() on the next line would throw.
            ASSERT_EQ(general.out.substr(0, report.size()), report);
            expectDetailLines(program, general.out.substr(report.size()));
            EXPECT_EQ(general.err, fixed.err);
            EXPECT_EQ(general.status, 0);
        }
    }
}

TEST(ComparisonSummaryText, DetailFollowsTheReport) {
    expectDetailAfterReport(EXAMPLES_DIR);
    ScratchDirectory dir;
    generateAll(dir, "exotic", 200);
    expectDetailAfterReport(dir.path());
}

TEST(ComparisonSummaryText, SameAsProgramsOnExamples) {
    expectSameAsPrograms(EXAMPLES_DIR);
}

class GeneratedLayout : public ::testing::TestWithParam<const char*> {};

TEST_P(GeneratedLayout, SameAsPrograms) {
    ScratchDirectory dir;
    generateAll(dir, GetParam(), 400);
    expectSameAsPrograms(dir.path());
}

INSTANTIATE_TEST_SUITE_P(AllLayouts, GeneratedLayout, ::testing::ValuesIn(layouts));

// One broken file among valid ones: the programs that read it fail, the others report.
struct Breakage {
    // Also becomes the last part of the test's name, so it must be unique and made of characters
    // GoogleTest accepts there.
    const char* name;
    const char* path;
    const char* content;  // nullptr: the path is a directory; "" with missing: removed
    // Tells a removed file from an empty one, since both have "" as content.
    bool missing;
};

// Every path is one that generateAll writes, so the breakage replaces a valid file. Most entries
// change one thing in an otherwise accepted record: UnexpectedScale has 3 in the fifth field of
// its second record, where the first has 8. IntegerOutOfRange uses 4294967297, which is 2^32 + 1
// and would pass for the valid value 1 if it were cut to 32 bits.
const Breakage breakages[] = {
    {"Missing", "HMeans5/my_test_comp_loss.txt", "", true},
    {"Directory", "KMeans2/my_test_comp_loss.txt", nullptr, false},
    {"UnexpectedScale", "EM50/my_test_comp_loss.txt",
     "1 2 3 1 8 6 1 => 2 1 0\n1 2 3 1 3 6 1 => 2 1 0\n", false},
    {"LevelOutOfRange", "EM2/my_test_comp_loss.txt", "1 2 7 1 8 6 1 => 2 1 0\n", false},
    {"BalanceOutOfRange", "HMeans25/my_test_comp_loss.txt", "1 2 3 -1 8 6 1 => 2 1 0\n", false},
    {"InitialisationOutOfRange", "EM25/my_test_comp_loss.txt", "1 2 3 1 8 6 2 => 2 1 0\n", false},
    {"CutOff", "my_test_comp_loss.txt", "1 2 3 1 8 6 1 => 2 1 0\n1 2 3 1 8 6 1 => 2", false},
    {"Header", "my_test_comp_max_loss.txt", "# p1 p2 ...\n1 2 3 1 8 6 1 => 2 1 0\n", false},
    {"BrokenArrow", "KMeans50/my_test_comp_loss.txt", "1 2 3 1 8 6 1 -> 2 1 0\n", false},
    {"IntegerOutOfRange", "EM5/my_test_comp_loss.txt", "1 2 3 1 8 6 4294967297 => 2 1 0\n", false},
    {"TextAfterLastRecord", "HMeans2/my_test_comp_loss.txt", "1 2 3 1 8 6 1 => 2 1 0\nend\n",
     false},
    {"Empty", "EM2/my_test_comp_loss.txt", "", false},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Breakage; failures then show the name and path instead of raw bytes.
void PrintTo(const Breakage& breakage, std::ostream* out) {
    *out << breakage.name << " " << breakage.path;
}

class BrokenInput : public ::testing::TestWithParam<Breakage> {};

TEST_P(BrokenInput, SameAsPrograms) {
    const Breakage& breakage = GetParam();
    ScratchDirectory dir;
    generateAll(dir, "varied", 60);
    const fs::path target = fs::path(dir.path()) / breakage.path;
    // Removed in every case: a folder cannot take the path while the file is there, and for a
    // missing file this is the whole breakage.
    fs::remove(target);
    if (breakage.content == nullptr) {
        fs::create_directories(target);
    } else if (!breakage.missing) {
        dir.write(breakage.path, breakage.content);
    }
    expectSameAsPrograms(dir.path());
}

// The generator names tests after the entry instead of its index, as in
// OneFileBroken/BrokenInput.SameAsPrograms/Missing.
INSTANTIATE_TEST_SUITE_P(OneFileBroken, BrokenInput, ::testing::ValuesIn(breakages),
                         [](const auto& info) { return std::string(info.param.name); });

// Each file's outcome test is what outcome_test_loss prints for that file alone.
TEST(ComparisonSummaryText, OutcomeOfSeveralFilesStartsAfreshForEach) {
    ScratchDirectory dir;
    generateAll(dir, "documented", 300);
    // Chosen by position, so reordering `programs` breaks this test; the entry must be the one
    // that opens my_test_comp_loss.txt.
    const Program& loss = programs[6];
    std::string expected;
    for (const char* path :
         {"EM2/my_test_comp_loss.txt", "HMeans50/my_test_comp_loss.txt", "my_test_comp_loss.txt"}) {
        // The fixed program opens a bare file name, so it is run inside each file's own folder.
        const std::string folder = (fs::path(dir.path()) / path).parent_path().string();
        const std::string report = runProgram(loss.binary(), folder).out;
        const std::string fixedNotice = "Opening file:my_test_comp_loss.txt\n";
        ASSERT_EQ(report.rfind(fixedNotice, 0), 0u);
        // The fixed notice lacks the folder, so it is replaced by one with the path as given on
        // the command line; the rest of the report is taken over unchanged.
        expected += "Opening file:" + std::string(path) + "\n" + report.substr(fixedNotice.size());
    }
    const ProgramRun general =
        runProgram(summaryCommand, dir.path(),
                   "outcome EM2/my_test_comp_loss.txt HMeans50/my_test_comp_loss.txt "
                   "my_test_comp_loss.txt");
    EXPECT_EQ(general.out, expected);
    EXPECT_EQ(general.status, 0);
}

TEST(ComparisonSummaryText, StandardInputAndWorkingDirectory) {
    const Program& hmeansBalance = programs[1];
    const ProgramRun fixed = runProgram(hmeansBalance.binary(), EXAMPLES_DIR);
    // An empty directory, so the report can come only from the files that -C leads to.
    ScratchDirectory elsewhere;
    EXPECT_EQ(runProgram(summaryCommand, elsewhere.path(),
                         "-C " + quoted(EXAMPLES_DIR) + " rank --family HMeans --field balance")
                  .out,
              fixed.out);
    // -C after the subcommand, and relative to the one before.
    const fs::path examples = EXAMPLES_DIR;
    // relative_path() drops the leading slash: "/a/examples" becomes "a/examples", which leads to
    // the folder only if the second -C starts from the "/" of the first.
    EXPECT_EQ(runProgram(summaryCommand, elsewhere.path(),
                         "rank --field balance --family HMeans -C / -C " +
                             quoted(examples.relative_path().string()))
                  .out,
              fixed.out);

    const Program& loss = programs[6];
    const ProgramRun fromFile = runProgram(loss.binary(), EXAMPLES_DIR);
    const ProgramRun fromInput =
        runShell(elsewhere.path(), "cat " + quoted(examples / "my_test_comp_loss.txt") + " | " +
                                       programCommand(summaryCommand) + " outcome -");
    // Only the first line differs, as the notice names "-" instead of the file; the comparison
    // takes everything after the first newline from the fixed report.
    EXPECT_EQ(fromInput.out, "Opening file:-\n" + fromFile.out.substr(fromFile.out.find('\n') + 1));
}

TEST(ComparisonSummaryText, FamilyUnderRoot) {
    const Program& emGeneration = programs[0];
    const std::string fixed = runProgram(emGeneration.binary(), EXAMPLES_DIR).out;
    std::string expected = fixed;
    for (std::size_t at = expected.find("Opening file:"); at != std::string::npos;
         at = expected.find("Opening file:", at + 1)) {
        // 13 is the length of "Opening file:", so the root goes directly before the path: "Opening
        // file:EM2/..." becomes "Opening file:examples/EM2/...". The search resumes at at + 1 so
        // that the same notice is not found twice.
        expected.insert(at + 13, "examples/");
    }
    // Needs EXAMPLES_DIR to end in "examples" without a trailing slash; with one, parent_path()
    // would give the folder itself.
    const std::string parent = fs::path(EXAMPLES_DIR).parent_path().string();
    EXPECT_EQ(
        runProgram(summaryCommand, parent, "rank --field generation --family EM --root examples")
            .out,
        expected);
    // A root that already ends in a slash must not put a second one into the printed paths.
    EXPECT_EQ(
        runProgram(summaryCommand, parent, "rank --field generation --family EM --root examples/")
            .out,
        expected);
}

}  // namespace
