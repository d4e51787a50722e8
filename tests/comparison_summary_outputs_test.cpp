// What the programs write besides standard output: charts and pages replace a file only once they
// are complete and never replace an input; and a write that fails, there or on standard output,
// says why, with the documented status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "built_programs.h"
#include "programs_under_test.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

const std::string examples = EXAMPLES_DIR;

std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

std::string noSpace(const std::string& program, const std::string& output) {
    return program + ": " + output + ": write error: No space left on device\n";
}

// The program's command, run in `dir` as a user whom the permissions bind: as nobody where the
// tests run as root. "" with `skipped` set where that cannot be done here.
std::string commandBoundByPermissions(const ScratchDirectory& dir, std::string& skipped) {
    if (::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) != 0) {
        skipped = "run as root without setpriv to drop the privileges";
        return "";
    }
    ::chmod(dir.path().c_str(), 0777);
    const std::string as =
        ::geteuid() == 0 ? "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    const std::string command = as + programCommand(summaryCommand) + " ";
    // nobody may be kept out of the build's folder or of the examples.
    if (!as.empty() &&
        runShell(dir.path(), command + "-C " + quoted(examples) + " --version").status != 0) {
        skipped = "nobody cannot run the program or read the examples here";
        return "";
    }
    return command;
}

struct WriteCase {
    std::string folder;     // where it runs: the examples, or "" for a scratch folder
    std::string program;    // the built program
    std::string arguments;  // run in a scratch folder that holds full.svg and full.html
    std::string redirection;
    std::string out;  // what standard output holds, where it is not /dev/full
    std::string err;
    int status;
};

// Every program: a report, a help text, a chart, a page or a generated file that cannot be written
// is a failure that names the output and gives the system's reason.
TEST(WriteErrors, EveryProgramSaysWhy) {
    ScratchDirectory dir;
    fs::create_symlink("/dev/full", dir.path() + "/full.svg");
    fs::create_symlink("/dev/full", dir.path() + "/full.html");
    const std::string scratch = dir.path();
    std::vector<WriteCase> cases;
    const std::string full = ">/dev/full";
    for (const Program& program : programs) {
        cases.push_back({examples, program.binary(), "", full, "",
                         noSpace(program.name, "standard output"), 255});
    }
    const std::string summary = "comparison_summary";
    const std::string onStandardOutput = noSpace(summary, "standard output");
    const std::string family = "-C " + quoted(examples) + " rank --family EM --field balance ";
    const std::string many =
        "-C " + quoted(examples) + " rank --family EM --field param6 --levels 20000";
    for (const std::string& arguments :
         {std::string("--help"), std::string("--version"), family, family + "--detail",
          "--format csv --quiet " + family, "--format json --quiet " + family,
          "--format markdown --quiet " + family,
          "-C " + quoted(examples) + " outcome --quiet my_test_comp_max_loss.txt",
          "-C " + quoted(examples) + " report",
          // Documents far larger than a stream's buffer, written to the system in one go.
          "--format json --quiet " + many, "--format markdown --quiet " + many,
          "--format csv --quiet " + many}) {
        cases.push_back({"", summaryCommand, arguments, full, "", onStandardOutput, 255});
    }
    // Charts and pages through a link to /dev/full: written in place, as a device is.
    cases.push_back({"", summaryCommand, family + "--quiet --plot " + quoted(scratch + "/full.svg"),
                     "", "Problem: stopping\n", noSpace(summary, scratch + "/full.svg"), 255});
    cases.push_back({"", summaryCommand, "report " + quoted(examples) + " -o full.html", "", "",
                     noSpace(summary, "full.html"), 255});
    cases.push_back({"", makeComparisonFile, "--help", full, "",
                     noSpace("make_comparison_file", "standard output"), 1});
    cases.push_back({"", makeComparisonFile, "/dev/full", "", "",
                     noSpace("make_comparison_file", "/dev/full"), 1});
    cases.push_back({"", makeComparisonFile, "--records 100000 full.svg", "", "",
                     noSpace("make_comparison_file", "full.svg"), 1});

    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.program + " " + c.arguments + " " + c.redirection);
        const ProgramRun run =
            runShell(c.folder.empty() ? scratch : c.folder,
                     programCommand(c.program) + " " + c.arguments + " " + c.redirection);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        if (c.redirection.empty() && c.program == summaryCommand) {
            EXPECT_EQ(run.out, c.out);
        }
    }
}

