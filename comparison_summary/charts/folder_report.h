// What the page of a results folder shows: a summary of the best levels, then per family the state
// of each of its files and the rankings of its fields, then the outcome tests and the files read.
// Any section may instead hold the failure that stopped it; the others are complete all the same.
#pragma once

#include <cstdint>
#include <limits>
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

// "path:line: what", or "path: what" without a line: the diagnostic every program writes, the
// path shown as quotedPath() shows it.
std::string describeFailure(const SectionFailure& failure);

struct RankingSection {
    std::string field;                      // "generation", "balance" or "initialisation"
    std::optional<RankingSummary> ranking;  // empty where the section failed
    SectionFailure failure;
};

// What became of one of a family's four files.
struct FamilyFile {
    enum class State {
        read,     // to its end: `records` records (0: the file is empty)
        failed,   // `failures` say where and why
        missing,  // the family lacks it
        notRead,  // an earlier file of the family failed
    };
    std::string path;
    State state = State::notRead;
    std::int64_t records = 0;
    // Of a failed file, its failure; of a file read, the rankings that stopped in it all the same
    // (a level out of range stops only its own field). Each once.
    std::vector<SectionFailure> failures;
};

struct FamilyReport {
    std::string name;
    std::vector<FamilyFile> files;  // NAME2, NAME5, NAME25, NAME50
    // One per field; none for a family that lacks a file, which is not ranked.
    std::vector<RankingSection> rankings;
    bool complete() const {
        for (const FamilyFile& file : files) {
            if (file.state == FamilyFile::State::missing) {
                return false;
            }
        }
        return true;
    }
};

struct OutcomeSection {
    std::string path;
    std::optional<OutcomeSummary> outcome;  // empty where the section failed
    SectionFailure failure;
};

// The files the families lack, in order, each shown as quotedPath() shows it:
// "EM25/my_test_comp_loss.txt and EM50/my_test_comp_loss.txt".
std::string lackingText(const std::vector<const FamilyReport*>& families);

struct FolderReport {
    std::string folderName;  // the last component of the folder's absolute path
    std::vector<FamilyReport> families;
    std::vector<OutcomeSection> outcomes;
    std::vector<FileRead> files;  // every file read, once each, with its records
    // When the page was made, as "2026-01-31 12:00:00 UTC"; empty for a page without a time, which
    // is the same bytes on every run.
    std::string madeAt;
    // How long the run took, reading and tallying included; shown with madeAt, NaN for not shown.
    double seconds = std::numeric_limits<double>::quiet_NaN();
    // With --against, the comparison with the other folder.
    std::optional<FolderComparison> comparison;
};
