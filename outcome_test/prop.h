// The null-hypothesis simulation of the outcome tests.
#pragma once

#include <cstdint>

class DrawSource;

// The number of simulated configurations per call: sqrt(ln(2 / delta) * (50 / alpha)), truncated;
// 514 with the settings as they are.
int trialCount();

// How often a configuration of `drawCount` outcomes drawn at random (Good, Bad and Id equally
// likely) has a Good/Bad proportion at least `observedRatio`: the fraction of trialCount()
// configurations with at least one Bad draw and good / bad >= observedRatio. Flushes standard
// output first, so that all printed so far shows while the simulation runs. Draws come from the
// process's one sequence (processDraws()).
double prop(std::int64_t drawCount, double observedRatio);

// The same with the draws taken from `draws`.
double propWith(DrawSource& draws, std::int64_t drawCount, double observedRatio);

// The same with `trials` configurations instead of trialCount(), for a caller that wants a finer
// estimate than the report's; the draws continue the same sequence. NaN for fewer than one.
double propWith(DrawSource& draws, std::int64_t drawCount, double observedRatio, int trials);
