#!/usr/bin/env python3
"""With 10,000,000 configurations per scale value, the fractions that the C library's rand()
sequence gives stray from the exact probability by far more than chance explains, while those of
--generator mt19937 lie within 4 standard errors of it for every scale value of the examples.
The exact probability and the standard errors are computed here, from exact integer counts.

usage: check_simulation_bias.py COMPARISON_SUMMARY EXAMPLES_DIR
"""
import json
import re
import sys

import checks
import program_runner
from checks import check
from outcome_probability import favourable_probability, standard_errors

summary, examples = sys.argv[1:3]
TRIALS = 10_000_000


def run(arguments):
    """outcome with the arguments, quiet and with TRIALS configurations."""
    result = program_runner.run(summary, ["outcome", "--quiet", "--trials", str(TRIALS)]
                                + arguments, cwd=examples, capture_output=True, text=True)
    check(result.returncode == 0, f"{arguments}: status {result.returncode}: {result.stderr}")
    return result.stdout


def distances(document):
    """(path, scale, fraction, exact probability, standard errors) of every scale value with
    records, the figures computed here; each checked against the document's own."""
    found = []
    for file in document["files"]:
        for scale in file["scales"]:
            if scale["total"] == 0:
                continue
            ratio = scale["observed_ratio"]
            exact = favourable_probability(scale["total"], float("nan") if ratio is None else ratio)
            distance = standard_errors(scale["fraction"], exact, TRIALS)
            where = f"{file['path']} scale {scale['scale']}"
            check(abs(scale["exact_probability"] - exact) < 1e-12, f"{where}: exact probability")
            check(abs(scale["standard_errors"] - distance) < 1e-6 * max(1, distance),
                  f"{where}: {scale['standard_errors']} standard errors, {distance} here")
            check(scale["suspect"] == (distance > 3), f"{where}: suspect at {distance}")
            found.append((file["path"], scale["scale"], scale["fraction"], exact, distance))
    return found


# The defined generator: its fractions are the report's, far from the exact probability.
defined = distances(json.loads(run(["--format", "json", "my_test_comp_loss.txt"])))
by_scale = {scale: (fraction, exact, distance) for _, scale, fraction, exact, distance in defined}
check(by_scale[2][0] == 0.0075617 and abs(by_scale[2][1] - 0.00824603) < 5e-9,
      f"rand, scale 2: {by_scale[2]}")
check(by_scale[16][0] == 0.0116485 and abs(by_scale[16][1] - 0.0125302) < 5e-8,
      f"rand, scale 16: {by_scale[16]}")
check(by_scale[2][2] > 20 and by_scale[16][2] > 20,
      f"rand is about 24 standard errors away: {by_scale[2][2]}, {by_scale[16][2]}")
detail = run(["--detail", "my_test_comp_loss.txt"])
line = re.search(r"^2: exact probability .*$", detail, flags=re.MULTILINE)
check(line is not None and line.group(0).endswith(
    f"; simulated fraction 0.0075617 of {TRIALS} trials; standard error 2.85973e-05 "
    f"({by_scale[2][2]:.1f} standard errors from the exact probability)"),
      f"rand, the detail of scale 2: {line and line.group(0)!r}")

# mt19937: within 4 standard errors everywhere.
sound = distances(json.loads(run(["--generator", "mt19937", "--format", "json",
                                  "my_test_comp_loss.txt", "my_test_comp_max_loss.txt"])))
check(len(sound) == 10, f"mt19937: {len(sound)} scale values with records")
for path, scale, fraction, exact, distance in sound:
    check(distance <= 4, f"mt19937, {path} scale {scale}: {fraction} against {exact}, "
          f"{distance:.1f} standard errors")

for name, rows in (("rand", defined), ("mt19937", sound)):
    for path, scale, fraction, exact, distance in rows:
        print(f"{name:8} {path:26} {scale:3}: {fraction:.7f} against {exact:.7f}, "
              f"{distance:5.1f} standard errors")
sys.exit(checks.report("rand strays from the exact probability, mt19937 does not"))
