// The command line of comparison_summary, read with CLI11 and checked into a request.
#pragma once

#include <string>
#include <vector>

#include "level_tally.h"
#include "prop.h"
#include "summary.h"

enum class Subcommand { rank, outcome, report };
enum class Format { text, csv, json, markdown };

struct Request {
    Subcommand subcommand = Subcommand::rank;
    std::vector<std::string> directories;  // -C, in the order given
    Format format = Format::text;
    bool quiet = false;
    // Threads that read files and parts of files, and simulate, at the same time (--jobs); 1 is
    // the sequential run. The output is the same whatever the count.
    int jobs = 1;
    std::vector<std::string> inputs;  // the paths to read, in order; "-" is standard input
    // Of a ranking only:
    LevelField level = {nullptr, "", 0};
    std::string title;  // the family's name, or the files' paths joined by ", "
    // The figures after the text report (--detail); the machine formats always carry them.
    bool detail = false;
    // Of an outcome test only: the configurations simulated per scale value (--trials).
    int trials = trialCount();
    // Of an outcome test and the page: the generator of the simulated outcomes (--generator,
    // --seed).
    Generator generator;
    // Pictures: the chart of a ranking or an outcome test (--plot; empty for none), and the page
    // of a results folder (report DIR, empty for the working directory; -o, empty for standard
    // output).
    std::string plotPath;
    std::string reportDirectory;
    std::string reportOutput;
    // Whether the page shows when it was made (report --timestamp); SOURCE_DATE_EPOCH also does.
    bool timestamp = false;
};

// The most jobs --jobs takes: far more threads than any machine has cores gain nothing.
inline constexpr int maxJobs = 4096;

struct CommandLine {
    enum class Action { run, help, version, usageError } action = Action::run;
    std::string usageError;  // what is wrong, for Action::usageError
    Request request;
};

CommandLine readCommandLine(int argc, const char* const* argv);
