// What the page of a results folder shows: per family the rankings of its fields, then the outcome
// tests, the files read and the run time. Any section may instead hold the failure that stopped
// it; the others are complete all the same.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "folder_comparison.h"
#include "summary.h"

// Why a section has no result: the file, the line (0 where there is none, as for a file that could
// not be opened) and what was wrong, as the reader or the tally says it.
struct SectionFailure {
    std::string path;
    long line = 0;
    std::string what;
};

// "path:line: what", or "path: what" without a line: the diagnostic every program writes.
std::string describeFailure(const SectionFailure& failure);

struct RankingSection {
    std::string field;                      // "generation", "balance" or "initialisation"
    std::optional<RankingSummary> ranking;  // empty where the section failed
    SectionFailure failure;
};

struct FamilyReport {
    std::string name;
    std::vector<RankingSection> rankings;
};

struct OutcomeSection {
    std::string path;
    std::optional<OutcomeSummary> outcome;  // empty where the section failed
    SectionFailure failure;
};

struct FolderReport {
    std::string directory;  // as the user gave it
    std::vector<FamilyReport> families;
    std::vector<OutcomeSection> outcomes;
    std::vector<FileRead> files;  // every file read, once each, with its records
    double seconds = 0;           // how long the run took, reading and tallying included
    // With --against, the comparison with the other folder.
    std::optional<FolderComparison> comparison;
};
