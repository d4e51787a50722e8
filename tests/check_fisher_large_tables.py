#!/usr/bin/env python3
"""Fisher's exact test on tables of every size the tallies allow (up to 2^57 records: two sets of
2^56), held against independent computations: scipy.stats.fisher_exact and exact integer sums for
small tables; exact integer sums for moderate ones (on both sides of where Boost.Math's exact
probabilities end) and for huge tables with a small margin; 40-digit sums of the probabilities
(mpmath) for tables just below and above 2^32 records; and near 2^56, where the standard
deviation is 10^7 and more and no sum of terms is feasible, 40-digit integrals of the
probabilities with the Euler-Maclaurin correction (see mp_tail). Then a tally of more than 2^32
records in one level through `comparison_summary compare`: every level has its p-value and
Holm's adjustment over all of them.

usage: check_fisher_large_tables.py TWO_PROPORTIONS_PROBE COMPARISON_SUMMARY
"""
import functools
import json
import math
import os
import random
import sys
import tempfile
from fractions import Fraction

import mpmath
from mpmath import mp, mpf
from scipy.stats import fisher_exact

import checks
import program_runner
from checks import check

probe, summary = sys.argv[1:3]
mp.dps = 40
TOLERANCE = Fraction(1, 10 ** 7)  # tables this close to the observed one's probability count


def close(mine, theirs, relative, absolute=1e-300):
    return abs(mine - theirs) <= max(relative * abs(theirs), absolute)


def margins(good_a, records_a, good_b, records_b):
    """rowA, column, total, lowest and highest count, mode."""
    r, c, n = records_a, good_a + good_b, records_a + records_b
    return r, c, n, max(0, c - (n - r)), min(r, c), (r + 1) * (c + 1) // (n + 2)


def exact_p(good_a, records_a, good_b, records_b):
    """The p-value as an exact sum in integers: every table with the observed margins whose
    weight C(rowA, x) C(rowB, column - x) is at most the observed one's times 1 + 1e-7. The
    weights from one to the next by their exact ratio."""
    r, c, n, low, high, _ = margins(good_a, records_a, good_b, records_b)
    weight = math.comb(r, low) * math.comb(n - r, c - low)
    weights = [weight]
    for x in range(low, high):
        weight = weight * (c - x) * (r - x) // ((x + 1) * (n - r - c + x + 1))
        weights.append(weight)
    bound = weights[good_a - low] * (1 + TOLERANCE)
    return float(Fraction(sum(w for w in weights if w <= bound), math.comb(n, c)))


@functools.lru_cache(maxsize=None)
def log_margins(r, c, n):
    g = mp.loggamma
    return g(r + 1) + g(n - r + 1) + g(c + 1) + g(n - c + 1) - g(n + 1)


def log_pmf(x, r, c, n):
    """ln P[X = x], x real, to 40 digits."""
    g = mp.loggamma
    return log_margins(r, c, n) - g(x + 1) - g(r - x + 1) - g(c - x + 1) - g(n - r - c + x + 1)


def standard_deviation(r, c, n):
    return mp.sqrt(mpf(r) * c * (n - r) * (n - c) / (mpf(n) ** 2 * (n - 1)))


def summed_tail(a, step, r, c, n):
    """Sum of the probabilities from a outward, term by term, until the rest (at most the last
    term times q / (1 - q), q the next ratio, as the ratios fall) is below 1e-30 of the sum. In
    integers: each term in units of 2^-256 of the first, from the one before by the exact ratio
    of neighbouring probabilities, rounded down."""
    low, high = max(0, c - (n - r)), min(r, c)
    fourth = n - r - c
    term, total, x = 1 << 256, 0, a
    while True:
        total += term
        if x == (high if step > 0 else low):
            break
        if step > 0:
            up, down = (c - x) * (r - x), (x + 1) * (fourth + x + 1)
        else:
            up, down = x * (fourth + x), (c - x + 1) * (r - x + 1)
        if up < down and term * up * 10 ** 30 <= total * (down - up):
            break
        term = term * up // down
        x += step
    return mpf(total) / (1 << 256) * mp.exp(log_pmf(a, r, c, n))


