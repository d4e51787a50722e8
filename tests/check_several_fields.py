#!/usr/bin/env python3
"""rank --field A,B,... and --field all against one run per field: in text the notices once, then
each field's block exactly as its own run prints it after the notices; in JSON, CSV and Markdown
each field's ranking exactly as its own document holds it, beside one list of files. The same
from tally documents (--from) and read in parts. A ranking that fails in one field fails as the
run of the field whose failure the reading meets first, byte for byte. report --fields chooses
the page's rankings.

usage: check_several_fields.py COMPARISON_SUMMARY EXAMPLES_DIR
"""
import csv
import io
import json
import os
import re
import shutil
import sys
import tempfile

import checks
import program_runner
from checks import change_word, check, copy_family

summary, examples = sys.argv[1:3]
NOTICE_LINES = 8  # two for each of the family's four files
OWN_LEVEL_COUNT = {"generation", "balance", "initialisation"}


def run(arguments, cwd, env=None):
    return program_runner.capture(summary, arguments, cwd, env)


def single_levels(field, levels):
    """The --levels that a run of `field` alone needs to rank it as a run of several does."""
    if levels:
        return levels
    return [] if field in OWN_LEVEL_COUNT else ["--levels", "seen"]


def csv_rows(raw):
    return list(csv.DictReader(io.StringIO(raw.decode(), newline="")))


def markdown_levels(raw):
    """The rows of the Levels table, as lists of cells."""
    text = raw.decode()
    table = text[text.index("## Levels"):].split("\n\n")[1]
    return [[cell.strip() for cell in line.strip("|").split("|")] for line in table.splitlines()]


