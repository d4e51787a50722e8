#!/usr/bin/env python3
"""The figures of two result sets compared, held against an independent computation: Fisher's
exact test against scipy.stats.fisher_exact and, for tables small enough, against exact sums of
the hypergeometric probabilities in integers; the Wilson and Newcombe intervals against their
formulas computed here; Holm's adjustment against its definition. Then `comparison_summary
compare` in JSON on folders and files: every level's counts, shares, figures and positions
against the same computation from the counts that `rank` reports for each set alone, and against
counts taken here from a small file with negative and sparse levels.

usage: check_two_proportions.py TWO_PROPORTIONS_PROBE COMPARISON_SUMMARY EXAMPLES_DIR
"""
import csv
import io
import json
import math
import os
import random
import shutil
import sys
import tempfile
from fractions import Fraction

from scipy.stats import fisher_exact, norm

import checks
import program_runner
from checks import check

probe, summary, examples = sys.argv[1:4]

# The programs' error probability: 0.01 in single precision, widened to double.
DELTA = 0.009999999776482582
Z = norm.isf(DELTA / 2)


def close(mine, theirs, relative, absolute=0.0):
    if math.isnan(mine) or math.isnan(theirs):
        return math.isnan(mine) and math.isnan(theirs)
    return abs(mine - theirs) <= max(relative * abs(theirs), absolute)


def wilson(good, records):
    if records == 0:
        return math.nan, math.nan
    p = good / records
    scale = 1 + Z * Z / records
    centre = (p + Z * Z / (2 * records)) / scale
    half = Z / scale * math.sqrt(p * (1 - p) / records + Z * Z / (4 * records * records))
    return (0.0 if good == 0 else max(0.0, centre - half),
            1.0 if good == records else min(1.0, centre + half))


def newcombe(good_a, records_a, good_b, records_b):
    """Newcombe's hybrid score interval of share_b - share_a."""
    if records_a == 0 or records_b == 0:
        return math.nan, math.nan
    low_a, high_a = wilson(good_a, records_a)
    low_b, high_b = wilson(good_b, records_b)
    share_a, share_b = good_a / records_a, good_b / records_b
    difference = share_b - share_a
    return (difference - math.sqrt((share_b - low_b) ** 2 + (high_a - share_a) ** 2),
            difference + math.sqrt((high_b - share_b) ** 2 + (share_a - low_a) ** 2))


# Past 104,723 records scipy's probabilities (from Boost.Math's approximation there) lose digits:
# 1e-11 of the p-value at 10^5 records, 2e-7 at 4 x 10^9. Such tables are held to scipy that
# loosely here, and to 40 digits in check_fisher_large_tables.py.
EXACT_IN_SCIPY = 104723


def scipy_tolerance(records_a, records_b, relative):
    return relative if records_a + records_b <= EXACT_IN_SCIPY else 1e-6


def fisher(good_a, records_a, good_b, records_b):
    table = [[good_a, records_a - good_a], [good_b, records_b - good_b]]
    return fisher_exact(table, alternative="two-sided").pvalue


def fisher_exact_sum(good_a, records_a, good_b, records_b):
    """The two-sided p-value as an exact sum: every table with the observed margins whose
    probability is at most the observed one's (times 1 + 1e-7, for tables equally probable)."""
    total, column = records_a + records_b, good_a + good_b
    weight = {x: math.comb(records_a, x) * math.comb(records_b, column - x)
              for x in range(max(0, column - records_b), min(records_a, column) + 1)}
    bound = Fraction(weight[good_a]) * (1 + Fraction(1, 10 ** 7))
    tail = sum(w for w in weight.values() if w <= bound)
    return float(Fraction(tail, math.comb(total, column)))


def holm(p_values):
    tested = sorted((p, i) for i, p in enumerate(p_values) if not math.isnan(p))
    adjusted = [math.nan] * len(p_values)
    floor = 0.0
    for rank, (p, i) in enumerate(tested):
        floor = max(floor, min(1.0, (len(tested) - rank) * p))
        adjusted[i] = floor
    return adjusted