def integrated_tail(a, step, r, c, n):
    """The same tail as the integral of the probability continued by the gamma function, from
    half a step before a, with the midpoint rule's Euler-Maclaurin correction:
        sum over j >= 0 of F(j) = ∫ from -1/2 of F + F'(-1/2) / 24 - 7 F'''(-1/2) / 5760 + ...
    For F = exp(h), F' = h' F and F''' = (h'^3 + 3 h' h'' + h''') F. Where the standard deviation
    s is 10^5 or more and the tail starts within a few of them from the mode, |h'| < 10^-4 and the
    next term, 31 F^(5) / 967680, is below 1e-25 of the sum: the integral and two corrections are
    the sum to far more digits than a double holds. (Checked against summed_tail below, where
    both are feasible.)"""
    fourth = n - r - c
    start = log_pmf(a, r, c, n)

    def h_derivatives(u):
        x = a + step * (u)
        d1 = (mp.digamma(r - x + 1) + mp.digamma(c - x + 1) - mp.digamma(x + 1) -
              mp.digamma(fourth + x + 1))
        d2 = -sum(mp.polygamma(1, y + 1) for y in (x, r - x, c - x, fourth + x))
        d3 = (mp.polygamma(2, r - x + 1) + mp.polygamma(2, c - x + 1) - mp.polygamma(2, x + 1) -
              mp.polygamma(2, fourth + x + 1))
        return step * d1, d2, step * d3

    def f(u):
        return mp.exp(log_pmf(a + step * u, r, c, n) - start)

    h1, h2, h3 = h_derivatives(mpf(-0.5))
    scale = min(standard_deviation(r, c, n), 1 / max(abs(h1), mpf(10) ** -30))
    # To the support's end (the continued probability's arguments stay positive), far beyond
    # where it matters.
    end = mpf((min(r, c) - a) if step > 0 else (a - max(0, c - (n - r)))) + mpf(0.5)
    points = [mpf(-0.5)] + [scale * k for k in (1, 2, 4, 8, 16, 32, 64) if scale * k < end] + [end]
    integral = mp.quad(f, points)
    at = f(mpf(-0.5))
    total = integral + h1 * at / 24 - 7 * (h1 ** 3 + 3 * h1 * h2 + h3) * at / 5760
    return total * mp.exp(start)


def mp_tail(a, step, r, c, n):
    wide = standard_deviation(r, c, n) >= 100000
    return (integrated_tail if wide else summed_tail)(a, step, r, c, n)


def mp_p(good_a, records_a, good_b, records_b):
    """The p-value as this system defines it, to 40 digits: the observed side's tail from the
    observed table outward, and the far side's tables at most the observed one's probability
    times 1 + 1e-7; 1 where the observed table is that close to the mode's."""
    r, c, n, low, high, mode = margins(good_a, records_a, good_b, records_b)
    if records_a == 0 or records_b == 0 or c == 0 or c == n:
        return 1.0
    observed = log_pmf(good_a, r, c, n)
    if observed - log_pmf(mode, r, c, n) >= mp.log1p(-mpf(1e-7)):
        return 1.0
    bound = observed + mp.log1p(mpf(1e-7))
    outward = -1 if good_a < mode else 1
    p = mp_tail(good_a, outward, r, c, n)
    far = high if outward < 0 else low
    if log_pmf(far, r, c, n) <= bound:
        above, within = mode, far
        while abs(within - above) > 1:
            middle = (above + within) // 2
            if log_pmf(middle, r, c, n) <= bound:
                within = middle
            else:
                above = middle
        p += mp_tail(within, -outward, r, c, n)
    return float(min(p, 1))


def probe_values(lines):
    result = program_runner.run(probe, input="".join(line + "\n" for line in lines),
                                capture_output=True, text=True)
    check(result.returncode == 0, f"probe: status {result.returncode}: {result.stderr}")
    return [float(line.split()[-1]) for line in result.stdout.splitlines()]


def check_tables(tables, truth, relative, what):
    """Each table by the computation for any size ("wide") and by the command's own choice
    ("table": Boost.Math's up to 104,723 records, the other past it)."""
    lines = [f"{kind} {a} {b} {c} {d}" for (a, b, c, d) in tables for kind in ("wide", "table")]
    values = probe_values(lines)
    for i, table in enumerate(tables):
        expected = truth(*table)
        for kind, p in zip(("wide", "table"), values[2 * i:2 * i + 2]):
            check(close(p, expected, relative),
                  f"{what}: {kind} {table}: p {p!r}, expected {expected!r}")


