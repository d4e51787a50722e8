// The probability of one table of the hypergeometric distribution, as Boost.Math's pdf gives it,
// bit for bit, at a fraction of its cost for totals from 171 to 104,723.
#pragma once

// P[X = x] for X the number of the `r` marked items among `n` drawn from `total`, without
// replacement; x must lie in the support (max(0, n + r - total) to min(n, r)). Boost.Math's
// pdf(hypergeometric_distribution<double>(r, n, total), x) with double throughout: for totals up
// to 170 by its factorials, past 104,723 by its Lanczos approximation, and between by the
// factorisation into primes that Boost.Math uses there, step for step. Boost.Math copies its table
// of primes onto the stack at every prime it looks up (20 KB, some 10,000 times for a table of
// 100,000 records); here the table is made once.
double hypergeometricProbability(unsigned x, unsigned r, unsigned n, unsigned total);
