// The command line of comparison_summary, read with CLI11 and checked into a request.
#pragma once

#include <string>
#include <vector>

#include "level_tally.h"
#include "prop.h"
#include "summary.h"

enum class Subcommand { rank, outcome, report, compare };
enum class Format { text, csv, json, markdown };

// A folder the command line names, other than -C's: checked once the -C folders are entered, as
// it is relative to the last of them. `words` is how the command line gave it ("--root DIR").
struct FolderArgument {
    std::string words;
    std::string path;
};

struct Request {
    Subcommand subcommand = Subcommand::rank;
    std::vector<std::string> directories;  // -C, in the order given
    // Every value of an option or argument of the type DIR (but -C's): each must be a folder that
    // can be entered, or the command line is wrong.
    std::vector<FolderArgument> folders;
    Format format = Format::text;
    bool quiet = false;
    // Threads that read files and parts of files, and simulate, at the same time (--jobs); 1 is
    // the sequential run. The output is the same whatever the count.
    int jobs = 1;
    std::vector<std::string> inputs;  // the paths to read, in order; "-" is standard input
    // Of a ranking only:
    LevelField level = {nullptr, "", 0};
    std::string title;  // the family's name, or the files' paths joined by ", "
    // Of a comparison only: the second set's inputs and title (the first set's are the above).
    std::vector<std::string> inputsB;
    std::string titleB;
    // The figures after the text report (--detail); the machine formats always carry them.
    bool detail = false;
    // Of an outcome test only: the configurations simulated per scale value (--trials).
    int trials = trialCount();
    // Of an outcome test and the page: the generator of the simulated outcomes (--generator,
    // --seed).
    Generator generator;
    // Pictures: the chart of a ranking or an outcome test (--plot; empty for none), and the page
    // of a results folder (report DIR, empty for the working directory; -o, empty for standard
    // output). A chart's name ends in .svg and a page's in .html or .htm, so that neither can be
    // taken for an input by mistake.
    std::string plotPath;
    std::string reportDirectory;
    std::string againstDirectory;  // report --against DIR: the folder to compare with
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
