// What a ranking and an outcome test find in the tallies of their files: exactly what reading the
// files finds, failures included.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "file_tally.h"
#include "input_failure.h"
#include "level_tally.h"
#include "run_outcome_test.h"

// A ranking of one field taken through the tallies of its files in order, as tallyLevels() reads
// them: each file ranks whole, or the ranking stops in it, as the reading would stop, at the first
// record whose scale value is not one of the five or whose level is not allowed (the scale tested
// first), else at the file's own failure. The tallies must hold the scale field and the level's.
class RankingOfFiles {
  public:
    explicit RankingOfFiles(const LevelField& level);

    // Takes the next file; returns where the ranking stopped in it, if it did. Files after a
    // failure change nothing.
    const std::optional<InputFailure>& add(const FileTally& file);

    // Where the ranking would stop in `file` if it were taken next, and the record it stops at
    // (one past the last record for the file's own failure); changes nothing. For several fields
    // ranked from one reading, which stops at the first record that stops any of them.
    struct Stop {
        std::int64_t record = 0;
        InputFailure failure;
    };
    std::optional<Stop> stopIn(const FileTally& file) const;

    // What tallyLevels() gives for the files added: the tally (complete where no file failed; the
    // number of files that ranked whole is fileRecords.size()) and the failure.
    FieldTally result() const;

  private:
    LevelField level_;
    std::size_t field_;
    LevelTally tally_;
    std::optional<InputFailure> failure_;
    // With seen levels: each value's records and Good records so far, in ascending order.
    std::map<std::int32_t, std::pair<std::int64_t, std::int64_t>> seen_;
};

// Where a ranking of `level` stops in `file` alone: RankingOfFiles over that one file.
std::optional<InputFailure> rankingFailure(const FileTally& file, const LevelField& level);

// Of several rankings of the same files: where the first of them stops in `file`, taken next by
// all (at the earliest record; on the same record, the first of `rankings`).
std::optional<InputFailure> firstStop(const std::vector<RankingOfFiles>& rankings,
                                      const FileTally& file);

// RankingOfFiles over `files`, in order.
FieldTally levelTallyOf(const std::vector<FileTally>& files, const LevelField& level);

// tallyOutcomes() of one file: its failure, or its counts in `tally`.
std::optional<InputFailure> outcomeTallyOf(const FileTally& file, OutcomeTally& tally);