// A shell command that runs the command with files limited to 1 KiB (ulimit -f), so that a chart
// or a page fails part-way with "File too large".
std::string withSmallFiles(const std::string& arguments) {
    return "ulimit -f 1 && trap '' XFSZ && exec " + programCommand(summaryCommand) + " " +
           arguments;
}

// A chart or a page that fails part-way leaves the file it would replace as it was, and no
// temporary file beside it.
TEST(Outputs, AFailedWriteLeavesTheOldFile) {
    ScratchDirectory dir;
    dir.write("chart.svg", "the old chart");
    dir.write("page.html", "the old page");
    dir.write("c-1.svg", "the old first chart");
    fs::create_symlink("/dev/full", dir.path() + "/c-2.svg");
    const std::set<std::string> before = namesIn(dir.path());
    const std::string root = quoted(examples);
    struct Case {
        std::string command;
        std::string err;
    } cases[] = {
        {withSmallFiles("rank --quiet --family EM --root " + root +
                        " --field generation --plot chart.svg"),
         "comparison_summary: chart.svg: write error: File too large\n"},
        {withSmallFiles("report " + root + " -o page.html"),
         "comparison_summary: page.html: write error: File too large\n"},
        // Of several charts none replaces its file unless all are complete.
        {programCommand(summaryCommand) + " -C " + root +
             " outcome --quiet my_test_comp_loss.txt my_test_comp_max_loss.txt --plot " +
             quoted(dir.path() + "/c.svg"),
         "comparison_summary: " + dir.path() + "/c-2.svg: write error: No space left on device\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const ProgramRun run = runShell(dir.path(), c.command);
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.err.substr(run.err.size() - std::min(run.err.size(), c.err.size())), c.err)
            << run.err;
        EXPECT_EQ(readWholeFile(dir.path() + "/chart.svg"), "the old chart");
        EXPECT_EQ(readWholeFile(dir.path() + "/page.html"), "the old page");
        EXPECT_EQ(readWholeFile(dir.path() + "/c-1.svg"), "the old first chart");
        EXPECT_EQ(namesIn(dir.path()), before);
    }
}

