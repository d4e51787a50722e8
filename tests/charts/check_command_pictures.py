"""The charts and the page that comparison_summary itself writes, read back with Python's XML and
HTML parsers and compared with the command's own JSON output for the same input: `rank --plot` and
`outcome --plot` on the examples and on generated files, and `report` of a folder with three
families (one named with markup characters), both outcome files, a broken file and a level out of
range for one field only.

usage: check_command_pictures.py COMPARISON_SUMMARY MAKE_COMPARISON_FILE EXAMPLES_DIR
"""

import calendar
import json
import os
import re
import shutil
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

import check_page
import program_runner
import svg_checks
from svg_checks import CheckFailure, expect

command, make_file, examples = sys.argv[1:4]
AWKWARD = check_page.AWKWARD
FIELDS = ("generation", "balance", "initialisation")
NAN = float("nan")


def run(arguments, cwd=None):
    return program_runner.run(command, arguments, cwd=cwd, capture_output=True)


def value(entry, *keys):
    """A statistic that the JSON may carry (null or absent where it is not known)."""
    for key in keys:
        if entry.get(key) is not None:
            return entry[key]
    return NAN


def ranking_summary(document):
    """The JSON of a ranking in the shape the chart checks take."""
    return {
        "title": document["title"],
        "field": document["field"],
        "recordCount": document["records"],
        "files": len(document["files"]),
        "halfWidth": document["half_width"],
        "delta": document["delta"],
        "ranked": [{"level": level["level"], "records": level["records"], "good": level["good"],
                    "exactLow": value(level, "exact_low"),
                    "exactHigh": value(level, "exact_high"),
                    "hoeffdingHalfWidth": value(level, "hoeffding_half_width")}
                   for level in document["levels"]],
    }


def outcome_summary(file):
    return {
        "path": file["path"],
        "records": file["records"],
        "skipped": file["skipped"],
        "generator": file["generator"],
        "seed": file["seed"],
        "scales": [{"scale": s["scale"], "total": s["total"], "good": s["good"], "bad": s["bad"],
                    "id": s["id"], "fraction": value(s, "fraction"), "trials": s["trials"],
                    "exactProbability": value(s, "exact_probability")}
                   for s in file["scales"]],
    }


def parse_svg(path, where):
    with open(path, "rb") as f:
        raw = f.read()
    expect(raw.startswith(b'<?xml version="1.0" encoding="UTF-8"?>\n<svg '),
           f"{where}: a chart file starts with its declaration")
    return raw, ET.fromstring(raw)


def check_rank_plot(work, arguments, cwd, where):
    """rank --plot: the chart shows what the JSON of the same run says, and the text report of a
    run with --plot is the one without."""
    chart = os.path.join(work, "ranking.svg")
    plotted = run(arguments + ["--plot", chart, "--format", "json", "--quiet"], cwd)
    expect(plotted.returncode == 0, f"{where}: status {plotted.returncode} {plotted.stderr!r}")
    document = json.loads(plotted.stdout)
    raw, svg = parse_svg(chart, where)
    svg_checks.check_ranking(svg, ranking_summary(document))
    text_with = run(arguments + ["--plot", chart], cwd)
    text_without = run(arguments, cwd)
    expect((text_with.stdout, text_with.returncode) == (text_without.stdout, 0),
           f"{where}: --plot changes the text report")
    os.remove(chart)
    return raw


def check_outcome_plots(work, files, cwd, where):
    chart = os.path.join(work, "outcome.svg")
    plotted = run(["outcome"] + files + ["--plot", chart, "--format", "json", "--quiet"], cwd)
    expect(plotted.returncode == 0, f"{where}: status {plotted.returncode} {plotted.stderr!r}")
    document = json.loads(plotted.stdout)
    expected_paths = [chart] if len(files) == 1 else [
        os.path.join(work, f"outcome-{n}.svg") for n in range(1, len(files) + 1)]
    written = sorted(os.path.join(work, name) for name in os.listdir(work)
                     if name.startswith("outcome"))
    expect(written == sorted(expected_paths), f"{where}: charts written {written}")
    for path, file in zip(expected_paths, document["files"]):
        _, svg = parse_svg(path, where)
        svg_checks.check_outcome(svg, outcome_summary(file))
        os.remove(path)


