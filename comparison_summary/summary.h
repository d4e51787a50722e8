// What comparison_summary finds in its input, before it is written in any format: the ranking of
// one field's levels, and the outcome test of one file. Every writer (text, CSV, JSON, Markdown,
// the charts and the page of a results folder) works from these and from nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A file that was read, and how many records it held.
struct FileRead {
    std::string path;
    std::int64_t records = 0;
};

// A file that a run with --keep-going left out, and why: the diagnostic the run printed for it.
struct FileFailure {
    std::string path;
    long line = 0;  // 0 where the failure has no line (the file could not be opened)
    std::string what;
};

// One level of a ranking. Levels without records have no share and no interval: `records` is 0
// and the figures below are NaN.
struct LevelSummary {
    int level = 0;
    std::int64_t records = 0;
    std::int64_t good = 0;
    // good / records; the text report prints the share the fixed programs print (1e+06 % for
    // an empty level), the other formats this one.
    double share = 0;
    // The two-sided Hoeffding half-width for this level alone, sqrt(ln(2 / delta) / (2 records)).
    double hoeffdingHalfWidth = 0;
    // The exact (Clopper-Pearson) interval at confidence 1 - delta.
    double exactLow = 0;
    double exactHigh = 0;
};

struct RankingSummary {
    std::string title;  // the family's name, or the files' paths joined by ", "
    // The files the title joins, as given (those left out included), so that a file left out
    // is still shown in it; empty where the title is a family's name or one the user gave, and
    // where it joins just the files read (shownTitle() then finds them in `files`).
    std::vector<std::string> titlePaths;
    std::string field;  // the ranked field's name, as in the report heading
    std::vector<FileRead> files;
    std::int64_t recordCount = 0;
    // In ranked order, exactly as the report lists them (the exchange sort, empty levels first).
    std::vector<LevelSummary> ranked;
    // The report's closing half-width, as a fraction: for a share estimated from all records.
    double halfWidth = 0;
    double delta = 0;  // the error probability, widened from its single-precision setting
};

// Which generator draws the simulated outcomes of an outcome test.
enum class GeneratorKind {
    rand,     // the C library's rand() sequence, never seeded: the fixed programs' fractions
    mt19937,  // Boost.Random's mt19937, one generator per scale value (twister_draws.h)
};

struct Generator {
    GeneratorKind kind = GeneratorKind::rand;
    std::uint32_t seed = 1;  // of mt19937 only: rand() is never seeded
};

// "rand" or "mt19937", as --generator names them.
inline const char* generatorName(GeneratorKind kind) {
    return kind == GeneratorKind::mt19937 ? "mt19937" : "rand";
}

// One scale value of an outcome test.
struct ScaleSummary {
    int scale = 0;
    std::int64_t total = 0;
    std::int64_t good = 0;
    std::int64_t bad = 0;
    std::int64_t id = 0;
    // 100 x count / total as the report computes them; NaN where total is 0.
    double goodPercent = 0;
    double badPercent = 0;
    double idPercent = 0;
    double observedRatio = 0;  // good / bad in double: +inf for no Bad, NaN for neither
    double fraction = 0;       // the simulated fraction of `trials` configurations
    int trials = 0;
    // The probability that the simulation estimates, computed exactly, and the simulated
    // fraction's standard error sqrt(p (1 - p) / trials) for that p.
    double exactProbability = 0;
    double standardError = 0;
    // |fraction - exactProbability| / standardError: 0 where the two are equal, +infinity where
    // they differ with a standard error of 0, NaN where a figure is not known. More than 3 makes
    // the fraction suspect: the simulation rarely strays that far by chance, a biased generator
    // does.
    double standardErrors = 0;
    bool suspect = false;
};

struct OutcomeSummary {
    FileRead file;
    // The records whose scale value is none of 2, 4, 8, 16, 32: read (and counted in
    // file.records) but not part of the test.
    std::int64_t skipped = 0;
    Generator generator;
    std::vector<ScaleSummary> scales;  // 2, 4, 8, 16, 32 in that order
};
