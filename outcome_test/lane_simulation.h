// The simulation's inner loop, run on 8 or 16 stretches of the one rand() sequence side by side.
//
// A call of prop makes trials x drawCount draws, configuration after configuration. Stepping one
// recurrence gives at most three values per vector addition (each value depends on the one three
// back). Instead, the configurations are dealt out in equal runs, one a lane, and each run's start
// is reached by a jump (feedback_jump.h): lane j of a vector then steps run j, so one addition of
// vectors makes as many values as there are lanes, and every lane meets a configuration boundary
// at the same step. The counts come out exactly as if the sequence were drawn in order.
#pragma once

#include <cstdint>

#include "additive_feedback_generator.h"

inline constexpr int maxLaneCount = 16;

// 16 where the processor has AVX-512, whose vectors hold 16 values, and 8 elsewhere (AVX2 or
// plain code). Either count gives the same results on any processor; this one is the fastest.
int fastestLaneCount();

// Simulates `configurations` configurations of `drawCount` (>= 1) draws in each of `lanes` (8 or
// 16) lanes, lane j starting from starts[j]. Returns how many of all of them are at least as
// favourable as `observedRatio`, and in `lastEnd` the window after the last lane's run.
int simulateInLanes(int lanes, const feedback::Window* starts, std::int64_t drawCount,
                    int configurations, double observedRatio, feedback::Window& lastEnd);