def probe_lines(lines):
    result = program_runner.run(probe, input="".join(line + "\n" for line in lines),
                                capture_output=True, text=True)
    check(result.returncode == 0, f"probe: status {result.returncode}: {result.stderr}")
    return [[float(word) for word in line.split()] for line in result.stdout.splitlines()]


# Tables (good_a, records_a, good_b, records_b): zeros, all Good, equal shares, symmetric
# tables, tiny and large counts, tails far out.
TABLES = [
    (8, 9, 2, 7), (0, 10, 0, 10), (10, 10, 10, 10), (0, 10, 10, 10), (10, 10, 0, 10),
    (3, 10, 7, 10), (7, 10, 3, 10), (5, 10, 5, 10), (1, 2, 1, 2), (0, 1, 1, 1), (1, 1, 0, 1),
    (1, 1, 1, 1), (50, 100, 25, 50), (12, 40, 30, 100), (1, 3, 200, 600), (0, 1000, 3, 1000),
    (7, 13, 1, 29), (0, 5, 5, 5), (250, 500, 500, 1000), (338, 636, 382, 630), (140, 287, 247, 496),
    (1, 1000000, 0, 1), (0, 1, 999999, 1000000), (3, 1000000, 10, 1000000),
    (500000, 1000000, 501000, 1000000), (500000, 1000000, 500000, 1000000),
    (123456, 1000000, 124000, 1000000), (1000000, 1000000, 999990, 1000000),
    (400000, 1000000, 800000, 2000000), (2, 2000000, 2000000, 2000000), (0, 3, 0, 7),
    (50000000, 100000000, 50010000, 100000000), (1000000000, 2000000000, 1000100000, 2000000000),
    (2, 7, 4, 9), (20, 21, 1, 21), (0, 0, 3, 5), (3, 5, 0, 0),
]
for good_a, records_a, good_b, records_b in TABLES:
    name = f"table {good_a}/{records_a} against {good_b}/{records_b}"
    (low_a, high_a, low_b, high_b, low, high, p), = probe_lines(
        [f"table {good_a} {records_a} {good_b} {records_b}"])
    for mine, theirs, what in zip(
            (low_a, high_a, low_b, high_b, low, high),
            wilson(good_a, records_a) + wilson(good_b, records_b) +
            newcombe(good_a, records_a, good_b, records_b),
            ("Wilson low of A", "Wilson high of A", "Wilson low of B", "Wilson high of B",
             "difference low", "difference high")):
        check(close(mine, theirs, 1e-12, 1e-15), f"{name}: {what} {mine!r}, formula {theirs!r}")
    expected = fisher(good_a, records_a, good_b, records_b)
    check(close(p, expected, scipy_tolerance(records_a, records_b, 1e-9), 1e-300),
          f"{name}: Fisher p {p!r}, scipy {expected!r}")
    if records_a + records_b <= 4000 and records_a > 0 and records_b > 0:
        exact = fisher_exact_sum(good_a, records_a, good_b, records_b)
        check(close(p, exact, 1e-12, 1e-300), f"{name}: Fisher p {p!r}, exact sum {exact!r}")

# Every table of two small sets against the exact sums: each tie and each mode.
small = [(ga, na, gb, nb) for na in (1, 2, 5, 9) for nb in (1, 3, 9)
         for ga in range(na + 1) for gb in range(nb + 1)]
for (ga, na, gb, nb), (*_, p) in zip(small, probe_lines([f"table {t[0]} {t[1]} {t[2]} {t[3]}"
                                                         for t in small])):
    exact = fisher_exact_sum(ga, na, gb, nb)
    check(close(p, exact, 1e-12), f"table {ga}/{na} against {gb}/{nb}: Fisher p {p!r}, exact {exact!r}")
    expected = fisher(ga, na, gb, nb)
    check(close(p, expected, 1e-12), f"table {ga}/{na} against {gb}/{nb}: Fisher p {p!r}, scipy {expected!r}")

# Random tables of every size class, shares near each other as in real comparisons.
generator = random.Random(5)
tables = []
for _ in range(300):
    records_a, records_b = (generator.choice([5, 50, 500, 5000, 50000, 200000]) for _ in "ab")
    share_a = generator.random()
    share_b = min(max(share_a + generator.gauss(0, 0.05), 0.0), 1.0)
    tables.append((int(share_a * records_a), records_a, int(share_b * records_b), records_b))
