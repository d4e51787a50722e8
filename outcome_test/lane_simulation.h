// The simulation's inner loop, run on eight stretches of the one rand() sequence side by side.
//
// A call of prop makes trials x drawCount draws, configuration after configuration. Stepping one
// recurrence gives at most three values per vector addition (each value depends on the one three
// back). Instead, the configurations are dealt out in eight equal runs, and each run's start is
// reached by a jump (feedback_jump.h): lane j of a vector then steps run j, so one addition of
// eight-lane vectors makes eight values, and every lane meets a configuration boundary at the same
// step. The counts come out exactly as if the sequence were drawn in order.
#pragma once

#include <cstdint>

#include "additive_feedback_generator.h"

inline constexpr int laneCount = 8;

// Simulates `configurations` configurations of `drawCount` (>= 1) draws in each lane, lane j
// starting from starts[j]. Returns how many of all of them are at least as favourable as
// `observedRatio`, and in `lastEnd` the window after the last lane's run.
int simulateInLanes(const feedback::Window (&starts)[laneCount], std::int64_t drawCount,
                    int configurations, double observedRatio, feedback::Window& lastEnd);