with tempfile.TemporaryDirectory() as work:
    copy_family(examples, "EM", work)
    tally = os.path.join(work, "em.tally.json")
    result = run(["tally", "--family", "EM", "-o", tally, "--quiet"], work)
    check(result.returncode == 0, f"tally: {result.stderr!r}")

    # Each case: the fields asked for, --levels, and more options.
    cases = [
        ("generation,balance", ["generation", "balance"], [], []),
        ("all", ["param1", "param2", "generation", "balance", "scale", "param6",
                 "initialisation"], [], []),
        ("initialisation,param6,generation", ["initialisation", "param6", "generation"],
         ["--levels", "auto"], []),
        ("balance,generation", ["balance", "generation"], [], ["--detail"]),
        ("generation,scale", ["generation", "scale"], [], ["--from", tally]),
    ]
    for asked, fields, levels, more in cases:
        base = ["rank", "--family", "EM", "--field", asked] + levels + more
        singles = {}
        for fmt in ("text", "json", "csv", "markdown"):
            extra = [] if fmt == "text" else ["--format", fmt]
            if fmt != "text" and "--detail" in more:
                continue
            several = run(base + extra, work)
            check(several.returncode == 0, f"{asked} {fmt}: status {several.returncode}")
            # Read in parts of 2000 bytes with four jobs: the same bytes.
            parts = run(base + extra + ["--jobs", "4"], work,
                        {"COMPARISON_SUMMARY_PART_BYTES": "2000"})
            check(parts.stdout == several.stdout, f"{asked} {fmt}: read in parts differs")
            one = []
            for field in fields:
                own = ["rank", "--family", "EM", "--field", field] + single_levels(field, levels)
                result = run(own + more + extra, work)
                check(result.returncode == 0, f"{field} {fmt}: status {result.returncode}")
                one.append(result.stdout)
            singles[fmt] = one
            where = f"--field {asked} {' '.join(more)} {fmt}"
            if fmt == "text":
                notices = b"".join(one[0].splitlines(keepends=True)[:NOTICE_LINES])
                blocks = [b"".join(o.splitlines(keepends=True)[NOTICE_LINES:]) for o in one]
                check(several.stdout == notices + b"".join(blocks),
                      f"{where}: not the notices and then each field's block")
            elif fmt == "json":
                document = json.loads(several.stdout)
                own = [json.loads(o) for o in one]
                check(list(document) == ["command", "files", "records", "rankings"],
                      f"{where}: keys {list(document)}")
                check(document["files"] == own[0]["files"] and
                      document["records"] == own[0]["records"], f"{where}: files or records")
                for part, alone in zip(document["rankings"], own):
                    expected = {k: v for k, v in alone.items()
                                if k not in ("command", "files", "records")}
                    check(part == expected, f"{where}: ranking of {alone['field']} differs")
                check(len(document["rankings"]) == len(fields), f"{where}: rankings")
            elif fmt == "csv":
                rows = csv_rows(several.stdout)
                expected = [r for r in csv_rows(one[0]) if r["kind"] == "file"]
                for alone in one:
                    for row in csv_rows(alone):
                        if row["kind"] == "level":
                            row["field"] = next(r["field"] for r in csv_rows(alone)
                                                if r["kind"] == "ranking")
                        if row["kind"] != "file":
                            expected.append(row)
                check(rows == expected, f"{where}: rows differ")
            else:
                table = markdown_levels(several.stdout)
                expected = [["field"] + markdown_levels(one[0])[0]]
                for field, alone in zip(fields, one):
                    expected += [[field] + row for row in markdown_levels(alone)[2:]]
                check([table[0]] + table[2:] == expected, f"{where}: levels table differs")
                check(several.stdout.startswith(
                    f"# Rankings of {', '.join(fields)}: EM\n\n".encode()),
                    f"{where}: heading {several.stdout[:60]!r}")

    # Failures: the run fails as the run of the field that the reading stops at first. Each case
    # changes records of the family (file, line, field index, new value) and names that field.
    failing = [
        ("another file first", [("EM25", 5, 2, "7"), ("EM5", 9, 3, "3")], "generation,balance",
         "balance"),
        ("the same file, an earlier line", [("EM5", 9, 2, "9"), ("EM5", 4, 3, "5")],
         "generation,balance", "balance"),
        ("the same record, first asked", [("EM5", 4, 2, "9"), ("EM5", 4, 3, "5")],
         "generation,balance", "generation"),
        ("the same record, asked the other way", [("EM5", 4, 2, "9"), ("EM5", 4, 3, "5")],
         "balance,generation", "balance"),
        ("the scale before the level", [("EM2", 6, 4, "3"), ("EM2", 6, 2, "8")],
         "generation,balance", "generation"),
        ("a damaged record before a level", [("EM25", 2, 7, "="), ("EM25", 3, 2, "9")], "all",
         "generation"),
    ]
    for name, changes, asked, first in failing:
        folder = os.path.join(work, "failing")
        shutil.rmtree(folder, ignore_errors=True)
        copy_family(examples, "EM", folder)
        for family, line, index, value in changes:
            change_word(os.path.join(folder, family, "my_test_comp_loss.txt"), line, index, value)
        for extra in ([], ["--format", "json"]):
            several = run(["rank", "--family", "EM", "--field", asked] + extra, folder)
            alone = run(["rank", "--family", "EM", "--field", first] +
                        single_levels(first, []) + extra, folder)
            check(several.returncode == 255 and alone.returncode == 255,
                  f"{name}: status {several.returncode}, alone {alone.returncode}")
            check((several.stdout, several.stderr) == (alone.stdout, alone.stderr),
                  f"{name} {extra}: not as --field {first} alone:\n{several.stderr!r}\n"
                  f"{alone.stderr!r}")

    # The command line.
    for arguments, status in ((["--field", "generation,generation"], 2),
                              (["--field", "all,balance"], 2),
                              (["--field", "generation,nothing"], 2),
                              (["--field", "param1"], 2),
                              (["--field", "param1,generation"], 0),
                              (["--field", "generation,balance", "--plot", "x.svg"], 2)):
        result = run(["rank", "--family", "EM", "--quiet"] + arguments, work)
        check(result.returncode == status, f"{arguments}: status {result.returncode}")
        if status == 2:
            check(result.stdout == b"" and result.stderr.count(b"\n") == 1,
                  f"{arguments}: not one line of usage error: {result.stderr!r}")

    # The page: its rankings are those of --fields, in that order, default the three.
    for asked, shown in ((None, ["generation", "balance", "initialisation"]),
                         ("param6,generation", ["param6", "generation"]),
                         # One field without a level count of its own takes seen, as in a list:
                         # the page has no --levels to give it one.
                         ("param6", ["param6"]),
                         ("all", ["param1", "param2", "generation", "balance", "scale",
                                  "param6", "initialisation"])):
        page = run(["report", "--quiet", "--no-progress"] +
                   (["--fields", asked] if asked else []), work)
        check(page.returncode == 0, f"report --fields {asked}: status {page.returncode}")
        headings = re.findall(r"<h3>Ranking of ([a-z0-9]+)", page.stdout.decode())
        check(headings == shown, f"report --fields {asked}: {headings}")
    result = run(["report", "--fields", "generation,nothing"], work)
    check(result.returncode == 2, f"report --fields with an unknown field: {result.returncode}")

sys.exit(checks.report())
