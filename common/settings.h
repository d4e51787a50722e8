// Program-wide settings of the confidence statements.
//
// Both are single precision on purpose: every computation widens them to double exactly as stored,
// so delta enters as 0.009999999776482582 and alpha as 0.0010000000474974513, and the printed
// bounds and the simulation's trial count follow from those widened values.
#pragma once

// Error probability of the confidence statements (level-ranking half-width, simulation).
inline constexpr float delta = 0.01f;

// Precision of the simulated fraction; with delta it fixes the simulation's trial count.
inline constexpr float alpha = 0.001f;
