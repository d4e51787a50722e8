#!/usr/bin/env python3
"""comparison_summary's CSV and JSON, read by Python's csv and json modules, carry the same numbers
as its text report; Markdown holds one row per level or scale value. Among the inputs is a path
with a quote, a comma, a backslash, a line feed and a byte that is not UTF-8.

usage: check_machine_formats.py COMPARISON_SUMMARY MAKE_COMPARISON_FILE EXAMPLES_DIR
"""
import csv
import io
import json
import math
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

summary, make_file, examples = sys.argv[1:4]
# A cross build's programs run under its emulator.
emulator = shlex.split(os.environ.get("PROGRAM_EMULATOR", ""))
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def run(arguments, cwd):
    result = subprocess.run(emulator + [summary] + arguments, cwd=cwd, capture_output=True)
    check(result.returncode == 0, f"{arguments}: status {result.returncode}: {result.stderr!r}")
    return result


def text_of(raw):
    return raw.decode("utf-8", errors="surrogateescape")


def c_format(pattern, value):
    """What printf prints, with its spellings of infinity."""
    if math.isinf(value):
        return ("%4s" % ("inf" if value > 0 else "-inf")) if pattern == "%4.4g" else "inf"
    if math.isnan(value):
        return "%4s" % "nan" if pattern == "%4.4g" else "nan"
    return pattern % value


def parse_ranking_text(out):
    lines = out.splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith("Statistics of variable"))
    count = int(re.fullmatch(r"I have used a total of (\d+) values", lines[start + 1]).group(1))
    levels = []
    for line in lines[start + 3:-1]:
        position, level, share = re.fullmatch(r"Pos (\d+): \[(\d+) ; *(\S+)\]", line).groups()
        levels.append((int(position), int(level), share))
    half_width = re.fullmatch(r".*::-->> *(\S+) %", lines[-1]).group(1)
    return count, levels, half_width


def csv_rows(raw):
    return list(csv.DictReader(io.StringIO(text_of(raw), newline="")))


def number(cell):
    return math.nan if cell in ("null", None) else float(cell)


def check_ranking(arguments, cwd, paths):
    name = " ".join(arguments)
    count, levels, half_width = parse_ranking_text(text_of(run(arguments + ["--quiet"], cwd).stdout))
    csv_result = run(arguments + ["--format", "csv"], cwd)
    check(csv_result.stdout.endswith(b"\r\n"), f"{name}: CSV lines end in CRLF")
    rows = csv_rows(csv_result.stdout)
    document = json.loads(run(arguments + ["--format", "json", "--quiet"], cwd).stdout)

    csv_files = [(row["path"], int(row["records"])) for row in rows if row["kind"] == "file"]
    json_files = [(f["path"], f["records"]) for f in document["files"]]
    check([p for p, _ in csv_files] == [text_of(p) for p in paths], f"{name}: CSV paths")
    check([p for p, _ in json_files] == [p.decode("utf-8", errors="replace") for p in paths],
          f"{name}: JSON paths")
    check(sum(r for _, r in csv_files) == count, f"{name}: CSV file records add up")
    check(sum(r for _, r in json_files) == count, f"{name}: JSON file records add up")

    (total,) = [row for row in rows if row["kind"] == "ranking"]
    check(int(total["records"]) == count and document["records"] == count, f"{name}: count")
    for width in (number(total["half_width"]), document["half_width"]):
        width = math.inf if width is None or math.isnan(width) else width
        check(c_format("%4.4g", width * 100.0).strip() == half_width, f"{name}: half-width")

    csv_levels = [row for row in rows if row["kind"] == "level"]
    check(len(csv_levels) == len(levels) == len(document["levels"]), f"{name}: level count")
    level_records = 0
    for (position, level, share), row, entry in zip(levels, csv_levels, document["levels"]):
        for got in (row, entry):
            got_share = number(got["share"]) if isinstance(got["share"], str) else got["share"]
            records, good = int(got["records"]), int(got["good"])
            check(int(got["position"]) == position and int(got["level"]) == level,
                  f"{name}: position {position}")
            if records == 0:
                check(share == "1e+06" and good == 0, f"{name}: empty level {level}")
                check(got_share is None or math.isnan(got_share), f"{name}: empty share null")
            else:
                check(c_format("%4.4g", got_share * 100.0).strip() == share,
                      f"{name}: share of level {level}: {got_share} against {share}")
                check(got_share == good / records, f"{name}: share is good / records")
        level_records += int(row["records"])
    check(level_records == count, f"{name}: level records add up")

    markdown = text_of(run(arguments + ["--format", "markdown", "--quiet"], cwd).stdout)
    check(sum(1 for line in markdown.splitlines() if re.match(r"\| \d+ \| \d+ \|", line))
          == len(levels), f"{name}: Markdown level rows")