for table, (*_, p) in zip(tables, probe_lines(["table %d %d %d %d" % t for t in tables])):
    expected = fisher(*table)
    check(close(p, expected, scipy_tolerance(table[1], table[3], 1e-12), 1e-300),
          f"table {table}: Fisher p {p!r}, scipy {expected!r}")

HOLM = [[0.01, 0.04, 0.03, 0.2], [0.5], [0.02, 0.02, 0.02], [0.3, math.nan, 0.001, 0.04, math.nan],
        [0.9, 0.8, 0.7, 0.6], [1e-300, 0.5, 1.0], []]
for values, adjusted in zip(HOLM, probe_lines(["holm " + " ".join(repr(v) for v in values)
                                                for values in HOLM])):
    expected = holm(values)
    check(len(adjusted) == len(expected) and all(close(m, e, 1e-15) for m, e in
                                                 zip(adjusted, expected)),
          f"holm {values}: {adjusted}, expected {expected}")


def run_json(arguments, cwd):
    result = program_runner.run(summary, ["--format", "json", "--quiet"] + arguments, cwd=cwd,
                                capture_output=True)
    check(result.returncode == 0, f"{arguments}: status {result.returncode}: {result.stderr!r}")
    return json.loads(result.stdout)


def check_comparison(document, sides, name):
    """`sides`: for A and B, {level: (records, good, position or None)}."""
    check(document["command"] == "compare", f"{name}: command {document['command']!r}")
    # The single-precision setting as its shortest text, as rank's documents write it.
    check(document["delta"] == 0.01, f"{name}: delta {document['delta']!r}")
    levels = sorted(set(sides[0]) | set(sides[1]))
    check([entry["level"] for entry in document["levels"]] == levels,
          f"{name}: levels {[entry['level'] for entry in document['levels']]}, expected {levels}")
    p_values = []
    for entry in document["levels"]:
        (records_a, good_a, position_a), (records_b, good_b, position_b) = (
            side.get(entry["level"], (0, 0, None)) for side in sides)
        tested = records_a > 0 and records_b > 0
        p_values.append(fisher(good_a, records_a, good_b, records_b) if tested else math.nan)
        where = f"{name}, level {entry['level']}"
        expected = {"records_a": records_a, "good_a": good_a, "records_b": records_b,
                    "good_b": good_b, "position_a": position_a, "position_b": position_b}
        for key, value in expected.items():
            check(entry[key] == value, f"{where}: {key} {entry[key]!r}, expected {value!r}")
        share_a = good_a / records_a if records_a else math.nan
        share_b = good_b / records_b if records_b else math.nan
        low, high = newcombe(good_a, records_a, good_b, records_b)
        reals = {"share_a": share_a, "share_b": share_b, "difference": share_b - share_a,
                 "difference_low": low, "difference_high": high, "p_value": p_values[-1]}
        for key, value in reals.items():
            mine = math.nan if entry[key] is None else entry[key]
            check(close(mine, value, 1e-9 if key == "p_value" else 1e-12, 1e-15),
                  f"{where}: {key} {entry[key]!r}, expected {value!r}")
    for entry, value in zip(document["levels"], holm(p_values)):
        mine = math.nan if entry["p_holm"] is None else entry["p_holm"]
        check(close(mine, value, 1e-9), f"{name}, level {entry['level']}: p_holm {mine!r}, "
                                        f"expected {value!r}")


def ranked_side(document):
    return {entry["level"]: (entry["records"], entry["good"], entry["position"])
            for entry in document["levels"]}