def make_family(root, name, records, seed, layout="documented"):
    program_runner.make_family(make_file, root, name, records, seed, layout, more_records=37)


def append(path, text):
    with open(path, "a") as f:
        f.write(text)


def failure_of(result):
    """The diagnostic of a failed run, without the program's name."""
    lines = result.stderr.decode().splitlines()
    expect(result.returncode == 255 and lines and lines[-1].startswith("comparison_summary: "),
           f"not a failure: {result.returncode} {result.stderr!r}")
    return lines[-1][len("comparison_summary: "):]


def split_failure(line, path):
    """A diagnostic "path:line: what" or "path: what" of `path`, as the page's file table holds it."""
    rest = line[len(path) + 1:]
    match = re.match(r"(\d+): (.*)", rest)
    if match:
        return {"line": int(match.group(1)), "what": match.group(2)}
    return {"line": 0, "what": rest[1:]}


def expected_page(folder, families):
    """The page as the fixed programs would each see the folder, from the command's own runs: a
    ranking per family and field (`rank --family`), an outcome test per file; and the state of
    each file of a family, from the rankings that stopped in it. `families` maps each name to the
    suffixes it lacks."""
    page = {"folderName": os.path.basename(folder), "families": [], "outcomes": [], "files": []}
    failures = []
    for name, lacking in sorted(families.items()):
        sections = []
        paths = [os.path.join(folder, name + suffix, "my_test_comp_loss.txt")
                 for suffix in ("2", "5", "25", "50")]
        present = [p for p, suffix in zip(paths, ("2", "5", "25", "50")) if suffix not in lacking]
        # Per field, the files it read to the end and where it stopped.
        reached = {}
        for field in FIELDS:
            result = run(["rank", "--field", field, "--format", "json", "--quiet"] + present)
            if result.returncode == 0:
                reached[field] = (len(present), None)
                ranking = ranking_summary(json.loads(result.stdout))
                ranking["title"] = name
                sections.append({"field": field, "ranking": ranking})
            else:
                line = failure_of(result)
                stopped = next(i for i, p in enumerate(present) if line.startswith(p + ":"))
                reached[field] = (stopped, line)
                sections.append({"field": field, "failure": line})
        files = []
        for path in paths:
            if path not in present:
                files.append({"path": path, "state": "missing", "records": 0, "failures": []})
                continue
            index = present.index(path)
            stops = []
            for field in FIELDS:
                done, line = reached[field]
                if done == index and line is not None and line not in stops:
                    stops.append(line)
            read = any(done > index for done, _ in reached.values())
            state = "read" if read else "failed" if stops else "not read"
            records = 0
            if read:
                records = json.loads(run(["outcome", path, "--format", "json", "--quiet"])
                                     .stdout)["records"]
                page["files"].append({"path": path, "records": records})
            failures += stops
            files.append({"path": path, "state": state, "records": records,
                          "failures": [split_failure(line, path) for line in stops]})
        page["families"].append({"name": name, "sections": sections if not lacking else [],
                                 "files": files})
    for name in ("my_test_comp_loss.txt", "my_test_comp_max_loss.txt"):
        path = os.path.join(folder, name)
        result = run(["outcome", path, "--format", "json", "--quiet"])
        if result.returncode == 0:
            file = json.loads(result.stdout)["files"][0]
            page["outcomes"].append({"path": path, "outcome": outcome_summary(file)})
            page["files"].append({"path": path, "records": file["records"]})
        else:
            page["outcomes"].append({"path": path, "failure": failure_of(result)})
            failures.append(page["outcomes"][-1]["failure"])
    unique = []
    for line in failures:
        if line not in unique:
            unique.append(line)
    return page, unique