// A chart that is written replaces the old one whole, with the old one's permissions; a new one
// gets those the umask gives; a link to a chart stays a link, and its target is replaced.
TEST(Outputs, AReplacedFileKeepsItsPlace) {
    ScratchDirectory dir;
    dir.write("kept.svg", "old");
    ::chmod((dir.path() + "/kept.svg").c_str(), 0604);
    dir.write("charts/linked.svg", "old");
    fs::create_symlink("charts/linked.svg", dir.path() + "/link.svg");
    // A link to a chart not made yet: the chart is made where it leads.
    fs::create_symlink("charts/later.svg", dir.path() + "/dangling.svg");
    const std::string rank = programCommand(summaryCommand) + " rank --quiet --family EM --root " +
                             quoted(examples) + " --field balance --plot ";
    for (const char* chart : {"kept.svg", "new.svg", "link.svg", "dangling.svg"}) {
        SCOPED_TRACE(chart);
        const ProgramRun run = runShell(dir.path(), "umask 027 && " + rank + chart);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(readWholeFile(dir.path() + "/" + chart).find("<svg "), 39u);
    }
    struct stat status {};
    ASSERT_EQ(::stat((dir.path() + "/kept.svg").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0604u);
    ASSERT_EQ(::stat((dir.path() + "/new.svg").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_TRUE(fs::is_symlink(dir.path() + "/link.svg"));
    EXPECT_EQ(readWholeFile(dir.path() + "/charts/linked.svg").find("<svg "), 39u);
    EXPECT_TRUE(fs::is_symlink(dir.path() + "/dangling.svg"));
    EXPECT_EQ(readWholeFile(dir.path() + "/charts/later.svg").find("<svg "), 39u);
    EXPECT_EQ(namesIn(dir.path()),
              (std::set<std::string>{"charts", "dangling.svg", "kept.svg", "link.svg", "new.svg"}));
    EXPECT_EQ(namesIn(dir.path() + "/charts"), (std::set<std::string>{"later.svg", "linked.svg"}));
}

// A run of each kind of output: a chart, a page and a tally document, each named `name`.
struct OutputCase {
    std::string name;
    std::string arguments;
};

std::vector<OutputCase> outputCases() {
    const std::string family = " --family EM --root " + quoted(examples) + " ";
    return {
        {"chart.svg", "rank --quiet --field balance" + family + "--plot chart.svg"},
        {"page.html", "report " + quoted(examples) + " -o page.html"},
        {"tally.json", "tally --quiet" + family + "-o tally.json"},
    };
}

// A file that the user may not write (read-only, or another's) is not replaced behind its back
// though its folder can be written: the run fails as a write to it would, and the file stays as
// it was. Run as root, the programs run as nobody, whom the permissions bind.
TEST(Outputs, NeverOverAFileThatCannotBeWritten) {
    ScratchDirectory dir;
    std::string skipped;
    const std::string command = commandBoundByPermissions(dir, skipped);
    if (command.empty()) {
        GTEST_SKIP() << skipped;
    }
    for (const OutputCase& c : outputCases()) {
        SCOPED_TRACE(c.arguments);
        dir.write(c.name, "theirs");
        ::chmod((dir.path() + "/" + c.name).c_str(), 0444);
        const std::set<std::string> before = namesIn(dir.path());
        const ProgramRun run = runShell(dir.path(), command + c.arguments);
        EXPECT_EQ(run.status, 255);
        EXPECT_NE(
            run.err.find("comparison_summary: " + c.name + ": cannot write: Permission denied\n"),
            std::string::npos)
            << run.err;
        EXPECT_EQ(readWholeFile(dir.path() + "/" + c.name), "theirs");
        EXPECT_EQ(namesIn(dir.path()), before);
    }
}

// A replaced file that is another user's lends the new one, the user's, none of its permissions:
// theirs may be open to all (0666, in a folder that a group shares). The new file gets those the
// umask gives, as a file made anew does. Root makes a file of another's here; run as nobody, a
// file of root's is another's too.
TEST(Outputs, AnotherUsersFileLendsNoPermissions) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root makes a file that another user owns";
    }
    ScratchDirectory dir;
    struct Writer {
        std::string command;
        uid_t replaced;  // the owner of the file replaced
        uid_t uid;       // the owner of the new one
    };
    std::vector<Writer> writers = {{programCommand(summaryCommand) + " ", 65534, 0}};
    std::string skipped;
    const std::string asNobody = commandBoundByPermissions(dir, skipped);
    if (!asNobody.empty()) {
        writers.push_back({asNobody, 0, 65534});
    }
    for (const Writer& writer : writers) {
        for (const OutputCase& c : outputCases()) {
            SCOPED_TRACE(writer.command + c.arguments);
            const std::string path = dir.path() + "/" + c.name;
            dir.write(c.name, "theirs");
            ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
            ASSERT_EQ(::chown(path.c_str(), writer.replaced, writer.replaced), 0);
            const ProgramRun run =
                runShell(dir.path(), "umask 027 && " + writer.command + c.arguments);
            ASSERT_EQ(run.status, 0) << run.err;
            struct stat status {};
            ASSERT_EQ(::stat(path.c_str(), &status), 0);
            EXPECT_EQ(status.st_uid, writer.uid);
            EXPECT_EQ(status.st_mode & 07777, 0640u);
            EXPECT_NE(readWholeFile(path), "theirs");
        }
    }
}

// A symbolic link at the output's name that another user made is not followed: in a folder that
// others may write, one of them could lead the output onto any file of the user's. The run fails
// and the file the link leads to stays as it was. Only root can make a link of another user's.
TEST(Outputs, NeverThroughAnotherUsersLink) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root makes a link that another user owns";
    }
    ScratchDirectory dir;
    for (const OutputCase& c : outputCases()) {
        SCOPED_TRACE(c.arguments);
        dir.write("thesis.tex", "mine");
        // Through a link of the user's own first, which leads on to one of another's.
        fs::create_symlink("theirs-" + c.name, dir.path() + "/" + c.name);
        fs::create_symlink("thesis.tex", dir.path() + "/theirs-" + c.name);
        ASSERT_EQ(::lchown((dir.path() + "/theirs-" + c.name).c_str(), 65534, 65534), 0);
        const std::set<std::string> before = namesIn(dir.path());
        const ProgramRun run =
            runShell(dir.path(), programCommand(summaryCommand) + " " + c.arguments);
        EXPECT_EQ(run.status, 255);
        EXPECT_NE(run.err.find("comparison_summary: " + c.name +
                               ": cannot write: it is a symbolic link that another user made, or "
                               "leads through one\n"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(readWholeFile(dir.path() + "/thesis.tex"), "mine");
        EXPECT_EQ(namesIn(dir.path()), before);
    }
}

// A named pipe at the output's name that another user made is not opened: with no reader the
// run would wait at its end for ever, and with one it would hand the report to them.
TEST(Outputs, NeverIntoAnotherUsersPipe) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root makes a pipe that another user owns";
    }
    ScratchDirectory dir;
    const std::string pipe = dir.path() + "/chart.svg";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0666), 0);
    ASSERT_EQ(::chown(pipe.c_str(), 65534, 65534), 0);
    const ProgramRun run =
        runShell(dir.path(), "timeout 60 " + programCommand(summaryCommand) +
                                 " rank --quiet --field balance --family EM --root " +
                                 quoted(examples) + " --plot chart.svg");
    EXPECT_EQ(run.status, 255);
    EXPECT_NE(run.err.find("comparison_summary: chart.svg: cannot write: a pipe that another user "
                           "made\n"),
              std::string::npos)
        << run.err;
}

