// From the tallies that the fixed programs also use to the summary model that every writer takes.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "level_tally.h"
#include "prop.h"
#include "run_outcome_test.h"
#include "summary.h"

class DrawSource;

RankingSummary rankingSummary(const std::string& title, const LevelField& level,
                              const std::vector<std::string>& paths, const LevelTally& tally);

// Simulates each scale value of one file's tally with `draws`, `trials` configurations each
// (outcome_test_loss's count by default). With `text` not null, prints each scale value's block
// there as soon as it is known, as outcome_test_loss does.
OutcomeSummary outcomeSummary(const std::string& path, const OutcomeTally& tally, DrawSource& draws,
                              std::FILE* text, int trials = trialCount());

// outcomeSummary() with the draws of untouchedDraws(), the five scale values simulated at the same
// time with up to `jobs` threads: each from where the one before it ends in the one sequence,
// reached by a jump, so that the fractions are those of one job. Where the sequence cannot be
// jumped (draw_source.h), and for one job, they are simulated in order. With `text`, the blocks
// are printed in order once all are known.
OutcomeSummary untouchedOutcomeSummary(const std::string& path, const OutcomeTally& tally,
                                       std::FILE* text, int trials, int jobs);
