// How far a simulated fraction strays from the probability it estimates.
#pragma once

// The standard error of the fraction of `trials` independent configurations that count, when
// each counts with probability `probability`: sqrt(p (1 - p) / trials). About two thirds of
// simulated fractions lie within one standard error of p, and nearly all within three. NaN for
// fewer than one trial.
double simulatedFractionStandardError(double probability, long long trials);