// An output that is an input under another name (a symbolic or a hard link) is refused as well:
// nothing is written and the input stays as it was.
TEST(Outputs, NeverOverAnInputByAnotherName) {
    ScratchDirectory dir;
    const std::string records = readWholeFile(examples + "/my_test_comp_loss.txt");
    dir.write("my_test_comp_loss.txt", records);
    fs::create_symlink("my_test_comp_loss.txt", dir.path() + "/chart.svg");
    fs::create_hard_link(dir.path() + "/my_test_comp_loss.txt", dir.path() + "/page.html");
    dir.write("EM2/my_test_comp_loss.txt", records);
    for (const char* size : {"2", "5", "25", "50"}) {
        dir.write(std::string("B/EM") + size + "/my_test_comp_loss.txt", records);
    }
    fs::create_symlink("B/EM2/my_test_comp_loss.txt", dir.path() + "/b.html");
    const std::set<std::string> before = namesIn(dir.path());
    struct Case {
        const char* arguments;
        const char* what;
    } cases[] = {
        {"outcome --plot chart.svg",
         "--plot chart.svg would replace the input my_test_comp_loss.txt"},
        {"rank --field balance --plot chart.svg ./my_test_comp_loss.txt",
         "--plot chart.svg would replace the input ./my_test_comp_loss.txt"},
        {"report -o page.html", "-o page.html would replace the input my_test_comp_loss.txt"},
        {"report -o b.html --against B",
         "-o b.html would replace the input B/EM2/my_test_comp_loss.txt"},
        // Found before anything is read or written: no cache is made.
        {"--cache c.db report -o b.html --against B",
         "-o b.html would replace the input B/EM2/my_test_comp_loss.txt"},
        {"report -o chart.svg", "-o chart.svg: the page's file name must end in .html or .htm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ProgramRun run = runProgram(summaryCommand, dir.path(), c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, std::string("comparison_summary: ") + c.what +
                               "; see comparison_summary --help\n");
        EXPECT_EQ(readWholeFile(dir.path() + "/my_test_comp_loss.txt"), records);
        EXPECT_EQ(namesIn(dir.path()), before);
    }
}

