// What a ranking and an outcome test find in the tallies of their files: exactly what reading the
// files finds, failures included.
#pragma once

#include <optional>
#include <vector>

#include "file_tally.h"
#include "input_failure.h"
#include "level_tally.h"
#include "run_outcome_test.h"

// Where a ranking of `level` stops in `file`, as tallyLevels() would stop: at the first record
// whose scale value is not one of the five or whose level is out of range (the scale tested
// first), else at the file's own failure. None where the file ranks whole. The tally must hold
// the scale field and the level's field.
std::optional<InputFailure> rankingFailure(const FileTally& file, const LevelField& level);

// rankingFailure() of several fields read at once: the failure of the one whose ranking stops
// first (at the earliest record; on the same record, the first field in `levels`), as a reading
// for all of them stops there.
std::optional<InputFailure> rankingFailure(const FileTally& file,
                                           const std::vector<LevelField>& levels);

// tallyLevels() over the files of `files`, in order: the files before the first one that fails,
// and its failure. The number of files that ranked whole is fileRecords.size().
FieldTally levelTallyOf(const std::vector<FileTally>& files, const LevelField& level);

// tallyOutcomes() of one file: its failure, or its counts in `tally`.
std::optional<InputFailure> outcomeTallyOf(const FileTally& file, OutcomeTally& tally);