BLOCK = re.compile(r"(\d+): Good:(\d+) \(= *(\S+) %\) // Bad:(\d+) \(= *(\S+) %\) // "
                   r"Id:(\d+) \(= *(\S+) %\)\n -> .*random\):(\S+)\n\n")


def check_outcome(arguments, cwd, paths):
    name = " ".join(arguments)
    blocks = BLOCK.findall(text_of(run(arguments + ["--quiet"], cwd).stdout))
    check(len(blocks) == 5 * len(paths), f"{name}: text blocks")
    rows = csv_rows(run(arguments + ["--format", "csv", "--quiet"], cwd).stdout)
    document = json.loads(run(arguments + ["--format", "json", "--quiet"], cwd).stdout)
    csv_scales = [row for row in rows if row["kind"] == "scale"]
    json_scales = [scale for f in document["files"] for scale in f["scales"]]
    check([text_of(p) for p in paths] == [r["path"] for r in rows if r["kind"] == "file"],
          f"{name}: CSV paths")
    check([p.decode("utf-8", errors="replace") for p in paths] ==
          [f["path"] for f in document["files"]], f"{name}: JSON paths")
    check(len(csv_scales) == len(json_scales) == len(blocks), f"{name}: scale rows")
    for block, row, entry in zip(blocks, csv_scales, json_scales):
        scale, good, good_pc, bad, bad_pc, ident, id_pc, fraction = block
        for got in (row, entry):
            check([int(got[k]) for k in ("scale", "good", "bad", "id")] ==
                  [int(scale), int(good), int(bad), int(ident)], f"{name}: counts of {scale}")
            check(int(got["total"]) == int(good) + int(bad) + int(ident), f"{name}: total")
            for key, printed in (("good_percent", good_pc), ("bad_percent", bad_pc),
                                 ("id_percent", id_pc)):
                value = got[key]
                value = number(value) if isinstance(value, str) or value is None else value
                value = math.nan if value is None else value
                expected_text = printed.lstrip("-")
                check(c_format("%4.4g", value).strip().lstrip("-") == expected_text,
                      f"{name}: {key} of {scale}: {value} against {printed}")
            check(c_format("%g", float(got["fraction"])) == fraction, f"{name}: fraction")
            check(int(got["trials"]) == 514, f"{name}: trials")
    markdown = text_of(run(arguments + ["--format", "markdown", "--quiet"], cwd).stdout)
    check(sum(1 for line in markdown.splitlines() if re.match(r"\| (2|4|8|16|32) \| \d+ \|", line))
          == len(blocks), f"{name}: Markdown scale rows")


with tempfile.TemporaryDirectory() as scratch:
    scratch = scratch.encode()
    # The examples, as they are.
    for family, field in (("EM", "generation"), ("HMeans", "balance"), ("KMeans", "generation"),
                          ("HMeans", "initialisation"), ("EM", "balance"), ("EM", "initialisation")):
        paths = [f"{family}{n}/my_test_comp_loss.txt".encode() for n in (2, 5, 25, 50)]
        check_ranking(["rank", "--family", family, "--field", field], examples, paths)
    check_outcome(["outcome", "my_test_comp_loss.txt", "my_test_comp_max_loss.txt"], examples,
                  [b"my_test_comp_loss.txt", b"my_test_comp_max_loss.txt"])

    # An awkward folder name, a generated exotic file in it (infinite and NaN losses), and an
    # empty file: levels without records, scale values without records.
    awkward = b'odd "name", back\\slash\nline \xff end'
    os.makedirs(os.path.join(scratch, awkward))
    exotic = os.path.join(awkward, b"exotic.txt")
    subprocess.run([word.encode() for word in emulator] + [make_file.encode(), b"--records", b"700", b"--seed", b"5", b"--layout",
                    b"exotic", os.path.join(scratch, exotic)], check=True)
    shutil.copy(os.path.join(examples.encode(), b"EM5/my_test_comp_loss.txt"),
                os.path.join(scratch, awkward, b"em5.txt"))
    empty = os.path.join(awkward, b"empty.txt")
    open(os.path.join(scratch, empty), "wb").close()
    em5 = os.path.join(awkward, b"em5.txt")
    for field, levels in (("generation", "5"), ("balance", "auto"), ("param2", "25"),
                          ("initialisation", "2")):
        check_ranking(["rank", "--field", field, "--levels", levels, exotic.decode(
            errors="surrogateescape"), em5.decode(errors="surrogateescape")], scratch,
            [exotic, em5])
    check_ranking(["rank", "--field", "balance", empty.decode(errors="surrogateescape")], scratch,
                  [empty])
    check_outcome(["outcome", exotic.decode(errors="surrogateescape"),
                   empty.decode(errors="surrogateescape")], scratch, [exotic, empty])

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("machine formats agree with the text reports")