// An output that keeps nothing written to it (/dev/null, by its name or by a link) replaces no
// input, also where it is one by the same name: the run goes on, its report as without it.
TEST(Outputs, AnOutputThatKeepsNothingReplacesNoInput) {
    ScratchDirectory dir;
    fs::create_symlink("/dev/null", dir.path() + "/null.svg");
    struct Case {
        std::string arguments;
        std::string report;  // the same run without the output
    } cases[] = {
        {"tally --quiet /dev/null -o /dev/null", ""},
        {"tally --quiet null.svg -o null.svg", ""},
        {"tally --quiet - -o /dev/null", ""},
        {"rank --quiet --field balance null.svg --plot null.svg",
         "rank --quiet --field balance null.svg"},
        {"outcome --quiet null.svg --plot null.svg", "outcome --quiet null.svg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::string command = programCommand(summaryCommand) + " ";
        const ProgramRun run = runShell(dir.path(), command + c.arguments + " < /dev/null");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        if (!c.report.empty()) {
            EXPECT_EQ(run.out, runShell(dir.path(), command + c.report).out);
        }
    }
}

// /dev/stdout as an output is standard output, whatever that is: a pipe, whose link from
// /proc/self/fd names no file ("pipe:[...]"), or a file, replaced as any other.
TEST(Outputs, DevStdoutIsStandardOutputOnAPipeOrAFile) {
    if (!fs::is_symlink("/dev/stdout")) {
        GTEST_SKIP() << "no /dev/stdout link here";
    }
    ScratchDirectory dir;
    const std::string tally = programCommand(summaryCommand) + " tally --quiet " +
                              quoted(examples + "/EM2/my_test_comp_loss.txt");
    const std::string document = runShell(dir.path(), tally).out;
    ASSERT_NE(document, "");
    for (const std::string& script : {tally + " -o /dev/stdout | cat",
                                      tally + " -o /dev/stdout > tally.json && cat tally.json"}) {
        SCOPED_TRACE(script);
        const ProgramRun run = runShell(dir.path(), script);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, document);
    }
}

// The cache is written as the run ends, so it may be neither an output (a chart, a page or a
// tally document written over it, or standard output's file) nor an input (SQLite would make its
// database in an empty file); nor may two outputs be one file. By the same path, another spelling
// of it, a link to it, a file not made yet, after -C: each is a usage error found before anything
// is read or written.
TEST(Outputs, TheCacheIsNoOutputAndNoInputAndNoOutputIsAnother) {
    ScratchDirectory dir;
    const std::string records = readWholeFile(examples + "/my_test_comp_loss.txt");
    dir.write("my_test_comp_loss.txt", records);
    dir.write("empty.txt", "");
    dir.write("sub/.keep", "");
    for (const char* size : {"2", "5", "25", "50"}) {
        dir.write(std::string("EM") + size + "/my_test_comp_loss.txt", records);
    }
    fs::create_symlink("c.db", dir.path() + "/dangling.svg");
    dir.write("out.txt", "");
    fs::create_symlink("c-1.svg", dir.path() + "/c-2.svg");
    const std::set<std::string> before = namesIn(dir.path());
    const std::string rank = "rank --field balance my_test_comp_loss.txt ";
    struct Case {
        std::string arguments;  // shell words
        std::string what;
        std::string environment = "";
    } cases[] = {
        {"--cache chart.svg " + rank + "--plot chart.svg",
         "--plot chart.svg would replace the cache chart.svg"},
        {"--cache ./sub/../chart.svg " + rank + "--plot chart.svg",
         "--plot chart.svg would replace the cache ./sub/../chart.svg"},
        {"--cache c.db " + rank + "--plot dangling.svg",
         "--plot dangling.svg would replace the cache c.db"},
        {"-C sub --cache ../chart.svg rank --field balance ../my_test_comp_loss.txt --plot "
         "../sub/../chart.svg",
         "--plot ../sub/../chart.svg would replace the cache ../chart.svg"},
        {"report -o ./page.html", "-o ./page.html would replace the cache page.html",
         "COMPARISON_SUMMARY_CACHE=page.html "},
        {"--cache t.json tally my_test_comp_loss.txt -o t.json",
         "-o t.json would replace the cache t.json"},
        {"--cache empty.txt rank --field balance empty.txt",
         "the cache empty.txt would replace the input empty.txt"},
        {"--cache ./EM5/my_test_comp_loss.txt compare --field balance --family EM . .",
         "the cache ./EM5/my_test_comp_loss.txt would replace the input "
         "./EM5/my_test_comp_loss.txt"},
        {"--cache EM25/my_test_comp_loss.txt report",
         "the cache EM25/my_test_comp_loss.txt would replace the input "
         "EM25/my_test_comp_loss.txt"},
        {"--cache out.txt " + rank + "> out.txt",
         "the cache out.txt would replace standard output"},
        {rank + "--plot out.svg > out.svg", "--plot out.svg would replace standard output"},
        {"outcome --plot c.svg my_test_comp_loss.txt EM2/my_test_comp_loss.txt",
         "--plot c-2.svg would replace the chart c-1.svg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ProgramRun run = runShell(dir.path(), c.environment + programCommand(summaryCommand) +
                                                        " " + c.arguments + " --quiet");
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "comparison_summary: " + c.what + "; see comparison_summary --help\n");
        EXPECT_EQ(readWholeFile(dir.path() + "/my_test_comp_loss.txt"), records);
        EXPECT_EQ(readWholeFile(dir.path() + "/empty.txt"), "");
        ::unlink((dir.path() + "/out.svg").c_str());
        EXPECT_EQ(namesIn(dir.path()), before);
        EXPECT_EQ(namesIn(dir.path() + "/sub"), std::set<std::string>{".keep"});
    }
    // A page of -o is all its run writes: standard output's file may be the page's.
    const ProgramRun page =
        runShell(dir.path(), programCommand(summaryCommand) + " report -o p.html > p.html");
    EXPECT_EQ(page.status, 0) << page.err;
    EXPECT_NE(readWholeFile(dir.path() + "/p.html").find("</html>"), std::string::npos);
    // With --from nothing is cached, so a cache by the name of an output is no mistake.
    const ProgramRun tally =
        runProgram(summaryCommand, dir.path(), "tally --quiet my_test_comp_loss.txt -o t.json");
    ASSERT_EQ(tally.status, 0) << tally.err;
    const ProgramRun fromTally = runProgram(
        summaryCommand, dir.path(), "--cache chart.svg --from t.json " + rank + "--plot chart.svg");
    EXPECT_EQ(fromTally.status, 0) << fromTally.err;
}

