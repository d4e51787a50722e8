#!/usr/bin/env python3
"""--keep-going: a file that fails is left out and the run goes on. Its diagnostic is on standard
error as a run that stops prints it; the summaries are exactly those of a run over the files that
read to the end; every format lists the files left out (text after the report, JSON `failures`,
CSV rows of kind failure, a Markdown table); the status is 255. Without the option the run stops
as it always did. For rank and outcome, reading the files and from tally documents; for compare,
each set's files left out listed apart, and the paths of odd names read back by the parsers.

usage: check_keep_going.py COMPARISON_SUMMARY EXAMPLES_DIR
"""
import csv
import io
import json
import os
import re
import sys
import tempfile

import checks
import program_runner
from checks import change_word, check, copy_family
from path_quoting import quoted_path

summary, examples = sys.argv[1:3]
FAMILY = ["EM" + size for size in program_runner.FAMILY_RUNS]


def run(arguments, cwd):
    return program_runner.capture(summary, arguments, cwd)


def diagnostic_text(failure):
    """A failure of a document as the diagnostic says it, the path quoted as it is there."""
    path = quoted_path(failure["path"].encode())
    return (f"{path}:{failure['line']}: {failure['what']}" if failure["line"] else
            f"{path}: {failure['what']}")


def markdown_cells(line):
    """A Markdown table's row as its cells read, each backslash escape undone."""
    return [re.sub(r"\\([!-/:-@\[-`{-~])", r"\1", c.strip()) for c in line.strip("|").split("|")]


def path_of(family):
    return f"{family}/my_test_comp_loss.txt"


def diagnostic(stderr):
    """The lines of the failures, without the program's name."""
    return [line[len("comparison_summary: "):] for line in stderr.decode().splitlines()
            if line.startswith("comparison_summary: ")]


# Each case: what breaks (a change to a record, or a file removed), the failures of the ranking,
# each as the diagnostic line "path:line: what" (a regular expression), and the files that the
# outcome test leaves out (it fails only where a file does not read to its end).
cases = [
    ("a damaged record", [("EM5", 3, 7, "=")], [],
     [r"EM5/my_test_comp_loss\.txt:3: expected \"=>\" .*"], ["EM5"]),
    ("a level out of range and a file missing", [("EM25", 7, 2, "5")], ["EM2"],
     [r"EM2/my_test_comp_loss\.txt: cannot open: .*",
      r"EM25/my_test_comp_loss\.txt:7: .*generation.*5.*"], ["EM2"]),
    ("a scale value none of the five", [("EM5", 10, 4, "3"), ("EM25", 2, 7, "=")], [],
     [r"EM5/my_test_comp_loss\.txt:10: .*3.*", r"EM25/my_test_comp_loss\.txt:2: .*"], ["EM25"]),
    ("every file", [("EM5", 3, 7, "=")], ["EM2", "EM25", "EM50"],
     [r"EM2/.*", r"EM5/my_test_comp_loss\.txt:3: .*", r"EM25/.*", r"EM50/.*"], FAMILY),
]