# Small tables against scipy and exact sums: zeros in a row or a column, all Good, equal shares,
# the mode, both tails; and every table of two small sets.
SMALL = [
    (8, 9, 2, 7), (0, 10, 0, 10), (10, 10, 10, 10), (0, 10, 10, 10), (10, 10, 0, 10), (3, 10, 7, 10),
    (7, 10, 3, 10), (5, 10, 5, 10), (1, 2, 1, 2), (0, 1, 1, 1), (1, 1, 1, 1), (50, 100, 25, 50),
    (12, 40, 30, 100), (1, 3, 200, 600), (0, 1000, 3, 1000), (7, 13, 1, 29), (0, 5, 5, 5),
    (338, 636, 382, 630), (2, 7, 4, 9), (20, 21, 1, 21), (0, 0, 3, 5), (3, 5, 0, 0),
] + [(ga, na, gb, nb) for na in (1, 2, 5, 9) for nb in (1, 3, 9) for ga in range(na + 1)
     for gb in range(nb + 1)]
check_tables(SMALL, exact_p, 1e-13, "small, exact sum")
check_tables(SMALL, lambda *t: fisher_exact([[t[0], t[1] - t[0]], [t[2], t[3] - t[2]]]).pvalue,
             1e-12, "small, scipy")

# Moderate tables in exact integers: the last size Boost.Math computes exactly (104,723 records)
# and the first past it, the mode, each tail, far tails, zeros in a row and in a column, a row
# all Good, rows of very different sizes.
MODERATE = [
    (26000, 52361, 26500, 52362), (26000, 52362, 26500, 52362), (26000, 52362, 25500, 52362),
    (26181, 52362, 26181, 52362), (26181, 52362, 26300, 52362), (26181, 52362, 26100, 52362),
    (24000, 52362, 26000, 52362), (0, 60000, 40, 60000), (60000, 60000, 59950, 60000),
    (0, 60000, 0, 60000), (60000, 60000, 60000, 60000), (100, 1000, 10000, 110000),
    (1, 150000, 9, 150000), (3000, 200000, 3300, 200000),
]
check_tables(MODERATE, exact_p, 1e-14, "moderate, exact sum")

# Random tables of 50,000 to 200,000 records a set, past Boost.Math's exact probabilities, shares
# near each other as in real comparisons, to 40 digits.
generator = random.Random(7)
RANDOM = []
for _ in range(60):
    records_a, records_b = (generator.choice([50000, 120000, 200000]) for _ in "ab")
    share_a = generator.random()
    share_b = min(max(share_a + generator.gauss(0, 0.01), 0.0), 1.0)
    RANDOM.append((int(share_a * records_a), records_a, int(share_b * records_b), records_b))
check_tables(RANDOM, mp_p, 1e-13, "random, 40 digits")

# Huge tables with a small column, exactly: near 2^56 and 2^57 records the test is about the few
# Good records, which a binomial-like distribution places.
HUGE_SMALL_COLUMN = [
    (3, 2 ** 55, 10, 2 ** 55), (0, 2 ** 55, 5, 2 ** 55), (13, 2 ** 56, 0, 2 ** 56),
    (2000, 2 ** 55, 2300, 2 ** 55 + 12345), (4, 2 ** 32, 1, 2 ** 32 - 2), (7, 2 ** 56, 7, 2 ** 56),
]
check_tables(HUGE_SMALL_COLUMN, exact_p, 1e-14, "huge, small column, exact sum")

# The sum to 40 digits against the integral with its correction, where both can be had (a
# standard deviation of about 5,000 at 2^32 records, tails from the mode and from 3 and 10 of
# them out): the asymptotic form that the tables near 2^56 are held against is that sum.
for a, step, r, c, n in ((50000000, -1, 2 ** 31, 100030000, 2 ** 32),
                         (50015000, 1, 2 ** 31, 100030000, 2 ** 32),
                         (50064000, 1, 2 ** 31, 100030000, 2 ** 32)):
    summed, integrated = summed_tail(a, step, r, c, n), integrated_tail(a, step, r, c, n)
    check(abs(summed - integrated) <= mpf(10) ** -20 * summed,
          f"tail from {a} towards {step} of ({r}, {c}, {n}): summed {mpmath.nstr(summed, 25)}, "
          f"integrated {mpmath.nstr(integrated, 25)}")