// A cache that its user made read-only is not used, and not changed: SQLite would leave its log
// and its index beside it with the cache's own permissions, read-only, which would keep the cache
// from use once it is writable again. A log left so by an earlier run is said, and left as well.
TEST(Outputs, AReadOnlyCacheIsLeftAsItIs) {
    if (!TALLY_CACHE_BUILT) {
        GTEST_SKIP() << "this build has no cache";
    }
    ScratchDirectory dir;
    std::string skipped;
    const std::string command = commandBoundByPermissions(dir, skipped);
    if (command.empty()) {
        GTEST_SKIP() << skipped;
    }
    const std::string rank = "rank --field balance --family EM --root " + quoted(examples);
    const ProgramRun plain = runShell(dir.path(), command + rank);
    ASSERT_EQ(plain.status, 0) << plain.err;
    const auto cacheAndLog = [&dir] {
        std::string bytes;
        for (const char* name : {"c.db", "c.db-wal", "c.db-shm"}) {
            const std::string path = dir.path() + "/" + name;
            bytes += std::string(name) + (fs::exists(path) ? ":" + readWholeFile(path) : "");
        }
        return bytes;
    };
    const std::string readOnly =
        "comparison_summary: c.db: cannot use the cache: not writable: "
        "Permission denied (left as it is)\n";
    struct Case {
        std::string arguments;
        std::string out;
        std::string err;
        int status;
    } cases[] = {
        {"--cache c.db " + rank, plain.out, readOnly, 0},
        {"--cache c.db --cache-rebuild " + rank, plain.out, readOnly, 0},
        {"cache stats c.db", "", readOnly, 255},
        {"cache prune c.db", "", readOnly, 255},
    };
    // Made by nobody, empty: every file is read again, and its tally would be kept.
    ASSERT_EQ(runShell(dir.path(), command + "--cache c.db --cache-rebuild tally --quiet " +
                                       quoted(examples + "/my_test_comp_loss.txt"))
                  .status,
              0);
    ASSERT_EQ(namesIn(dir.path()), std::set<std::string>{"c.db"});
    ::chmod((dir.path() + "/c.db").c_str(), 0444);
    const std::string kept = cacheAndLog();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ProgramRun run = runShell(dir.path(), command + c.arguments);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"c.db"});
        EXPECT_TRUE(cacheAndLog() == kept) << "the cache or its log changed";
    }
    // Writable again, beside an index that an earlier run left read-only.
    ::chmod((dir.path() + "/c.db").c_str(), 0644);
    dir.write("c.db-shm", "");
    ::chmod((dir.path() + "/c.db-shm").c_str(), 0444);
    const ProgramRun shm = runShell(dir.path(), command + "--cache c.db " + rank);
    EXPECT_EQ(shm.out, plain.out);
    EXPECT_EQ(shm.err,
              "comparison_summary: c.db: cannot use the cache: its c.db-shm is not "
              "writable: Permission denied (left as it is)\n");
    EXPECT_EQ(shm.status, 0);
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"c.db", "c.db-shm"}));
}

