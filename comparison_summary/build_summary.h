// From the tallies that the fixed programs also use to the summary model that every writer takes.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "level_tally.h"
#include "prop.h"
#include "run_outcome_test.h"
#include "stop_request.h"
#include "summary.h"

RankingSummary rankingSummary(const std::string& title, const LevelField& level,
                              const std::vector<std::string>& paths, const LevelTally& tally);

// The outcome test of one file, each scale value simulated with `trials` configurations, each file
// from the untouched generator as outcome_test_loss draws for it alone. With rand(), the five
// scale values are simulated at the same time with up to `jobs` threads, each from where the one
// before it ends in the one sequence, reached by a jump, so that the fractions are those of one
// job; where the sequence cannot be jumped (draw_source.h), and for one job, in order. With
// mt19937 each scale value draws from a generator of its own, so the fractions are the same
// whatever `jobs`. With `text` not null, prints each scale value's block there: in order, as soon
// as it is known; at the same time, in order once all are known. With `stop`, the simulation ends
// early once it is requested, after the block of configurations in hand: the summary is then of
// no use, and the caller drops it.
OutcomeSummary untouchedOutcomeSummary(const std::string& path, const OutcomeTally& tally,
                                       std::FILE* text, int trials, int jobs,
                                       const Generator& generator,
                                       const StopRequest* stop = nullptr);