# Just below and above 2^32 records (the old end of the test at 2^32 - 2), to 40 digits: the mode,
# near it, each tail, a far tail; and near 2^56 and 2^57, both tails, the mode, a tail far out,
# rows of different sizes.
HUGE = [
    (50000000, 2 ** 31 - 1, 50030000, 2 ** 31 - 1), (50030000, 2 ** 31 - 1, 50000000, 2 ** 31 - 1),
    (50000000, 2 ** 31, 50030000, 2 ** 31 - 1), (50000000, 2 ** 31, 50030000, 2 ** 31),
    (50015000, 2 ** 31, 50015000, 2 ** 31), (50014000, 2 ** 31, 50016000, 2 ** 31),
    (50000000, 2 ** 31 + 1, 50100000, 2 ** 31), (1000000, 2 ** 31, 1003000, 2 ** 31 + 7),
    (2 ** 54, 2 ** 55, 2 ** 54 + 10 ** 8, 2 ** 55), (2 ** 54 + 10 ** 8, 2 ** 55, 2 ** 54, 2 ** 55),
    (2 ** 54, 2 ** 55, 2 ** 54, 2 ** 55), (2 ** 54, 2 ** 55, 2 ** 54 + 30000000, 2 ** 55),
    (2 ** 55, 2 ** 56, 2 ** 55 + 2 * 10 ** 9, 2 ** 56), (2 ** 50, 2 ** 55, 2 ** 50 + 10 ** 7, 2 ** 56),
    (2 ** 40, 2 ** 56, 2 ** 40 + 4000000, 2 ** 56 - 5),
]
check_tables(HUGE, mp_p, 1e-13, "huge, 40 digits")

# The same table either way round has the same p-value.
swapped = [(t[2], t[3], t[0], t[1]) for t in HUGE]
for table, p, q in zip(HUGE, probe_values([f"wide {a} {b} {c} {d}" for a, b, c, d in HUGE]),
                       probe_values([f"wide {a} {b} {c} {d}" for a, b, c, d in swapped])):
    check(close(p, q, 1e-14), f"{table}: p {p!r}, the sets swapped {q!r}")


# A level of more than 2^32 records through the command: it has its p-value, and Holm's
# adjustment covers every level. The counts come from a tally document, as --from reads it.
def value(level, records, good):
    return {"value": level, "records": records, "good": good, "bad": records - good,
            "first_record": 1, "first_line": 1}


def tallied(path, levels):
    records = sum(r for r, g in levels)
    good = sum(g for r, g in levels)
    one = {"too_many_values": None, "values": [value(0, records, good)]}
    fields = {name: one for name in ("param1", "param2", "balance", "param6", "initialisation")}
    fields["generation"] = {"too_many_values": None,
                            "values": [value(k, r, g) for k, (r, g) in enumerate(levels)]}
    fields["scale"] = {"too_many_values": None, "values": [value(8, records, good)]}
    order = ("param1", "param2", "generation", "balance", "scale", "param6", "initialisation")
    return {"path": path, "identity": None, "records": records, "failure": None,
            "fields": {name: fields[name] for name in order}}


huge = 2 ** 32
levels_a = [(huge, huge // 2), (10, 5), (20, 4), (2 ** 40, 2 ** 39)]
levels_b = [(huge, huge // 2 + 150000), (10, 0), (20, 3), (2 ** 40, 2 ** 39 - 1500000)]
with tempfile.TemporaryDirectory() as scratch:
    with open(os.path.join(scratch, "huge.json"), "w") as out:
        json.dump({"format": "comparison-tally", "version": 1,
                   "files": [tallied("A.txt", levels_a), tallied("B.txt", levels_b)]}, out)
    result = program_runner.run(summary, ["--format", "json", "--quiet", "compare", "--from",
                                          "huge.json", "--field", "generation", "--levels", "4",
                                          "--a", "A.txt", "--b", "B.txt"], cwd=scratch,
                                capture_output=True, text=True)
    check(result.returncode == 0, f"compare of {huge} records: status {result.returncode}: "
                                  f"{result.stderr}")
    levels = json.loads(result.stdout)["levels"]
    expected = [mp_p(ga, na, gb, nb) for (na, ga), (nb, gb) in zip(levels_a, levels_b)]
    tested = sorted(range(len(expected)), key=lambda i: expected[i])
    holm, floor = [0.0] * len(expected), 0.0
    for rank, i in enumerate(tested):
        floor = max(floor, min(1.0, (len(expected) - rank) * expected[i]))
        holm[i] = floor
    for entry, p, adjusted in zip(levels, expected, holm):
        where = f"compare of {huge} records, level {entry['level']}"
        check(entry["p_value"] is not None and close(entry["p_value"], p, 1e-12),
              f"{where}: p_value {entry['p_value']!r}, expected {p!r}")
        check(entry["p_holm"] is not None and close(entry["p_holm"], adjusted, 1e-12),
              f"{where}: p_holm {entry['p_holm']!r}, expected {adjusted!r}")

sys.exit(checks.report("ok"))