def check_report(work):
    folder = os.path.join(work, "results")
    os.makedirs(folder)
    make_family(folder, AWKWARD, 300, 10)
    make_family(folder, "Broken", 200, 20, "varied")
    make_family(folder, "Wide", 250, 30)
    program_runner.make_comparison_file(make_file, folder, "my_test_comp_loss.txt", 500, 40,
                                        "varied")
    program_runner.make_comparison_file(make_file, folder, "my_test_comp_max_loss.txt", 50, 41,
                                        "exotic")
    # A broken record stops every field of its family; a balance of 3 only the ranking of balance.
    append(os.path.join(folder, "Broken25", "my_test_comp_loss.txt"),
           "1\t 2\t 0\t 1\t 8\t 6\t 0\t ->\t  2.5  1.5\t 0.5\n")
    append(os.path.join(folder, "Wide5", "my_test_comp_loss.txt"),
           "1\t 2\t 0\t 3\t 8\t 6\t 0\t =>\t  2.5  1.5\t 0.5\n")
    # Families that lack files: one with an empty NAME2 alone, one with two files, the first of
    # them broken.
    os.makedirs(os.path.join(folder, "Lonely2"))
    append(os.path.join(folder, "Lonely2", "my_test_comp_loss.txt"), "")
    make_family(folder, "Half", 40, 60)
    shutil.rmtree(os.path.join(folder, "Half2"))
    shutil.rmtree(os.path.join(folder, "Half50"))
    append(os.path.join(folder, "Half5", "my_test_comp_loss.txt"), "1 2 3\n")

    page, failures = expected_page(folder, {AWKWARD: "", "Broken": "", "Wide": "",
                                            "Lonely": ("5", "25", "50"), "Half": ("2", "50")})
    expect(len(failures) == 3, f"the fixture fails three times: {failures}")
    output = os.path.join(work, "report.html")
    result = run(["report", folder, "-o", output])
    expect(result.returncode == 255, f"report: status {result.returncode}")
    expected_err = "".join(f"comparison_summary: {line}\n" for line in failures)
    expect(result.stderr.decode() == expected_err,
           f"report: standard error {result.stderr!r}, expected {expected_err!r}")
    expect(result.stdout == b"", f"report -o: standard output {result.stdout[:80]!r}")
    with open(output, "rb") as f:
        raw = f.read()
    check_page.check_page(work, "report.html", page)

    # Without -o the page goes to standard output; and every run, with any --jobs, writes the same
    # bytes, for there is no time on the page.
    for jobs in ("1", "3", "1"):
        piped = run(["--jobs", jobs, "report", folder])
        expect(piped.returncode == 255 and piped.stderr.decode() == expected_err,
               "report to standard output: status and failures")
        expect(piped.stdout == raw, f"report --jobs {jobs} differs from the first run")

    # The time when asked: the run's own with --timestamp, SOURCE_DATE_EPOCH's where it is set,
    # and then the same bytes again.
    stamped = run(["report", folder, "--timestamp"])
    made = re.search(rb'<p class="made">Made (\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) UTC; the run took '
                     rb'(\d+\.\d{3}) s\.</p>\n', stamped.stdout)
    expect(made is not None, "--timestamp: no time on the page")
    expect(abs(time.time() - calendar.timegm(time.strptime(made.group(1).decode(),
                                                            "%Y-%m-%d %H:%M:%S"))) < 600,
           f"--timestamp: the time {made.group(1)!r} is not now")
    expect(stamped.stdout.replace(made.group(0), b"") == raw, "--timestamp changes the page")
    epoch = dict(os.environ, SOURCE_DATE_EPOCH="1700000000")
    pages = [program_runner.run(command, arguments, capture_output=True, env=epoch).stdout
             for arguments in (["report", folder], ["report", folder, "--timestamp"])]
    line = b'<p class="made">Made 2023-11-14 22:13:20 UTC.</p>\n'
    expect(pages[0] == pages[1] and line in pages[0] and pages[0].replace(line, b"") == raw,
           "SOURCE_DATE_EPOCH: the page is not the same bytes with the time it gives")
    # The last times the C library can break down, whose year does not fit an int once 1900 is
    # added; past them the count of seconds itself.
    for seconds, shown in (("253402300800", b"10000-01-01 00:00:00 UTC"),
                           ("67768036191676799", b"2147485547-12-31 23:59:59 UTC"),
                           ("67768036191676800", b"@67768036191676800")):
        far = program_runner.run(command, ["report", folder], capture_output=True,
                                 env=dict(os.environ, SOURCE_DATE_EPOCH=seconds))
        expect(b'<p class="made">Made ' + shown + b".</p>\n" in far.stdout,
               f"SOURCE_DATE_EPOCH={seconds}: not shown as {shown!r}")
    bad = program_runner.run(command, ["report", folder], capture_output=True,
                             env=dict(os.environ, SOURCE_DATE_EPOCH="yesterday"))
    expect((bad.returncode, bad.stdout) == (2, b"") and b"SOURCE_DATE_EPOCH" in bad.stderr,
           f"a SOURCE_DATE_EPOCH that is no time: {bad.returncode} {bad.stderr!r}")

    # The folder by its own name, also as "." and with a trailing slash.
    for where, argument in ((folder, []), (work, ["results/"])):
        named = run(["report"] + argument, cwd=where)
        expect(b"<h1>Results of results</h1>" in named.stdout, f"report {argument}: title")


