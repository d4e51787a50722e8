// comparison_summary's own behaviour: usage errors, --help and --version, level counts found from
// the data, fields the fixed programs never rank, and the failure contract in the machine formats.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "built_programs.h"
#include "comparison_record.h"
#include "draw_source.h"
#include "prop.h"
#include "run_outcome_test.h"
#include "test_support.h"
#include "twister_draws.h"

namespace {

// The arguments are a single string in shell syntax, not a list of words. The tables below depend
// on that: '' must arrive as an empty word, and "$(printf ...)" must be expanded before the
// program sees it. The program runs with the scratch directory as its current folder, so relative
// names such as f.txt or EM2 mean files written there.
ProgramRun summary(const ScratchDirectory& dir, const std::string& arguments) {
    return runProgram(summaryCommand, dir.path(), arguments);
}

// A record with the given param1 and generation; Good if `good`.
std::string record(int param1, int generation, bool good, int scale = 8) {
    // The fields come in the order param1, param2, generation, balance, scale, param6,
    // initialisation, then "=>" and three losses. Good puts 2.5 ahead of 1.5 and 0.5; otherwise
    // the first loss is 0.5, below the second. So record(3, 1, false) has param1 3, generation 1,
    // scale 8 and losses 0.5, 1.5, 0.5. The text ends in one newline, so records can be joined
    // with + to make a file. The default scale 8 is one of the values that outcome counts.
    return std::to_string(param1) + "\t 2\t " + std::to_string(generation) + "\t 1\t " +
           std::to_string(scale) + "\t 6\t 0\t =>\t  " + (good ? "2.5" : "0.5") + "  1.5\t 0.5\n";
}

// One row of the table: a command line and the message it must be refused with. Both members point
// at string literals, so a row can be copied freely.
struct UsageCase {
    const char* arguments;
    const char* what;  // the words between "comparison_summary: " and "; see ..."
};

// Rows rely on the three files that the test body writes: EM2/my_test_comp_loss.txt, chart.svg and
// c-2.svg. "EM2/my_test_comp_loss.txt: Not a directory", for instance, needs that file to exist.
// With --plot c.svg and two inputs the second chart is c-2.svg, so a c-2.svg among the inputs is
// refused although it was not the name given. Number limits are tried just outside the range: 0
// and 65537 for levels from 1 to 65536, 4097 for jobs up to 4096. A row's position becomes its
// test's name, so a row inserted in the middle renames those after it.
const UsageCase usageCases[] = {
    {"", "no subcommand (rank, outcome, compare, report, tally or cache)"},
    {"summarise",
     "unknown subcommand 'summarise' (rank, outcome, compare, report, tally or cache)"},
    {"cache", "cache needs an ACTION (stats or prune) and the cache FILE"},
    {"cache sweep c.db", "cache: unknown action 'sweep' (stats or prune)"},
    {"cache stats", "cache stats needs the cache FILE (or COMPARISON_SUMMARY_CACHE)"},
    {"cache prune a.db b.db", "cache prune takes one cache file"},
    {"--format json cache stats c.db", "cache prints its counts as text; --format does not apply"},
    // A common option that the subcommand would put aside unsaid.
    {"--from t.json cache stats c.db", "cache does not take --from"},
    {"cache stats c.db --verify", "cache does not take --verify"},
    {"--cache-rebuild cache prune c.db", "cache does not take --cache-rebuild"},
    {"--keep-going cache stats c.db", "cache does not take --keep-going"},
    {"--cache '' outcome", "--cache: the path is empty"},
    {"tally f.txt -o ''", "-o: the path is empty"},
    {"--cache-rebuild outcome",
     "--cache-rebuild starts a cache anew; there is none (--cache FILE or "
     "COMPARISON_SUMMARY_CACHE)"},
    {"rnak --field generation", "unknown subcommand 'rnak'; did you mean 'rank'?"},
    {"Outcome", "unknown subcommand 'Outcome'; did you mean 'outcome'?"},
    {"--bogus outcome", "unknown option --bogus"},
    {"outcome --bogus", "unknown option --bogus"},
    {"outcome --x", "unknown option --x"},
    {"outcome --detial", "unknown option --detial; did you mean --detail?"},
    {"rank --feild generation --family EM", "unknown option --feild; did you mean --field?"},
    {"-c EM2 outcome", "unknown option -c; did you mean -C?"},
    {"outcome --jbos 2", "unknown option --jbos; did you mean --jobs?"},
    {"rank --field generation --family EM --levels", "--levels needs a value"},
    {"rank --field generation --field balance --family EM", "--field given twice"},
    {"rank --field=generation --family EM --family=KM", "--family given twice"},
    {"--jobs 2 outcome --jobs 3", "--jobs given twice"},
    {"outcome --quiet=maybe", "--quiet takes no value"},
    {"--detail outcome", "--detail goes after rank or outcome"},
    {"--field generation rank --family EM", "--field goes after rank or compare"},
    {"--trials 5 outcome", "--trials goes after outcome"},
    {"report --detail", "report does not take --detail"},
    {"report . EM2", "unexpected argument 'EM2': report takes one DIR"},
    {"report . outcome", "unexpected argument 'outcome': report takes one DIR"},
    {"report no-such-folder", "report no-such-folder: No such file or directory"},
    {"report EM2/my_test_comp_loss.txt", "report EM2/my_test_comp_loss.txt: Not a directory"},
    {"rank --field generation --family EM --root no-such-folder",
     "--root no-such-folder: No such file or directory"},
    {"-C EM2 rank --field generation --family EM --root ../EM2/my_test_comp_loss.txt",
     "--root ../EM2/my_test_comp_loss.txt: Not a directory"},
    {"comprae", "unknown subcommand 'comprae'; did you mean 'compare'?"},
    {"compare --field generation --family EM no-such-folder EM2",
     "compare no-such-folder: No such file or directory"},
    {"report --against no-such-folder", "--against no-such-folder: No such file or directory"},
    {"rank --family EM", "rank needs --field NAME"},
    {"rank --field loss --family EM",
     "--field: unknown field 'loss' (param1, param2, generation, balance, scale, param6 or "
     "initialisation)"},
    {"rank --field param1 --family EM", "--levels is needed for the field param1"},
    {"rank --field generation --levels 0 --family EM",
     "--levels: expected a level count from 1 to 65536, auto or seen, found '0'"},
    {"rank --field generation --levels -3 --family EM",
     "--levels: expected a level count from 1 to 65536, auto or seen, found '-3'"},
    {"rank --field generation --levels 65537 --family EM",
     "--levels: expected a level count from 1 to 65536, auto or seen, found '65537'"},
    {"rank --field generation --levels two --family EM",
     "--levels: expected a level count from 1 to 65536, auto or seen, found 'two'"},
    {"rank --field generation", "rank needs --family NAME or files to read"},
    {"rank --field generation --family EM a.txt", "rank reads either --family or files, not both"},
    {"rank --field generation --root . a.txt", "--root needs --family"},
    {"rank --field generation --family ''", "--family: the name is empty"},
    // Standard input is at its end once read: a second "-" would count nothing.
    {"rank --field generation - a.txt -", "rank reads standard input ('-') once at most"},
    {"outcome - -", "outcome reads standard input ('-') once at most"},
    {"tally --from - -", "tally reads standard input ('-') once at most"},
    {"outcome --field generation", "outcome does not take --field"},
    {"--format xml outcome", "--format: unknown format 'xml' (text, csv, json or markdown)"},
    {"--format JSON outcome", "--format: unknown format 'JSON'; did you mean 'json'?"},
    {"rank --field balanse --family EM",
     "--field: unknown field 'balanse'; did you mean 'balance'?"},
    {"outcome --format", "--format needs a value"},
    {"-C no-such-folder outcome", "-C no-such-folder: No such file or directory"},
    {"outcome --trials 0",
     "--trials: expected a number of configurations from 1 to 2147483647, found '0'"},
    {"outcome --trials -1",
     "--trials: expected a number of configurations from 1 to 2147483647, found '-1'"},
    {"outcome --trials x",
     "--trials: expected a number of configurations from 1 to 2147483647, found 'x'"},
    {"outcome --trials 2147483648",
     "--trials: expected a number of configurations from 1 to 2147483647, found '2147483648'"},
    {"outcome --trials", "--trials needs a value"},
    {"rank --field generation --family EM --trials 5", "rank does not take --trials"},
    {"outcome --detail --format csv",
     "--detail is for the text format: csv, json and markdown always carry the figures"},
    {"--format json rank --field generation --family EM --detail",
     "--detail is for the text format: csv, json and markdown always carry the figures"},
    {"outcome --plot", "--plot needs a value"},
    {"rank --field generation --family EM --plot", "--plot needs a value"},
    {"outcome --plot EM2/my_test_comp_loss.txt EM2/my_test_comp_loss.txt",
     "--plot EM2/my_test_comp_loss.txt: the chart's file name must end in .svg"},
    {"outcome --plot - EM2/my_test_comp_loss.txt",
     "--plot -: the report goes to standard output; the chart needs a FILE.svg"},
    {"rank --field generation --family EM --plot ''",
     "--plot : the chart's file name must end in .svg"},
    {"rank --field generation --plot chart.svg chart.svg",
     "--plot chart.svg would replace the input chart.svg"},
    {"rank --field generation --plot ./EM2/../chart.svg chart.svg",
     "--plot ./EM2/../chart.svg would replace the input chart.svg"},
    {"outcome --plot c.svg EM2/my_test_comp_loss.txt c-2.svg",
     "--plot c-2.svg would replace the input c-2.svg"},
    {"report --format json", "report writes an HTML page; --format does not apply"},
    {"report -o", "-o needs a value"},
    {"report -o page.txt", "-o page.txt: the page's file name must end in .html or .htm"},
    {"report --plot a.svg", "report does not take --plot"},
    {"--jobs 0 outcome", "--jobs: expected a number of jobs from 1 to 4096, found '0'"},
    {"outcome --jobs -2", "--jobs: expected a number of jobs from 1 to 4096, found '-2'"},
    {"outcome --jobs many", "--jobs: expected a number of jobs from 1 to 4096, found 'many'"},
    {"outcome --jobs 4097", "--jobs: expected a number of jobs from 1 to 4096, found '4097'"},
    {"outcome --jobs 00000004097",
     "--jobs: expected a number of jobs from 1 to 4096, found '00000004097'"},
    {"outcome --jobs 2.0", "--jobs: expected a number of jobs from 1 to 4096, found '2.0'"},
    {"outcome --jobs", "--jobs needs a value"},
    {"--jobs", "--jobs needs a value"},
    {"outcome --generator lcg", "--generator: unknown generator 'lcg' (rand or mt19937)"},
    {"outcome --seed 3", "--seed is for --generator mt19937: rand() is never seeded"},
    {"outcome --generator rand --seed 3",
     "--seed is for --generator mt19937: rand() is never seeded"},
    {"report --seed 3", "--seed is for --generator mt19937: rand() is never seeded"},
    {"outcome --generator mt19937 --seed 4294967296",
     "--seed: expected a seed from 0 to 4294967295, found '4294967296'"},
    {"report --generator mt19937 --seed -1",
     "--seed: expected a seed from 0 to 4294967295, found '-1'"},
    {"outcome --generator mt19937 --seed 1x",
     "--seed: expected a seed from 0 to 4294967295, found '1x'"},
    {"rank --field generation --family EM --generator mt19937", "rank does not take --generator"},
    // "--name=" gives the empty value, as "--name ''" does, and never takes the next word for it.
    {"--cache= outcome", "--cache: the path is empty"},
    {"--jobs= outcome", "--jobs: expected a number of jobs from 1 to 4096, found ''"},
    {"outcome --trials= EM2/my_test_comp_loss.txt",
     "--trials: expected a number of configurations from 1 to 2147483647, found ''"},
    {"outcome --plot= EM2/my_test_comp_loss.txt",
     "--plot : the chart's file name must end in .svg"},
    {"outcome --generator=mt19937 --seed= EM2/my_test_comp_loss.txt",
     "--seed: expected a seed from 0 to 4294967295, found ''"},
    {"rank --field generation --family EM --root= EM2",
     "rank reads either --family or files, not both"},
    {"report --fields ''",
     "--fields: unknown field '' (param1, param2, generation, balance, scale, param6 or "
     "initialisation)"},
    {"report --fields generation,balanse",
     "--fields: unknown field 'balanse'; did you mean 'balance'?"},
    // A word that holds a control character, which a terminal would obey, is shown escaped.
    {"\"$(printf 'x\\033]0;T\\007')\"",
     "unknown subcommand 'x\\033]0;T\\a' (rank, outcome, compare, report, tally or cache)"},
    {"rank --field \"$(printf 'b\\033[2J')\" EM2/my_test_comp_loss.txt",
     "--field: unknown field 'b\\033[2J' (param1, param2, generation, balance, scale, param6 or "
     "initialisation)"},
    {"--jobs \"$(printf '4\\r')\" outcome",
     "--jobs: expected a number of jobs from 1 to 4096, found '4\\r'"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// UsageCase. Without it a failing case would be shown as the raw bytes of two pointers instead of
// the command line.
void PrintTo(const UsageCase& c, std::ostream* out) {
    *out << "comparison_summary " << c.arguments;
}

// The fixture carries the parameter type and no state. Each case makes its own scratch directory
// in the test body, so no row can see what another row left behind.
class UsageErrors : public ::testing::TestWithParam<UsageCase> {};

// The words are held here, not taken from CLI11, so that an upgrade of it cannot change them
// unseen. Nothing is written, and the files named stay as they were.
TEST_P(UsageErrors, OneLineWithHintAndStatusTwo) {
    ScratchDirectory dir;
    // The three files hold the same text, so one comparison at the end serves for each of them.
    // The content is a valid record, which means a refusal comes from the command line and not
    // from unreadable data.
    const std::string input = record(1, 1, true);
    dir.write("EM2/my_test_comp_loss.txt", input);
    dir.write("chart.svg", input);
    dir.write("c-2.svg", input);
    const ProgramRun run = summary(dir, GetParam().arguments);
    EXPECT_EQ(run.out, "");
    // The whole of standard error is compared, so a second line, a missing hint or an extra notice
    // such as "Opening file:" fails the case. Status 2 marks a mistake in the command; failures
    // while reading or writing give 255 in the tests further down.
    EXPECT_EQ(run.err, std::string("comparison_summary: ") + GetParam().what +
                           "; see comparison_summary --help\n");
    EXPECT_EQ(run.status, 2);
    for (const char* name : {"EM2/my_test_comp_loss.txt", "chart.svg", "c-2.svg"}) {
        EXPECT_EQ(readWholeFile(dir.path() + "/" + name), input) << name;
    }
    // The default-constructed iterator is the end, so this counts the entries at the top of the
    // directory: EM2, chart.svg and c-2.svg. The iterator does not descend, so EM2 counts once. A
    // c.db, page.txt or a.svg created before the refusal would make the count 4.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);
}

// GoogleTest allows letters, digits and underscores in a test name, which the command lines do not
// keep to, so the cases are called Case0, Case1 and so on. PrintTo supplies the readable form
// beside the name.
INSTANTIATE_TEST_SUITE_P(Table, UsageErrors, ::testing::ValuesIn(usageCases),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(ComparisonSummaryCommand, HelpAndVersion) {
    ScratchDirectory dir;
    // Help wins over mistakes elsewhere on the line. "rank --help" lacks the field and the input
    // that rank needs, and "outcome --field x" is refused with status 2 when --help is absent.
    for (const char* arguments : {"--help", "-h", "rank --help", "outcome --field x --help"}) {
        SCOPED_TRACE(arguments);
        const ProgramRun run = summary(dir, arguments);
        // rfind with position 0 can match at the very start or not at all, so a result of 0 means
        // that the text is a prefix. The rest of the help may change without touching the test, as
        // long as the "Exit status:" section stays.
        EXPECT_EQ(run.out.rfind("usage: comparison_summary rank --field NAME", 0), 0u);
        EXPECT_NE(run.out.find("Exit status:"), std::string::npos);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
    }
    const ProgramRun version = summary(dir, "--version");
    EXPECT_EQ(version.out.rfind("comparison_summary ", 0), 0u);
    EXPECT_EQ(version.status, 0);
}

// A variable of the environment that the run reads and that holds no value it takes is a mistake
// in the command, said with the variable's name, never a setting silently put aside.
TEST(ComparisonSummaryCommand, PartSizeOfTheEnvironment) {
    ScratchDirectory dir;
    dir.write("f.txt", record(1, 1, true) + record(2, 0, false) + record(3, 1, true));
    // The reference is a run with one job and without the variable set by the test. The accepted
    // values below must give exactly this text with two jobs.
    const std::string plain = summary(dir, "outcome --quiet --jobs 1 f.txt").out;
    // Each value is one that a lenient parser could let through. The strtoul family takes leading
    // blanks and signs, stops quietly at the k of "5k", and reads "0x10" as 16 when the base is
    // left open. The last value has twenty digits and is beyond 18446744073709551615, the largest
    // unsigned 64-bit number.
    for (const char* value : {"abc", "0", "-5", "+5", " 5", "5k", "0x10", "99999999999999999999"}) {
        SCOPED_TRACE(value);
        // The assignment has to stand before the program's name, so this goes through runShell and
        // not summary(). The single quotes keep " 5" and the empty value whole, and exec puts the
        // program in the shell's place, so the status is the program's own.
        const ProgramRun run = runShell(
            dir.path(), std::string("COMPARISON_SUMMARY_PART_BYTES='") + value + "' exec " +
                            programCommand(summaryCommand) + " outcome --quiet --jobs 2 f.txt");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, std::string("comparison_summary: COMPARISON_SUMMARY_PART_BYTES: "
                                       "expected a whole number of bytes from 1, found '") +
                               value + "'; see comparison_summary --help\n");
        EXPECT_EQ(run.status, 2);
    }
    // The empty value counts as no setting. 1 and 20 are both less than one record, which is 40
    // bytes long here, and the report must still match the single-job one. "0020" shows that
    // leading zeros are accepted.
    for (const char* value : {"", "1", "20", "0020"}) {
        SCOPED_TRACE(value);
        const ProgramRun run = runShell(
            dir.path(), std::string("COMPARISON_SUMMARY_PART_BYTES='") + value + "' exec " +
                            programCommand(summaryCommand) + " outcome --quiet --jobs 2 f.txt");
        EXPECT_EQ(run.out, plain);
        EXPECT_EQ(run.status, 0) << run.err;
    }
}

// "--against=" is the empty value, as "--against ''" is (no comparison): the folder after it is
// the one the page is of, not the one it is compared with.
TEST(ComparisonSummaryCommand, EmptyValueAfterEquals) {
    ScratchDirectory dir;
    for (const char* family :
         {"EM2", "EM5", "EM25", "EM50", "B/EM2", "B/EM5", "B/EM25", "B/EM50"}) {
        // Generation is 2 in the second record under B and 0 in the folders at the top, so a page
        // made from one set differs from a page made from the other. With equal data the last
        // check could not tell the two readings of "--against= B" apart.
        dir.write(std::string(family) + "/my_test_comp_loss.txt",
                  record(1, 1, true) + record(2, family[0] == 'B' ? 2 : 0, false));
    }
    const ProgramRun spaced = summary(dir, "report --quiet --against '' B");
    ASSERT_EQ(spaced.status, 0) << spaced.err;
    // If "--against=" took the next word as its value, B would become the folder compared with and
    // the page would be of the current folder. The last line runs exactly that command and shows
    // that it gives a different page. EXPECT_TRUE on the comparison keeps a failure from printing
    // two whole pages.
    EXPECT_TRUE(summary(dir, "report --quiet --against= B").out == spaced.out);
    EXPECT_FALSE(summary(dir, "report --quiet . --against B").out == spaced.out);
}

// One subcommand a run: after it, a word that names another is a file, as any other word is.
TEST(ComparisonSummaryCommand, FileNamedAsASubcommand) {
    ScratchDirectory dir;
    dir.write("f.txt", record(1, 1, true) + record(2, 0, false, 2));
    for (const char* name : {"rank", "outcome", "report", "compare", "tally", "cache"}) {
        SCOPED_TRACE(name);
        // The named file differs from f.txt in outcomes, scales and number of records, so a run
        // that ignored it or read f.txt in its place would give another report.
        dir.write(name, record(1, 1, false) + record(2, 0, true, 32) + record(3, 2, true));
        for (const char* command :
             {"outcome --quiet", "rank --field generation --quiet", "tally"}) {
            // The name is tried directly after the subcommand's options and again after another
            // file, because the parser could take it for a subcommand in either position.
            for (const char* before : {"", "f.txt "}) {
                SCOPED_TRACE(std::string(command) + " " + before);
                const ProgramRun run = summary(dir, std::string(command) + " " + before + name);
                EXPECT_EQ(run.status, 0) << run.err;
                // The same words after "--" can be nothing but files, so that run is the
                // reference. For example, "tally f.txt rank" must print what "tally -- f.txt rank"
                // prints.
                EXPECT_EQ(run.out, summary(dir, std::string(command) + " -- " + before + name).out);
            }
        }
    }
}

// "--" ends the options wherever it comes, also after a file: the words after it are files, a
// name that begins with "-" too.
TEST(ComparisonSummaryCommand, DashesAfterAFile) {
    ScratchDirectory dir;
    dir.write("f.txt", record(1, 1, true) + record(2, 0, false, 2));
    dir.write("-g.txt", record(1, 1, false) + record(2, 0, true, 32) + record(3, 2, true));
    for (const char* family :
         {"a/EM2", "a/EM5", "a/EM25", "a/EM50", "-b/EM2", "-b/EM5", "-b/EM25", "-b/EM50"}) {
        // Records under a are Good and those under -b are not, so a comparison that swapped or
        // dropped one of the two folders would print something else.
        dir.write(std::string(family) + "/my_test_comp_loss.txt", record(1, 1, family[0] == 'a'));
    }
    // "before" and "after" may each hold several words separated by blanks, since they are pasted
    // into a shell command. The first word of each "after" begins with "-" and would be taken for
    // an option if the "--" in front of it did not count.
    const struct {
        const char* command;
        const char* before;
        const char* after;
    } cases[] = {
        {"outcome --quiet", "f.txt", "-g.txt"},
        {"outcome --quiet", "f.txt f.txt", "-g.txt f.txt"},
        {"rank --field generation --quiet", "f.txt", "-g.txt"},
        {"tally", "f.txt", "-g.txt"},
        {"tally --family EM --root a", "f.txt", "-g.txt"},
        {"compare --field generation --quiet --family EM", "a", "-b"},
    };
    for (const auto& c : cases) {
        const std::string words = std::string(c.command) + " -- " + c.before + " " + c.after;
        SCOPED_TRACE(words);
        // The run with "--" ahead of all the files is the reference, and it must succeed itself.
        // Otherwise two runs that failed alike would pass as equal. ASSERT leaves the test at
        // once, so later rows are not tried after such a failure.
        const ProgramRun dashesFirst = summary(dir, words);
        ASSERT_EQ(dashesFirst.status, 0) << dashesFirst.err;
        const ProgramRun run =
            summary(dir, std::string(c.command) + " " + c.before + " -- " + c.after);
        EXPECT_EQ(run.err, dashesFirst.err);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, dashesFirst.out);
    }
}

// A count is its decimal digits, leading zeros and all, as a script's "%08d" writes it.
TEST(ComparisonSummaryCommand, NumbersWithLeadingZeros) {
    ScratchDirectory dir;
    dir.write("f.txt", record(1, 1, true) + record(2, 0, false) + record(3, 4, true, 2));
    // The padded numbers have more digits than the largest value allowed: 00000000514 has eleven
    // while 2147483647 has ten, so a limit on the length of the word would refuse them. Reading a
    // leading zero as octal would turn 514 into 332 trials. The plain side of that row names no
    // --trials, because 514 is the count the report uses by itself.
    const struct {
        const char* padded;
        const char* plain;
    } cases[] = {
        {"outcome --jobs 000000002 f.txt", "outcome --jobs 2 f.txt"},
        {"outcome --trials 00000000514 f.txt", "outcome f.txt"},
        {"outcome --trials 000000000007 f.txt", "outcome --trials 7 f.txt"},
        {"outcome --generator mt19937 --seed 000000000007 f.txt",
         "outcome --generator mt19937 --seed 7 f.txt"},
        {"rank --field generation --levels 00000006 f.txt",
         "rank --field generation --levels 6 f.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.padded);
        const ProgramRun padded = summary(dir, c.padded);
        EXPECT_EQ(padded.err, "");
        EXPECT_EQ(padded.status, 0);
        EXPECT_EQ(padded.out, summary(dir, c.plain).out);
    }
}

TEST(ComparisonSummaryCommand, AutomaticLevelsAndAnyField) {
    ScratchDirectory dir;
    // Param1 takes the values 0, 3, 3 and 1, so a count from the data gives 3 + 1 = 4 levels, and
    // level 2 has no record. Level 0 is Good in one of one, level 3 in one of two and level 1 in
    // none of one.
    dir.write("a.txt", record(0, 0, true) + record(3, 1, false) + record(3, 0, true, 32) +
                           record(1, 4, false, 2));
    // Level 2, without records, shows 1e+06 and so sorts ahead of 100, 50 and 0. The bound agrees
    // with sqrt(ln(2 / 0.01) / (2 * 4)) = 0.8138 for four values and delta 1 %. It depends on the
    // number of values and not on the levels, which is why the six-level report below ends with
    // the same line.
    const std::string report =
        "Statistics of variable [param1] \n"
        "I have used a total of 4 values\n"
        "Order of values:\n"
        "Pos 1: [2 ; 1e+06]\n"
        "Pos 2: [0 ;  100]\n"
        "Pos 3: [3 ;   50]\n"
        "Pos 4: [1 ;    0]\n"
        "Confidence interval bound (delta =    1 %) ::-->> 81.38 %\n";
    EXPECT_EQ(summary(dir, "rank --quiet --field param1 --levels auto a.txt").out, report);
    EXPECT_EQ(summary(dir, "rank --quiet --field param1 --levels 4 a.txt").out, report);
    // More levels than the data has: the empty ones lead.
    EXPECT_EQ(summary(dir, "rank --quiet --field generation --levels 6 a.txt").out,
              "Statistics of variable [generation] \n"
              "I have used a total of 4 values\n"
              "Order of values:\n"
              "Pos 1: [2 ; 1e+06]\n"
              "Pos 2: [3 ; 1e+06]\n"
              "Pos 3: [5 ; 1e+06]\n"
              "Pos 4: [0 ;  100]\n"
              "Pos 5: [4 ;    0]\n"
              "Pos 6: [1 ;    0]\n"
              "Confidence interval bound (delta =    1 %) ::-->> 81.38 %\n");
    // With no record there is no highest value, so the count from the data is zero levels and no
    // "Pos" line appears. An empty file is not a failure: the report is still printed, and the
    // bound over zero values is inf.
    dir.write("empty.txt", "");
    EXPECT_EQ(summary(dir, "rank --quiet --field param6 --levels auto empty.txt").out,
              "Statistics of variable [param6] \n"
              "I have used a total of 0 values\n"
              "Order of values:\n"
              "Confidence interval bound (delta =    1 %) ::-->>  inf %\n");
}

// One file and the rank options that must fail on it. "what" is the diagnostic without the
// program's name, and it begins with the file and line of the offending record.
struct LevelFailure {
    const char* records;
    const char* arguments;
    const char* what;
};

TEST(ComparisonSummaryCommand, LevelsOutsideTheCount) {
    const LevelFailure cases[] = {
        {"0 2 3 1 8 6 0 => 1 2 3\n-1 2 3 1 8 6 0 => 1 2 3\n", "--field param1 --levels auto",
         "f.txt:2: param1 value -1 is negative: levels counted from the data start at 0"},
        {"65536 2 3 1 8 6 0 => 1 2 3\n", "--field param1 --levels auto",
         "f.txt:1: param1 value 65536 is beyond the 65536 levels that a count from the data "
         "allows"},
        {"65535 2 3 1 8 6 0 => 1 2 3\n7 2 3 1 8 6 0 => 1 2 3\n", "--field param1 --levels 8",
         "f.txt:1: param1 value 65535 is outside the levels 0 to 7"},
        {"1 2 3 1 8 6 0 => 1 2 3\n", "--field scale --levels 8",
         "f.txt:1: scale value 8 is outside the levels 0 to 7"},
    };
    for (const LevelFailure& c : cases) {
        SCOPED_TRACE(c.arguments);
        ScratchDirectory dir;
        dir.write("f.txt", c.records);
        const ProgramRun run = summary(dir, std::string("rank ") + c.arguments + " f.txt");
        // In the text format the notices and "Problem: stopping" go to standard output and the
        // diagnostic goes to standard error. No part of a report may follow, even when an earlier
        // record was good, as in the first case.
        EXPECT_EQ(run.out, "Opening file:f.txt\nPlease wait...\nProblem: stopping\n");
        EXPECT_EQ(run.err, std::string("comparison_summary: ") + c.what + "\n");
        EXPECT_EQ(run.status, 255);
    }
    // The largest count from the data still works.
    ScratchDirectory dir;
    // 65535 makes exactly 65536 levels, the limit itself. The one record has losses 1, 2 and 3 and
    // is not Good, so its level stands at 0 and comes after the 65535 empty levels, in the last
    // position.
    dir.write("f.txt", "65535 2 3 1 8 6 0 => 1 2 3\n");
    const ProgramRun run = summary(dir, "rank --quiet --field param1 --levels auto f.txt");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Pos 65536: [65535 ;    0]\n"), std::string::npos);
}

// In CSV, JSON and Markdown standard output holds the document or nothing: the notices and
// "Problem: stopping" go to standard error.
TEST(ComparisonSummaryCommand, MachineFormatsFailWithNothingOnStandardOutput) {
    ScratchDirectory dir;
    dir.write("good.txt", record(1, 1, true));
    dir.write("bad.txt", record(1, 1, true) + "1 2 3 1 8 6 0 -> 1 2 3\n");
    const std::string diagnostic =
        "comparison_summary: bad.txt:2: expected \"=>\" after initialisation, found \"->\"\n";
    for (const char* format : {"csv", "json", "markdown"}) {
        for (const char* subcommand : {"rank --field generation", "outcome"}) {
            SCOPED_TRACE(std::string(format) + " " + subcommand);
            const std::string arguments =
                std::string(subcommand) + " --format " + format + " good.txt bad.txt";
            const ProgramRun run = summary(dir, arguments);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err,
                      "Opening file:good.txt\nPlease wait...\nOpening file:bad.txt\nPlease "
                      "wait...\nProblem: stopping\n" +
                          diagnostic);
            EXPECT_EQ(run.status, 255);
            // --quiet drops the notices and keeps "Problem: stopping" and the diagnostic, so a
            // script that reads standard error still learns of the failure.
            const ProgramRun quiet = summary(dir, arguments + " --quiet");
            EXPECT_EQ(quiet.out, "");
            EXPECT_EQ(quiet.err, "Problem: stopping\n" + diagnostic);
            EXPECT_EQ(quiet.status, 255);

            // The good file alone is the counterpart: the same notices on standard error, status 0
            // and a document on standard output. Without it a command that printed nothing in
            // these formats would pass the checks above.
            const ProgramRun fine =
                summary(dir, std::string(subcommand) + " --format " + format + " good.txt");
            EXPECT_EQ(fine.err, "Opening file:good.txt\nPlease wait...\n");
            EXPECT_EQ(fine.status, 0);
            EXPECT_NE(fine.out, "");
        }
    }
}

// Every file of an outcome test is read before any report is printed: a failure in a later file
// leaves the notices read so far and "Problem: stopping", and nothing of any report.
TEST(ComparisonSummaryCommand, OutcomeFailureInALaterFileLeavesNoReport) {
    ScratchDirectory dir;
    dir.write("one.txt", record(1, 1, true) + record(1, 1, false, 2));
    dir.write("two.txt", record(1, 1, true) + "1 2 3 1 8 6 0 -> 1 2 3\n");
    dir.write("three.txt", record(1, 1, false));
    // A notice is printed before its file is opened, so missing.txt has one too although opening
    // it fails.
    const std::string notices[] = {"Opening file:one.txt\nPlease wait...\n",
                                   "Opening file:two.txt\nPlease wait...\n",
                                   "Opening file:missing.txt\nPlease wait...\n"};
    // "out" is a std::string because it is joined from the notices when the table is built; the
    // other two members are plain literals. It leaves out "Problem: stopping", which the loop
    // adds.
    struct Case {
        const char* files;
        std::string out;
        const char* err;
    };
    // Reading stops at the first bad file: in the first row three.txt gets no notice. A file named
    // twice is announced twice, as one.txt is in the last row.
    const Case cases[] = {
        {"one.txt two.txt three.txt", notices[0] + notices[1],
         "two.txt:2: expected \"=>\" after initialisation, found \"->\""},
        {"two.txt one.txt", notices[1],
         "two.txt:2: expected \"=>\" after initialisation, found "
         "\"->\""},
        {"one.txt one.txt missing.txt", notices[0] + notices[0] + notices[2],
         "missing.txt: cannot open: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files);
        const ProgramRun run = summary(dir, std::string("outcome ") + c.files);
        EXPECT_EQ(run.out, c.out + "Problem: stopping\n");
        EXPECT_EQ(run.err, std::string("comparison_summary: ") + c.err + "\n");
        EXPECT_EQ(run.status, 255);
        // --detail adds nothing on failure. With the notices silenced too, "Problem: stopping" is
        // the entire output.
        const ProgramRun quiet = summary(dir, std::string("outcome --quiet --detail ") + c.files);
        EXPECT_EQ(quiet.out, "Problem: stopping\n");
        EXPECT_EQ(quiet.status, 255);
    }
}

// The text block of scale value s as the outcome report prints it.
std::string scaleBlock(int s, const ScaleTally& counts, double fraction) {
    // Here s is an index into scaleValues and not the scale value itself. The block comes from
    // printScaleBlock directly, so the tests that use it check the figures and the order of the
    // blocks rather than their layout.
    char* block = nullptr;
    std::size_t size = 0;
    std::FILE* memory = ::open_memstream(&block, &size);
    printScaleBlock(memory, scaleValues[s], counts, fraction);
    // The buffer and size of open_memstream are settled by a flush or a close, so the stream must
    // be closed before the string is built. The buffer stays allocated after the close and belongs
    // to the caller, hence the free once its text has been copied.
    std::fclose(memory);
    std::string text(block, size);
    std::free(block);
    return text;
}

// --trials T simulates T configurations for every scale value, from the same untouched
// generator; the detail lines, which any count but the report's turns on, say how many.
TEST(ComparisonSummaryCommand, TrialsOfAnyCount) {
    ScratchDirectory dir;
    std::string records;
    for (int i = 0; i < 12; ++i) {
        // Scale 8 gets 8 Good records of 12 and scale 32 gets 3 of 12, so the two blocks have
        // different ratios. Scales 2, 4 and 16 have no record at all, which puts a total of zero
        // through the simulation as well.
        records += record(i, 0, i % 3 != 0, 8) + record(i, 0, i % 4 == 0, 32);
    }
    dir.write("f.txt", records);
    OutcomeTally tally;
    // A true result means that the file could not be tallied. The expected figures start from this
    // tally, so going on without it would be pointless.
    ASSERT_FALSE(tallyOutcomes(dir.path() + "/f.txt", nullptr, openComparisonFileQuietly, tally));
    const std::string plain = summary(dir, "outcome --quiet f.txt").out;
    EXPECT_EQ(summary(dir, "outcome --quiet --trials 514 f.txt").out, plain);
    // 1 is the smallest count allowed and 515 is one above the report's own 514, the nearest count
    // that turns the detail lines on.
    for (const int trials : {1, 515, 10000}) {
        SCOPED_TRACE(trials);
        const ProgramRun run =
            summary(dir, "outcome --quiet --trials " + std::to_string(trials) + " f.txt");
        ASSERT_EQ(run.status, 0) << run.err;
        std::string expected;
        std::string detail =
            "Detail of f.txt (H0: each outcome Good, Bad or Id with probability "
            "1/3):\n";
        // One source is made for each count of trials, as each run of the program begins anew. It
        // is then handed from scale value to scale value in the order of scaleValues. The calls of
        // propWith have to keep that order to match the program's draws.
        const std::unique_ptr<DrawSource> draws = untouchedDraws();
        for (int s = 0; s < scaleValueCount; ++s) {
            const ScaleTally& counts = tally.scales[s];
            const double fraction = propWith(*draws, counts.total, observedRatio(counts), trials);
            expected += scaleBlock(s, counts, fraction);
            const std::string words = std::to_string(scaleValues[s]) + ": exact probability ";
            // The search starts behind the blocks built so far, since the detail lines follow the
            // blocks. "2: exact probability " is also the end of the line for 32, but the line for
            // 2 comes earlier, so the first match is the right one.
            const std::size_t at = run.out.find(words, expected.size());
            ASSERT_NE(at, std::string::npos);
            const std::string line = run.out.substr(at, run.out.find('\n', at) - at);
            char fractionText[32];
            // %g rounds to six significant digits, so the fraction is compared as printed text and
            // not as a number.
            std::snprintf(fractionText, sizeof fractionText, "%g", fraction);
            EXPECT_NE(line.find(std::string("; simulated fraction ") + fractionText + " of " +
                                std::to_string(trials) + " trials; "),
                      std::string::npos)
                << line;
        }
        // The five blocks must open the output, and the detail heading must follow with nothing in
        // between.
        EXPECT_EQ(run.out.substr(0, expected.size()), expected);
        EXPECT_EQ(run.out.compare(expected.size(), detail.size(), detail), 0) << run.out;
    }
}

// The five text blocks of a tally, each scale value's fraction of `trials` configurations drawn
// from draws(s).
std::string blocksWith(const OutcomeTally& tally, const std::function<DrawSource&(int)>& draws,
                       int trials) {
    std::string blocks;
    for (int s = 0; s < scaleValueCount; ++s) {
        const ScaleTally& counts = tally.scales[s];
        // draws(s) is asked once for each index, in rising order, and hands back a reference. The
        // caller therefore keeps the sources alive until the function returns.
        const double fraction = propWith(draws(s), counts.total, observedRatio(counts), trials);
        blocks += scaleBlock(s, counts, fraction);
    }
    return blocks;
}

// --generator mt19937 draws each scale value from a generator of its own, seeded from --seed (1
// by default) and the scale value, each file from the start; the detail lines it turns on say
// which. --generator rand is the report as it is.
TEST(ComparisonSummaryCommand, Mt19937DrawsEachScaleValueFromItsOwnGenerator) {
    ScratchDirectory dir;
    std::string records;
    for (int i = 0; i < 30; ++i) {
        // Scale 2 has 20 Good records of 30, scale 8 has 8 of 30, and scale 32 has 15 + 6 = 21 of
        // 60. Totals and ratios differ, so a fraction computed for one scale value is unlikely to
        // pass for another's.
        records += record(i, 0, i % 3 != 0, 2) + record(i, 0, i % 4 == 0, 8) +
                   record(i, 0, i % 2 == 0, 32) + record(i, 0, i % 5 == 0, 32);
    }
    dir.write("f.txt", records);
    OutcomeTally tally;
    ASSERT_FALSE(tallyOutcomes(dir.path() + "/f.txt", nullptr, openComparisonFileQuietly, tally));
    EXPECT_EQ(summary(dir, "outcome --quiet --generator rand f.txt").out,
              summary(dir, "outcome --quiet f.txt").out);
    for (const std::uint32_t seed : {1u, 7u}) {
        SCOPED_TRACE(seed);
        // The sources are made anew for each seed, so each begins at the start of its sequence.
        // twisterDraws takes the scale value (2, 4, 8, 16 or 32) and not the index s; passing the
        // index would give other draws than the program's.
        std::vector<std::unique_ptr<DrawSource>> sources;
        for (int s = 0; s < scaleValueCount; ++s) {
            sources.push_back(twisterDraws(seed, scaleValues[s]));
        }
        const std::string blocks = blocksWith(
            tally, [&](int s) -> DrawSource& { return *sources[s]; }, 2000);
        const std::string heading =
            "Detail of f.txt (H0: each outcome Good, Bad or Id with probability 1/3; draws from "
            "mt19937, seed " +
            std::to_string(seed) + "):\n";
        // Seed 1 is left off the command line, so the first round checks the default and the
        // second checks an explicit --seed 7.
        const std::string seedOption = seed == 1 ? "" : " --seed " + std::to_string(seed);
        // The file is named twice so that state carried from one file to the next would show: the
        // second set of blocks would then come from later draws and differ from the first.
        const ProgramRun run = summary(
            dir, "outcome --quiet --generator mt19937 --trials 2000" + seedOption + " f.txt f.txt");
        ASSERT_EQ(run.status, 0) << run.err;
        // Each file's blocks as if it were the only one, then the detail of each.
        EXPECT_EQ(run.out.substr(0, 2 * blocks.size()), blocks + blocks);
        EXPECT_EQ(run.out.compare(2 * blocks.size(), heading.size(), heading), 0) << run.out;
    }
    EXPECT_NE(summary(dir, "outcome --quiet --generator mt19937 f.txt").out,
              summary(dir, "outcome --quiet --generator mt19937 --seed 2 f.txt").out);
}

// Records of other scale values are read, counted as skipped, and change nothing of the report.
TEST(ComparisonSummaryCommand, OtherScaleValuesCountedAsSkipped) {
    ScratchDirectory dir;
    // The four records have scales that outcome tests. The position just after the first newline
    // is where this text is cut in two below, so that foreign records can stand between them.
    const std::string tested = record(1, 0, true, 2) + record(2, 0, false, 8) +
                               record(3, 0, true, 32) + record(4, 0, true, 32);
    dir.write("plain.txt", tested);
    // Five records with scales 0, 3, -2, 64 and 2147483647 are placed before, between and after
    // the tested ones. They include a negative value and the largest int, so a scale used as an
    // index without a check would go far out of range. The detail must say 4 + 5 = 9 read and 5
    // skipped.
    dir.write("f.txt", record(1, 0, true, 0) + tested.substr(0, tested.find('\n') + 1) +
                           record(1, 0, false, 3) + record(1, 0, true, -2) +
                           tested.substr(tested.find('\n') + 1) + record(1, 0, true, 64) +
                           record(1, 0, true, 2147483647));
    EXPECT_EQ(summary(dir, "outcome --quiet f.txt").out,
              summary(dir, "outcome --quiet plain.txt").out);
    // Both files go through one run, so the 0 skipped for plain.txt also shows that the counts
    // start afresh with each file. The "\n2: " at the end of the expected text makes the line for
    // scale 2 come directly after the counts.
    const std::string detail = summary(dir, "outcome --quiet --detail f.txt plain.txt").out;
    EXPECT_NE(detail.find("Detail of f.txt (H0: each outcome Good, Bad or Id with probability "
                          "1/3):\n9 records read, 5 skipped: their scale value is none of 2, 4, "
                          "8, 16, 32\n2: "),
              std::string::npos)
        << detail;
    EXPECT_NE(detail.find("Detail of plain.txt (H0: each outcome Good, Bad or Id with probability "
                          "1/3):\n4 records read, 0 skipped: their scale value is none of 2, 4, "
                          "8, 16, 32\n2: "),
              std::string::npos)
        << detail;
}

TEST(ComparisonSummaryCommand, ReportThatCannotBeWritten) {
    ScratchDirectory dir;
    dir.write("my_test_comp_loss.txt", record(1, 1, true));
    // Writes to /dev/full fail for lack of space, and ">&-" starts the program with standard
    // output closed. JSON is used because its notices go to standard error, where they can still
    // be seen when standard output is lost.
    for (const char* redirection : {">/dev/full", ">&-"}) {
        SCOPED_TRACE(redirection);
        const ProgramRun run = runShell(
            dir.path(), programCommand(summaryCommand) + " outcome --format json " + redirection);
        // The text is compared as a prefix because the reason that may follow "write error"
        // differs between the two redirections. No file is named on the command line, and the
        // notice shows that my_test_comp_loss.txt in the current folder is read.
        EXPECT_EQ(run.err.rfind("Opening file:my_test_comp_loss.txt\nPlease wait...\n"
                                "comparison_summary: standard output: write error",
                                0),
                  0u)
            << run.err;
        EXPECT_EQ(run.status, 255);
    }
}

// Like other filters, the command dies of SIGPIPE when the reader of its output has gone.
TEST(ComparisonSummaryCommand, ClosedPipeEndsBySigpipe) {
    ScratchDirectory dir;
    std::string many;
    for (int i = 0; i < 20000; ++i) {
        // Each param1 from 0 to 19999 occurs once, which makes 20000 levels for the CSV. That is
        // more text than the 64 KiB a Linux pipe holds by default, so the program is still writing
        // when head leaves after one byte. A short report would fit in the pipe and end with
        // status 0.
        many += record(i % 20000, 0, i % 2 == 0);
    }
    dir.write("many.txt", many);
    // The shell gives the status of the pipeline's first command with PIPESTATUS.
    const std::string command = "cd " + quoted(dir.path()) + " && (trap '' PIPE; exec " +
                                programCommand(summaryCommand) +
                                " rank --field param1 --levels auto --format csv many.txt) "
                                "| head -c 1 >/dev/null; exit ${PIPESTATUS[0]}";
    const int raw = std::system(("bash -c " + quoted(command) + " 2>/dev/null").c_str());
    // The process waited for is the shell, which exits normally in both halves of the test and
    // passes on the program's status. WIFEXITED has to hold before WEXITSTATUS means anything.
    ASSERT_TRUE(WIFEXITED(raw));
    // With SIGPIPE ignored the write fails, and that is a failure like any lost report.
    EXPECT_EQ(WEXITSTATUS(raw), 255);
    // There is no trap here, so the program has the SIGPIPE handling inherited from the test
    // process. If that process ignored the signal, this half would see 255 like the first.
    const std::string plain = "cd " + quoted(dir.path()) + " && " + programCommand(summaryCommand) +
                              " rank --field param1 --levels auto --format csv many.txt "
                              "| head -c 1 >/dev/null; exit ${PIPESTATUS[0]}";
    const int killed = std::system(("bash -c " + quoted(plain)).c_str());
    ASSERT_TRUE(WIFEXITED(killed));
    // Bash reports a command ended by a signal as 128 plus the signal's number, which is 128 + 13
    // = 141 on Linux.
    EXPECT_EQ(WEXITSTATUS(killed), 128 + SIGPIPE);
}

}  // namespace