// With standard output closed, the chart does not take its descriptor, and with it the report:
// the chart is the one a run with standard output open writes, and the report's write fails.
TEST(Outputs, AClosedStandardOutputTakesNoFile) {
    ScratchDirectory dir;
    const std::string rank =
        "rank --quiet --family EM --root " + quoted(examples) + " --field balance --plot ";
    const ProgramRun open = runProgram(summaryCommand, dir.path(), rank + "open.svg");
    ASSERT_EQ(open.status, 0) << open.err;
    const ProgramRun closed =
        runShell(dir.path(), programCommand(summaryCommand) + " " + rank + "closed.svg >&-");
    EXPECT_EQ(closed.status, 255);
    EXPECT_EQ(closed.err,
              "comparison_summary: standard output: write error: Bad file descriptor\n");
    EXPECT_EQ(readWholeFile(dir.path() + "/closed.svg"), readWholeFile(dir.path() + "/open.svg"));
}

// A closed standard stream named as a file (/dev/stdout, /dev/stdin) is no file to write or
// read: the output is not lost with a status of success, the input is not taken for empty.
TEST(Outputs, AClosedStandardStreamByNameFails) {
    ScratchDirectory dir;
    const std::string file = quoted(examples + "/EM2/my_test_comp_loss.txt");
    const std::string program = programCommand(summaryCommand);
    const struct {
        std::string arguments;
        std::string expectedError;
    } cases[] = {
        {"tally --quiet " + file + " -o /dev/stdout >&-",
         "comparison_summary: /dev/stdout: cannot write: Is a directory\n"},
        {"tally --quiet " + file + " -o /proc/self/fd/1 >&-",
         "comparison_summary: /proc/self/fd/1: cannot write: Is a directory\n"},
        {"rank --quiet --field balance /dev/stdin <&-",
         "comparison_summary: /dev/stdin:1: read error: Is a directory\n"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runShell(dir.path(), program + " " + c.arguments);
        EXPECT_EQ(run.status, 255) << c.arguments;
        EXPECT_EQ(run.err, c.expectedError) << c.arguments;
    }
}

// A name as long as a folder holds (255 bytes) is written, its temporary file named shorter.
TEST(Outputs, TheLongestNameIsWritten) {
    ScratchDirectory dir;
    const std::string chart = std::string(251, 'c') + ".svg";
    const ProgramRun run = runProgram(
        summaryCommand, dir.path(),
        "rank --quiet --family EM --root " + quoted(examples) + " --field balance --plot " + chart);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readWholeFile(dir.path() + "/" + chart).find("<svg "), 39u);
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{chart});
}

// -o - is standard output, the page that -o FILE.html writes.
TEST(Outputs, PageOnStandardOutput) {
    ScratchDirectory dir;
    const ProgramRun piped =
        runProgram(summaryCommand, dir.path(), "report " + quoted(examples) + " -o -");
    const ProgramRun written =
        runProgram(summaryCommand, dir.path(), "report " + quoted(examples) + " -o page.HTM");
    ASSERT_EQ(piped.status, 0) << piped.err;
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(withoutRunTime(piped.out), withoutRunTime(readWholeFile(dir.path() + "/page.HTM")));
    EXPECT_EQ(written.out, "");
}

}  // namespace