with tempfile.TemporaryDirectory() as scratch:
    # Set B: the KMeans files in the places of an EM family.
    for size in ("2", "5", "25", "50"):
        os.makedirs(os.path.join(scratch, "B", f"EM{size}"))
        shutil.copy(os.path.join(examples, f"KMeans{size}", "my_test_comp_loss.txt"),
                    os.path.join(scratch, "B", f"EM{size}"))
    b_folder = os.path.join(scratch, "B")
    for field, levels in (("generation", []), ("balance", ["--levels", "auto"]),
                          ("param2", ["--levels", "seen"]), ("initialisation", ["--levels", "4"])):
        document = run_json(["compare", "--field", field] + levels + ["--family", "EM", ".",
                                                                      b_folder], examples)
        sides = [ranked_side(run_json(["rank", "--field", field] + levels +
                                      ["--family", "EM", "--root", root], examples))
                 for root in (".", b_folder)]
        check_comparison(document, sides, f"compare --field {field} {' '.join(levels)}")
        check(document["title_a"] == "." and document["title_b"] == b_folder,
              f"{field}: titles {document['title_a']!r}, {document['title_b']!r}")
        check([f["path"] for f in document["files_b"]] ==
              [f"{b_folder}/EM{size}/my_test_comp_loss.txt" for size in ("2", "5", "25", "50")],
              f"{field}: files of B {document['files_b']}")

    # Negative and sparse levels, some in one set only; counted here from the records.
    def record(level, good):
        return f"1\t {level}\t 0\t 0\t 8\t 0\t 0\t =>\t  {2.5 if good else 0.5}  1.5\t 0.5\n"

    a_records = [(-3, True), (-3, False), (0, True), (7, False), (7, False), (-3, True)]
    b_records = [(0, False), (7, True), (1000, True), (0, True), (2147483647, False)]
    for name, records in (("a.txt", a_records), ("b.txt", b_records)):
        with open(os.path.join(scratch, name), "w") as out:
            out.write("".join(record(level, good) for level, good in records))
    document = run_json(["compare", "--field", "param2", "--levels", "seen", "--a", "a.txt",
                         "--b", "b.txt"], scratch)
    sides = []
    for records in (a_records, b_records):
        counts = {}
        for level, good in records:
            total, goods = counts.get(level, (0, 0))
            counts[level] = (total + 1, goods + good)
        # The exchange sort of rank, highest share first.
        ranked = sorted(counts)
        for i in range(len(ranked)):
            for j in range(i + 1, len(ranked)):
                share = [counts[ranked[k]][1] / counts[ranked[k]][0] for k in (i, j)]
                if share[1] > share[0]:
                    ranked[i], ranked[j] = ranked[j], ranked[i]
        sides.append({level: counts[level] + (ranked.index(level) + 1,) for level in counts})
    check_comparison(document, sides, "compare --levels seen a.txt b.txt")

    # CSV and Markdown carry the JSON's numbers, read back by Python's csv module.
    arguments = ["compare", "--field", "param2", "--levels", "seen", "--quiet", "--a", "a.txt",
                 "--b", "b.txt", "--format"]
    table = program_runner.run(summary, arguments + ["csv"], cwd=scratch, capture_output=True)
    rows = list(csv.DictReader(io.StringIO(table.stdout.decode(), newline="")))
    check([row["kind"] for row in rows] == ["file", "file", "comparison"] + ["level"] * 5,
          f"CSV kinds {[row['kind'] for row in rows]}")
    check(rows[0]["side"] == "a" and rows[1]["side"] == "b" and rows[1]["path"] == "b.txt",
          f"CSV file rows {rows[:2]}")
    check(rows[2]["delta"] == "0.01", f"CSV delta {rows[2]['delta']!r}")
    for row, entry in zip(rows[3:], document["levels"]):
        for key, value in entry.items():
            cell = row[key]
            if value is None:
                check(cell in ("", "null"), f"CSV level {entry['level']} {key}: {cell!r}")
            else:
                check(type(value)(cell) == value, f"CSV level {entry['level']} {key}: {cell!r}, "
                                                  f"JSON {value!r}")
    markdown = program_runner.run(summary, arguments + ["markdown"], cwd=scratch,
                                  capture_output=True, text=True).stdout
    level_lines = markdown[markdown.index("## Levels"):].splitlines()[2:]
    check(len(level_lines) == 2 + 5 and level_lines[0].startswith("| level | records_a |"),
          f"Markdown levels {level_lines}")

sys.exit(checks.report("ok"))