def check_report_edges(work):
    # The working directory by default, named as the fixed programs name their files.
    result = run(["report"], cwd=examples)
    expect(result.returncode == 0, f"report of the examples: {result.returncode} {result.stderr!r}")
    root = ET.fromstring(result.stdout)
    (files,) = svg_checks.find_class(root, "table", "files")
    paths = [svg_checks.text_of(e) for e in files.iter()
             if svg_checks.local(e.tag) == "td" and "text" in svg_checks.classes(e)]
    expect(paths[:2] == ["EM2/my_test_comp_loss.txt", "EM5/my_test_comp_loss.txt"],
           f"paths relative to the working directory: {paths[:2]}")
    expect(paths[-2:] == ["my_test_comp_loss.txt", "my_test_comp_max_loss.txt"],
           f"outcome files: {paths[-2:]}")

    # A ranking of one level: its table and its chart count it in the singular.
    single = os.path.join(work, "single")
    for size in ("2", "5", "25", "50"):
        os.makedirs(os.path.join(single, f"One{size}"))
        with open(os.path.join(single, f"One{size}", "my_test_comp_loss.txt"), "w") as f:
            f.write("1 1 0 0 2 1 0 => 2 1 3\n")
    result = run(["report", single, "--fields", "scale,generation", "--quiet"])
    expect(result.returncode == 0, f"report of one level: {result.returncode} {result.stderr!r}")
    root = ET.fromstring(result.stdout)
    tables = [svg_checks.text_of(e) for e in root.iter() if svg_checks.local(e.tag) == "summary"]
    expect(tables == ["Table of 1 level", "Table of 5 levels"], f"report of one level: {tables}")
    subtitles = [svg_checks.text_of(e) for e in svg_checks.find_class(root, "text", "subtitle")]
    expect(subtitles == ["1 level, 4 records in 4 files", "5 levels, 4 records in 4 files"],
           f"report of one level: {subtitles}")

    empty = os.path.join(work, "empty")
    os.makedirs(os.path.join(empty, "EM2"))
    cases = [
        (["report", empty], "comparison_summary: " + empty + ": nothing to report: no family "
         "(NAME2, NAME5, NAME25 and NAME50 each holding my_test_comp_loss.txt) and no outcome "
         "file\n"),
        (["report", examples, "-o", os.path.join(work, "absent", "page.html")],
         "comparison_summary: " + os.path.join(work, "absent", "page.html") +
         ": cannot write: No such file or directory\n"),
        (["outcome", os.path.join(examples, "my_test_comp_loss.txt"), "--format", "json", "--quiet",
          "--plot", os.path.join(work, "absent", "o.svg")],
         "Problem: stopping\ncomparison_summary: " + os.path.join(work, "absent", "o.svg") +
         ": cannot write: No such file or directory\n"),
    ]
    for arguments, err in cases:
        result = run(arguments)
        expect((result.returncode, result.stdout, result.stderr.decode()) == (255, b"", err),
               f"{arguments}: {result.returncode} {result.stdout[:60]!r} {result.stderr!r}")
    # A folder that cannot be entered is a mistake in the command line.
    absent = os.path.join(work, "absent")
    result = run(["report", absent])
    expect((result.returncode, result.stdout, result.stderr.decode()) ==
           (2, b"", "comparison_summary: report " + absent + ": No such file or directory; see "
            "comparison_summary --help\n"), f"report of a missing folder: {result!r}")
    # In text a chart that cannot be written leaves no report either, and no chart is written for
    # input that fails.
    result = run(["-C", examples, "rank", "--family", "EM", "--field", "generation", "--quiet",
                  "--plot", os.path.join(work, "absent", "r.svg")])
    expect((result.returncode, result.stdout) == (255, b"Problem: stopping\n"),
           f"rank --plot unwritable: {result.returncode} {result.stdout!r}")
    chart = os.path.join(work, "never.svg")
    result = run(["rank", "--field", "generation", "--plot", chart,
                  os.path.join(work, "absent.txt")])
    expect(result.returncode == 255 and not os.path.exists(chart), "a chart of failed input")