with tempfile.TemporaryDirectory() as work:
    for name, changes, removed, expected, outcome_failing in cases:
        folder = os.path.join(work, re.sub(r"\W", "_", name))
        copy_family(examples, "EM", folder)
        for family, line, index, value in changes:
            change_word(os.path.join(folder, path_of(family)), line, index, value)
        for family in removed:
            os.remove(os.path.join(folder, path_of(family)))
        failing = {re.match(r"(EM\d+)/", e).group(1) for e in expected}
        good = [path_of(f) for f in FAMILY if f not in failing]
        tally = os.path.join(folder, "family.tally.json")
        run(["tally", "--family", "EM", "-o", tally, "--quiet"], folder)

        def matches(lines, where):
            check(len(lines) == len(expected) and
                  all(re.fullmatch(e, l) for e, l in zip(expected, lines)),
                  f"{name} {where}: failures {lines}, expected {expected}")

        for source in ([], ["--from", tally]):
            if source and removed:
                continue  # a tally holds no file that was not there; see the fixed case below
            where = " ".join(source)
            # Without the option: the run stops as it did.
            stops = run(["rank", "--family", "EM", "--field", "generation"] + source, folder)
            check(stops.returncode == 255 and b"Problem: stopping\n" in stops.stdout,
                  f"{name} {where}: without --keep-going, status {stops.returncode}")
            check(b"Files left out" not in stops.stdout, f"{name}: a list without the option")

            rank = ["rank", "--family", "EM", "--field", "generation,balance", "--keep-going"]
            text = run(rank + source, folder)
            check(text.returncode == 255, f"{name} {where}: status {text.returncode}")
            matches(diagnostic(text.stderr), f"{where} stderr")
            # The rankings: those of a run over the good files alone.
            if good:
                alone = run(["rank", "--field", "generation,balance", "--quiet"] + good, folder)
                report = text.stdout.decode()
                blocks = report[report.index("Statistics of variable"):report.index(
                    "Files left out")]
                check(blocks.encode() == alone.stdout, f"{name} {where}: the rankings differ")
            listed = text.stdout.decode().split("Files left out: ")[1].splitlines()
            check(listed[0] == str(len(expected)), f"{name} {where}: count {listed[0]}")
            matches(listed[1:], f"{where} text list")
            check(b"Problem: stopping" not in text.stdout, f"{name}: the run said it stopped")

            document = run(rank + source + ["--format", "json", "--quiet"], folder)
            check(document.returncode == 255, f"{name} json: status {document.returncode}")
            parsed = json.loads(document.stdout)
            listed = [f"{f['path']}:{f['line']}: {f['what']}" if f["line"] else
                      f"{f['path']}: {f['what']}" for f in parsed["failures"]]
            matches(listed, f"{where} json")
            check(list(parsed["failures"][0]) == ["path", "line", "what"], f"{name}: json keys")
            check([f["path"] for f in parsed["files"]] == good, f"{name} json: files")
            if good:
                alone = json.loads(run(["rank", "--field", "generation,balance", "--format",
                                        "json", "--quiet"] + good, folder).stdout)
                check(parsed["rankings"] == [dict(r, title="EM") for r in alone["rankings"]],
                      f"{name} json: rankings differ from those of the good files")

            table = run(rank + source + ["--format", "csv", "--quiet"], folder)
            rows = [r for r in csv.DictReader(io.StringIO(table.stdout.decode(), newline=""))
                    if r["kind"] == "failure"]
            matches([f"{r['path']}:{r['line']}: {r['what']}" if r["line"] != "0" else
                     f"{r['path']}: {r['what']}" for r in rows], f"{where} csv")

            markdown = run(rank + source + ["--format", "markdown", "--quiet"], folder)
            part = markdown.stdout.decode().split("## Files left out\n\n")[1]
            rows = [markdown_cells(line) for line in part.splitlines()[2:]]
            matches([f"{p}:{l}: {w}" if l != "0" else f"{p}: {w}" for p, l, w in rows],
                    f"{where} markdown")

            # The outcome test of each file: the good files' tests, then the list.
            paths = [path_of(f) for f in FAMILY]
            tested = [path_of(f) for f in FAMILY if f not in outcome_failing]
            charts = os.path.join(folder, "charts")
            os.makedirs(charts, exist_ok=True)
            outcome = run(["outcome", "--keep-going", "--format", "json", "--quiet", "--plot",
                           os.path.join(charts, "c.svg")] + source + paths, folder)
            check(outcome.returncode == 255, f"{name} outcome: status {outcome.returncode}")
            # The chart of the n-th file is c-n.svg, also after a file left out, which has none.
            drawn = {f"c-{n}.svg": paths[n - 1] for n in range(1, len(paths) + 1)
                     if paths[n - 1] in tested}
            check(set(os.listdir(charts)) == set(drawn), f"{name} outcome: charts {drawn}")
            for chart, path in drawn.items():
                with open(os.path.join(charts, chart), encoding="utf-8") as svg:
                    check(path in svg.read(), f"{name} outcome: {chart} is not the chart of {path}")
            parsed = json.loads(outcome.stdout)
            check([f["path"] for f in parsed["files"]] == tested, f"{name} outcome: files")
            check(len(parsed["failures"]) == len(outcome_failing), f"{name} outcome: failures")
            if tested:
                alone = json.loads(run(["outcome", "--format", "json", "--quiet"] + tested,
                                       folder).stdout)
                check(parsed["files"] == alone["files"], f"{name} outcome: tests differ")
            outcome_text = run(["outcome", "--keep-going"] + source + paths, folder)
            notices = re.findall(r"Opening file:(\S+)", outcome_text.stdout.decode())
            check(notices == paths, f"{name} outcome text: notices {notices}")
            check(outcome_text.stdout.decode().count("\n2: Good:") +
                  outcome_text.stdout.decode().startswith("2: Good:") == len(tested),
                  f"{name} outcome text: a test of a file left out")

    # A run in which nothing fails says so in every format, with status 0.
    copy_family(examples, "EM", os.path.join(work, "whole"))
    whole = os.path.join(work, "whole")
    plain = run(["rank", "--family", "EM", "--field", "generation"], whole)
    kept = run(["rank", "--family", "EM", "--field", "generation", "--keep-going"], whole)
    check(kept.returncode == 0, f"nothing fails: status {kept.returncode}")
    check(kept.stdout == plain.stdout + b"Files left out: 0\n", "nothing fails: text")
    document = json.loads(run(["rank", "--family", "EM", "--field", "generation", "--keep-going",
                               "--format", "json", "--quiet"], whole).stdout)
    check(document["failures"] == [], "nothing fails: json")
    check(list(document)[-1] == "failures", "json: failures after the levels")

    # A file left out whose name holds a line feed and an escape: in text, one line for it, the
    # path shown as on standard error, so that the list can be read a line a file and no byte of
    # the name reaches the terminal.
    odd = os.path.join(work, "odd")
    copy_family(examples, "EM", odd)
    name = "bad\n\x1b[31m.txt"
    with open(os.path.join(odd, name), "w", encoding="utf-8") as bad:
        bad.write("1 2 3\n")
    for subcommand in (["rank", "--field", "generation"], ["outcome"]):
        found = run(subcommand + ["--keep-going", "--quiet", path_of("EM2"), name], odd)
        said = [line for line in found.stderr.decode().splitlines()
                if line.startswith("comparison_summary: ")]
        listed = found.stdout.decode().split("Files left out: ")[1].splitlines()
        check(found.returncode == 255 and len(said) == 1 and
              listed == ["1", said[0][len("comparison_summary: "):]] and "\x1b" not in listed[1],
              f"{subcommand[0]}: a name with a line feed left out: {listed}, on stderr {said}")

    # compare: a file that fails is left out of its set, and each set's files left out are
    # listed apart (JSON failures_a and failures_b, CSV failure rows with their side, a Markdown
    # table for each set); the comparison is that of the files that read to the end.
    sets = os.path.join(work, "sets")
    odd_folder = "B\n\x1b[31m, \"x\""
    copy_family(examples, "EM", os.path.join(sets, "A"))
    copy_family(examples, "EM", os.path.join(sets, odd_folder))
    os.remove(os.path.join(sets, "A", path_of("EM50")))
    change_word(os.path.join(sets, odd_folder, path_of("EM5")), 3, 7, "=")
    a_paths = [f"A/{path_of(f)}" for f in FAMILY]
    b_paths = [f"{odd_folder}/{path_of(f)}" for f in FAMILY]
    a_good = a_paths[:3]
    b_good = [b_paths[0]] + b_paths[2:]
    compare = ["compare", "--field", "generation", "--family", "EM", "A", odd_folder,
               "--keep-going", "--quiet"]
    alone = ["compare", "--field", "generation", "--quiet", "--a"] + a_good + ["--b"] + b_good
    expected_a = [{"path": a_paths[3], "line": 0, "what": "cannot open: No such file or directory"}]
    expected_b = [{"path": b_paths[1], "line": 3,
                   "what": "expected \"=>\" after initialisation, found \"=\""}]

    found = run(compare + ["--format", "json"], sets)
    check(found.returncode == 255, f"compare json: status {found.returncode}")
    check(diagnostic(found.stderr) == [diagnostic_text(f) for f in expected_a + expected_b],
          f"compare json: stderr {found.stderr!r}")
    document = json.loads(found.stdout)
    kept = json.loads(run(alone + ["--format", "json"], sets).stdout)
    check(document["title_a"] == "A" and document["title_b"] == odd_folder,
          f"compare json: titles {document['title_a']!r}, {document['title_b']!r}")
    for key in ("files_a", "files_b", "levels", "records_a", "records_b"):
        check(document[key] == kept[key], f"compare json: {key} differ from the files read")
    check([f["path"] for f in document["files_b"]] == b_good, "compare json: the paths of B")
    check(document.get("failures_a") == expected_a and document.get("failures_b") == expected_b,
          f"compare json: failures {document.get('failures_a')}, {document.get('failures_b')}")
    check(list(document)[-2:] == ["failures_a", "failures_b"], "compare json: failures last")
    check("failures_a" not in kept, "compare json: a list without the option")

    table = run(compare + ["--format", "csv"], sets)
    rows = list(csv.DictReader(io.StringIO(table.stdout.decode(), newline="")))
    failures = [{"side": r["side"], "path": r["path"], "line": int(r["line"]), "what": r["what"]}
                for r in rows if r["kind"] == "failure"]
    check(failures == [dict(f, side="a") for f in expected_a] +
          [dict(f, side="b") for f in expected_b], f"compare csv: failures {failures}")
    check([r["path"] for r in rows if r["kind"] == "file" and r["side"] == "b"] == b_good,
          "compare csv: the paths of B")
    titles = [(r["title_a"], r["title_b"]) for r in rows if r["kind"] == "comparison"]
    check(titles == [("A", odd_folder)], f"compare csv: titles {titles}")

    markdown = run(compare + ["--format", "markdown"], sets).stdout.decode()
    for side, expected in (("A", expected_a), ("B", expected_b)):
        part = markdown.split(f"## Files left out of {side}\n\n")[1].split("\n\n")[0]
        rows = [markdown_cells(line) for line in part.splitlines()]
        check(rows[0] == ["path", "line", "what"] and
              rows[2:] == [[quoted_path(f["path"].encode()), str(f["line"]), f["what"]]
                           for f in expected],
              f"compare markdown: the files left out of {side}: {rows}")
    check("\x1b" not in markdown, "compare markdown: an escape of a name reached the document")

sys.exit(checks.report())
