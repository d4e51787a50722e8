// How far a simulated fraction strays from the probability it estimates.
#pragma once

// The standard error of the fraction of `trials` independent configurations that count, when
// each counts with probability `probability`: sqrt(p (1 - p) / trials). About two thirds of
// simulated fractions lie within one standard error of p, and nearly all within three. NaN for
// fewer than one trial.
double simulatedFractionStandardError(double probability, long long trials);

// How many standard errors `fraction` lies from `probability`: |fraction - probability| /
// standardError, 0 where the two are equal (also for a standard error of 0), +infinity where they
// differ and the standard error is 0, NaN where either is NaN.
double standardErrorsFromProbability(double fraction, double probability, double standardError);

// A simulated fraction further than this many standard errors from the probability it estimates
// is suspect: by chance alone that happens in fewer than 3 of 1,000 runs.
inline constexpr double suspectStandardErrors = 3.0;