def main():
    problems = []

    def attempt(what, check, *arguments):
        try:
            check(*arguments)
            print(f"ok   {what}")
        except (CheckFailure, ET.ParseError, json.JSONDecodeError) as error:
            problems.append(what)
            print(f"FAIL {what}: {error}")

    with tempfile.TemporaryDirectory() as work:
        for family in ("EM", "HMeans", "KMeans"):
            for field in FIELDS:
                attempt(f"rank --plot {family} {field}", check_rank_plot, work,
                        ["rank", "--family", family, "--field", field], examples, family)
        generated = os.path.join(work, "generated")
        os.makedirs(generated)
        make_family(generated, "Gen", 2000, 50, "varied")
        for field in FIELDS:
            attempt(f"rank --plot generated {field}", check_rank_plot, work,
                    ["rank", "--family", "Gen", "--field", field], generated, "Gen")
        # Many levels: the chart is condensed, and still matches the numbers shown.
        attempt("rank --plot param6 --levels auto", check_rank_plot, work,
                ["rank", "--field", "param6", "--levels", "auto", "Gen2/my_test_comp_loss.txt",
                 "Gen5/my_test_comp_loss.txt"], generated, "param6")
        attempt("outcome --plot one file", check_outcome_plots, work, ["my_test_comp_loss.txt"],
                examples, "outcome")
        attempt("outcome --plot two files", check_outcome_plots, work,
                ["my_test_comp_loss.txt", "my_test_comp_max_loss.txt"], examples, "outcome")
        # Records of other scale values: read, skipped, and said so beside the bars.
        skipping = os.path.join(generated, "skipping.txt")
        shutil.copy(os.path.join(generated, "Gen2", "my_test_comp_loss.txt"), skipping)
        append(skipping, "1 1 1 1 3 1 1 => 1 2 3\n1 1 1 1 64 1 1 => 2 1 3\n")
        attempt("outcome --plot skipped records", check_outcome_plots, work, [skipping], generated,
                "outcome")
        # A single level of a single record: each count said in the singular.
        single = os.path.join(generated, "single.txt")
        with open(single, "w") as f:
            f.write("1 1 0 0 2 1 0 => 2 1 3\n")
        attempt("rank --plot one level", check_rank_plot, work,
                ["rank", "--field", "generation", "--levels", "1", single], generated, "single")
        attempt("outcome --plot one record", check_outcome_plots, work, [single], generated,
                "outcome")
        attempt("report of a folder", check_report, work)
        attempt("report edges", check_report_edges, work)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
