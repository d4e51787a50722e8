/*
 * Gives tests temporary directories, file reading and writing, and a way to run commands through
 * the host's shell. The three run functions differ only in the shell text they pass to
 * runRedirected(), which sends the streams to files in a scratch directory of its own and reads
 * them back into a ProgramRun. The environment's divisor, read afresh on each call, sets how long
 * the random loops run.
 */
#include "test_support.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

ScratchDirectory::ScratchDirectory() {
    std::string pattern = (fs::temp_directory_path() / "comparison-test-XXXXXX").string();
    // mkdtemp() overwrites the X's in place, so the string must be writable and holds the real
    // name only after the call.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a scratch directory");
    }
    path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    // Owner rights come back first, since a directory without write and search permission cannot
    // be emptied. The error_code overloads keep the destructor from throwing.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

std::string ScratchDirectory::write(const std::string& relative, const std::string& content) const {
    const fs::path target = fs::path(path_) / relative;
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary);
    out << content;
    if (!out) {
        throw std::runtime_error("cannot write " + target.string());
    }
    return target.string();
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Entry n follows n + 1 fields: a record cut after its seven integers is n = 6, where the arrow is
// due.
const char* const expectedAfterCutOff[10] = {"an integer for param2",
                                             "an integer for generation",
                                             "an integer for balance",
                                             "an integer for scale",
                                             "an integer for param6",
                                             "an integer for initialisation",
                                             "\"=>\"",
                                             "a real for firstLoss",
                                             "a real for secondLoss",
                                             "a real for thirdValue"};

std::string withoutRunTime(std::string page) {
    for (std::size_t at = page.find("took "); at != std::string::npos;
         at = page.find("took ", at + 1)) {
        // In "took 0.012 s" the number starts at 5 and ends before 10, so 8 characters from 4 go
        // and "took" stays. Without a number followed by " s" the text is left alone.
        const std::size_t digits = page.find_first_not_of("0123456789.", at + 5);
        if (digits != std::string::npos && digits > at + 5 && page.compare(digits, 2, " s") == 0) {
            page.erase(at + 4, digits + 2 - (at + 4));
        }
    }
    return page;
}

// A quote cannot be escaped inside single quotes, so each one closes the word, adds \' and reopens
// it: it's becomes 'it'\''s'.
std::string quoted(const std::string& word) {
    std::string result = "'";
    for (char c : word) {
        result += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    }
    return result + "'";
}

// The programs are built for the same target as the tests; on another processor the emulator
// that runs the tests runs them too.
std::string programCommand(const std::string& program) {
    const std::string emulator = PROGRAM_EMULATOR;
    return emulator.empty() ? quoted(program) : emulator + " " + quoted(program);
}

namespace {

// `start` is the shell text that starts the command: programCommand's, or a host program's.
ProgramRun runRedirected(const std::string& start, const std::string& directory,
                         const std::string& arguments, const std::string* redirection) {
    ScratchDirectory capture;
    const std::string outPath = capture.path() + "/out";
    const std::string errPath = capture.path() + "/err";
    const std::string output = redirection != nullptr ? *redirection : ">" + quoted(outPath);
    // The redirections belong to the command after &&, so a relative name in them is resolved in
    // `directory`. If cd fails, nothing starts and both captured texts are empty.
    const std::string command = "cd " + quoted(directory) + " && " + start + " " + arguments +
                                " </dev/null " + output + " 2>" + quoted(errPath);
    const int raw = std::system(command.c_str());
    ProgramRun run;
    run.out = redirection != nullptr ? "" : readWholeFile(outPath);
    run.err = readWholeFile(errPath);
    run.status = (raw != -1 && WIFEXITED(raw)) ? WEXITSTATUS(raw) : -1;
    return run;
}

}  // namespace

ProgramRun runProgram(const std::string& program, const std::string& directory,
                      const std::string& arguments) {
    return runRedirected(programCommand(program), directory, arguments, nullptr);
}

ProgramRun runShell(const std::string& directory, const std::string& script) {
    // Quoted, the script passes through the outer shell as the single argument that -c takes.
    return runRedirected("/bin/sh -c", directory, quoted(script), nullptr);
}

ProgramRun runProgramWithOutput(const std::string& program, const std::string& directory,
                                const std::string& redirection) {
    return runRedirected(programCommand(program), directory, "", &redirection);
}

namespace {

long long roundDivisor() {
    const char* setting = std::getenv("TEST_ROUND_DIVISOR");
    // atoll() gives 0 for text that is not a number; that, like a negative setting, counts as 1
    // below.
    const long long divisor = setting != nullptr ? std::atoll(setting) : 1;
    return divisor > 1 ? divisor : 1;
}

}  // namespace

long long testRounds(long long full) {
    // The division rounds down: 50 rounds with a divisor of 100 give 0, raised to 1.
    const long long rounds = full / roundDivisor();
    return rounds > 0 ? rounds : 1;
}

bool everyRound() {
    return roundDivisor() == 1;
}
