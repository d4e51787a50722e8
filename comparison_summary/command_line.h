// The command line of comparison_summary, read with CLI11 and checked into a request.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "level_tally.h"
#include "progress_meter.h"
#include "prop.h"
#include "summary.h"

enum class Subcommand { rank, outcome, report, compare, tally, cache };
enum class CacheAction { stats, prune };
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
    // The line on standard error that shows how far a long run has got: shown where standard error
    // is a terminal (automatic), always (--progress) or never (--no-progress, --quiet).
    MeterChoice progress = MeterChoice::automatic;
    // A file that fails is left out, said in the report, and the run goes on (--keep-going).
    bool keepGoing = false;
    // Threads that read files and parts of files, and simulate, at the same time (--jobs); 1 is
    // the sequential run. The output is the same whatever the count.
    int jobs = 1;
    std::vector<std::string> inputs;  // the paths to read, in order; "-" is standard input
    // Which of the inputs (and of inputsB) are a family's files, by index: named plain, each is
    // read compressed (".gz", ".zst") where only that form is there, found once the -C folders
    // are entered. A file named on the command line is read as named, so a tally, which mixes
    // families and files, marks only some of its inputs.
    std::vector<std::size_t> familyInputs;
    std::vector<std::size_t> familyInputsB;
    // Of a ranking only: its field, and every field ranked from the one reading (--field A,B or
    // all), the first of them `level`. The page's fields (report --fields) too.
    LevelField level = {nullptr, "", 0};
    std::vector<LevelField> fields;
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
    // Tally documents that the inputs are taken from instead of the files (--from), in order;
    // with --verify, each file on disk must still be the one its tally was made of.
    std::vector<std::string> tallyInputs;
    bool verify = false;
    // Of a tally only: where the document goes (-o; empty for standard output).
    std::string tallyOutput;
    // The cache of tallies (--cache, else the environment's COMPARISON_SUMMARY_CACHE; empty for
    // none); --cache-rebuild starts it anew. Of the cache subcommand, the cache it looks at.
    std::string cachePath;
    bool cacheRebuild = false;
    CacheAction cacheAction = CacheAction::stats;
};

inline constexpr const char* commandName = "comparison_summary";

// Whether the run keeps its tallies in the cache: not where they are taken from documents, which
// it reads instead of the files.
inline bool usesCache(const Request& request) {
    return !request.cachePath.empty() && request.tallyInputs.empty() &&
           request.subcommand != Subcommand::cache;
}

// The environment variable that names the cache where --cache does not.
inline constexpr const char* cacheVariable = "COMPARISON_SUMMARY_CACHE";

// The most jobs --jobs takes: far more threads than any machine has cores gain nothing.
inline constexpr int maxJobs = 4096;

struct CommandLine {
    enum class Action { run, help, version, usageError } action = Action::run;
    std::string usageError;  // what is wrong, for Action::usageError
    Request request;
};

CommandLine readCommandLine(int argc, const char* const* argv);
