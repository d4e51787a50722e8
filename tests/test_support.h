// Helpers shared by the tests: scratch directories, files, and running the built programs.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// A fresh directory under the system's temporary directory, removed with its contents on
// destruction.
class ScratchDirectory {
  public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return path_; }
    // Writes `content` to `relative` below the directory, creating parent directories.
    std::string write(const std::string& relative, const std::string& content) const;

  private:
    std::string path_;
};

std::string readWholeFile(const std::string& path);

struct ProgramRun {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or -1 if the program did not exit normally
};

// The shell words that start `program`, one of the programs the build made: its quoted path,
// after the emulator that runs the tests where the build is for another processor. For shell
// commands that start a program in a pipeline or with redirections of their own.
std::string programCommand(const std::string& program);

// Runs `program`, one of the programs the build made, with `arguments` (already shell-quoted
// where needed) in `directory`, standard input from /dev/null, and captures both output streams.
ProgramRun runProgram(const std::string& program, const std::string& directory,
                      const std::string& arguments = "");

// Runs the shell command `script` (the host's /bin/sh) in `directory`, standard input from
// /dev/null, and captures both output streams. Built programs in it start as programCommand says.
ProgramRun runShell(const std::string& directory, const std::string& script);

// Runs `program` in `directory` with standard output redirected as `redirection` says (for
// example ">/dev/full" or ">&-"); captures standard error only.
ProgramRun runProgramWithOutput(const std::string& program, const std::string& directory,
                                const std::string& redirection);

// What the reader expected where a record was cut off after its first n + 1 fields (n = 0 to 9):
// the words of its "record cut off: expected ..., found the end of the file" diagnostic.
extern const char* const expectedAfterCutOff[10];

// How many rounds a long random loop runs: `full`, divided by the environment's
// TEST_ROUND_DIVISOR (a whole number, default 1) but never below 1. Emulated targets and the
// sanitizers' build run the suite with a divisor, so that it ends in time: fewer rounds of each
// kind of case, never fewer kinds. The plain builds run every round.
long long testRounds(long long full);

// Whether the suite runs every round (TEST_ROUND_DIVISOR is 1 or unset). Where it does not, a test
// whose cases are rounds of one kind but not a loop of testRounds() (several --jobs values against
// --jobs 1, say: the threads are the same on every target) runs fewer of them.
bool everyRound();

// `all` where the suite runs every round, `fewer` where it does not.
template <typename T>
std::vector<T> everyRoundOr(std::vector<T> all, std::vector<T> fewer) {
    return everyRound() ? std::move(all) : std::move(fewer);
}

// The page of a results folder but for the time the run took, which it gives ("took 0.012 s"), so
// that two runs' pages can be compared.
std::string withoutRunTime(std::string page);

// Shell-quotes one word.
std::string quoted(const std::string& word);

// The bits of a float, for comparing values exactly: NaNs, and the sign of zero, included.
inline std::uint32_t bitsOf(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}
