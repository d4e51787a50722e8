#!/usr/bin/env python3
"""comparison_summary's CSV and JSON, read by Python's csv and json modules, carry the same numbers
as its text report and its --detail lines; Markdown holds one row per level or scale value. The
per-level intervals and the exact probabilities are checked against their definitions, computed
here: binomial tails for the intervals, exact integer counts of the outcome sequences for the
probability. Among the inputs is a path with a quote, a comma, a backslash, a line feed and a byte
that is not UTF-8.

usage: check_machine_formats.py COMPARISON_SUMMARY MAKE_COMPARISON_FILE EXAMPLES_DIR
"""
import csv
import html
import io
import json
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

import checks
import program_runner
from checks import check
from path_quoting import quoted_path
from outcome_probability import favourable_probability, standard_errors

summary, make_file, examples = sys.argv[1:4]


def run(arguments, cwd):
    result = program_runner.run(summary, arguments, cwd=cwd, capture_output=True)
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
    """A real of CSV (empty for an infinity or a NaN) or of JSON (null)."""
    check(cell != "null", "the word null in CSV")
    return math.nan if cell in ("", None) else float(cell)


def reading(value):
    """A real as Markdown shows it: four significant digits, as printf's "%.4g"."""
    if value is None:  # JSON's null: an infinity or a NaN
        return ("nan", "inf", "-inf")
    return ("%.4g" % value,)


def markdown_text(text):
    for c in "\\|<&[]*`~#":
        text = text.replace(c, "\\" + c)
    # "_" between two letters or digits can be no emphasis, nor ":" before a space a link.
    text = re.sub(r"_(?<![A-Za-z0-9]_)|_(?![A-Za-z0-9])", r"\\_", text)
    text = re.sub(r":(?! )", r"\\:", text)
    text = re.sub(r"(?<=[wW]{3})\.", r"\\.", text)
    return text.replace("\n", " ").replace("\r", " ")


def check_markdown(name, markdown, rows):
    """The Markdown document line by line against the expected lines; a line of alternatives
    (a JSON null that may be an infinity or a NaN) as a tuple of cells."""
    lines = markdown.splitlines()
    check(len(lines) == len(rows), f"{name}: Markdown has {len(lines)} lines, {len(rows)} expected")
    for line, row in zip(lines, rows):
        if isinstance(row, str):
            check(line == row, f"{name}: Markdown line {line!r}, expected {row!r}")
            continue
        cells = line[2:-2].split(" | ") if line.startswith("| ") else None
        check(cells is not None and len(cells) == len(row) and
              all(cell in (want if isinstance(want, tuple) else (want,))
                  for cell, want in zip(cells, row)),
              f"{name}: Markdown row {line!r}, expected {row!r}")


def table_rows(header, rows):
    return ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)] + rows


def expected_ranking_markdown(document, paths, family):
    shown = [markdown_text(quoted_path(p)) for p in paths]
    title = markdown_text(family) if family else ", ".join(shown)
    rows = [f"# Ranking of {document['field']}: {title}", ""]
    rows += table_rows(["title", "field", "records", "half_width", "delta"],
                       [[title, document["field"], str(document["records"]),
                         reading(document["half_width"]), "0.01"]])
    rows += ["", "## Files", ""]
    rows += table_rows(["path", "records"],
                       [[p, str(f["records"])] for p, f in zip(shown, document["files"])])
    rows += ["", "## Levels", ""]
    keys = ("share", "hoeffding_half_width", "exact_low", "exact_high")
    rows += table_rows(["position", "level", "records", "good"] + list(keys),
                       [[str(level[k]) for k in ("position", "level", "records", "good")] +
                        [reading(level[k]) for k in keys] for level in document["levels"]])
    return rows


SCALE_KEYS = ("scale", "total", "good", "bad", "id", "good_percent", "bad_percent", "id_percent",
              "observed_ratio", "fraction", "trials", "exact_probability", "standard_error")


def expected_outcome_markdown(document, paths):
    shown = [markdown_text(quoted_path(p)) for p in paths]
    rows = ["# Outcome test", "", "## Files", ""]
    rows += table_rows(["path", "records", "skipped", "generator", "seed"],
                       [[p, str(f["records"]), str(f["skipped"]), f["generator"],
                         reading(None) if f["seed"] is None else str(f["seed"])]
                        for p, f in zip(shown, document["files"])])
    keys = SCALE_KEYS + ("standard_errors", "suspect")
    for path, file in zip(shown, document["files"]):
        rows += ["", f"## {path}", ""]
        rows += table_rows(list(keys), [
            [("true" if s[k] else "false") if isinstance(s[k], bool) else
             str(s[k]) if isinstance(s[k], int) else reading(s[k])
             for k in keys]
            for s in file["scales"]])
    return rows


LEVEL_DETAIL = re.compile(r"Pos (\d+): \[(\d+)\] (?:no records: no share, no interval|Good (\d+) "
                          r"of (\d+) = (\S+) %, Hoeffding half-width (\S+) %, exact interval "
                          r"\[(\S+) %, (\S+) %\])")


def parse_level_detail(out):
    """(position, level, None or (good, records, share, half-width, low, high)) per detail line."""
    lines = out.splitlines()
    start = lines.index("") + 1
    check(re.fullmatch(r"Per level, each from its own records \(delta = 0\.01\):", lines[start]),
          f"detail heading {lines[start]!r}")
    parsed = []
    for line in lines[start + 1:]:
        match = LEVEL_DETAIL.fullmatch(line)
        check(match is not None, f"detail line {line!r}")
        if match:
            groups = match.groups()
            figures = None if groups[2] is None else (int(groups[2]), int(groups[3])) + groups[4:]
            parsed.append((int(groups[0]), int(groups[1]), figures))
    return parsed


def binomial_tail(n, p, lowest, highest):
    """P[lowest <= Binomial(n, p) <= highest], term by term from logarithms."""
    if p <= 0.0 or p >= 1.0:
        return float(lowest <= round(p * n) <= highest)
    log_p, log_q = math.log(p), math.log1p(-p)
    return math.fsum(math.exp(math.lgamma(n + 1) - math.lgamma(k + 1) - math.lgamma(n - k + 1)
                              + k * log_p + (n - k) * log_q) for k in range(lowest, highest + 1))


def check_level_figures(name, good, records, delta, half_width, low, high):
    """The per-level figures against their definitions, computed here on their own."""
    expected_width = math.sqrt(math.log(2.0 / delta) / (2.0 * records))
    check(math.isclose(half_width, expected_width, rel_tol=1e-14), f"{name}: Hoeffding half-width")
    # Each end of the exact interval leaves delta / 2 of the binomial beyond the count seen.
    if good == 0:
        check(low == 0.0, f"{name}: exact low end is 0 for no Good record")
    else:
        tail = binomial_tail(records, low, good, records)
        check(math.isclose(tail, delta / 2, rel_tol=1e-10), f"{name}: exact low end: {tail}")
    if good == records:
        check(high == 1.0, f"{name}: exact high end is 1 for all Good")
    else:
        tail = binomial_tail(records, high, 0, good)
        check(math.isclose(tail, delta / 2, rel_tol=1e-10), f"{name}: exact high end: {tail}")
    check(0.0 <= low <= good / records <= high <= 1.0,
          f"{name}: interval holds the share")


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

    # The single-precision setting as the shortest text that reads back as the same float.
    check(total["delta"] == "0.01" and document["delta"] == 0.01, f"{name}: delta {total['delta']}")
    check(struct.unpack("f", struct.pack("f", 0.01))[0] == 0.009999999776482582,
          "delta is 0.01 in single precision")
    markdown = run(arguments + ["--format", "markdown", "--quiet"], cwd).stdout.decode("utf-8")
    check_markdown(name, markdown, expected_ranking_markdown(
        document, paths, document["title"] if "--family" in arguments else None))

    detail = parse_level_detail(text_of(run(arguments + ["--quiet", "--detail"], cwd).stdout))
    check(len(detail) == len(levels), f"{name}: detail lines")
    # A setting of single precision, as the programs widen it.
    delta = struct.unpack("f", struct.pack("f", document["delta"]))[0]
    for line, row, entry in zip(detail, csv_levels, document["levels"]):
        position, level, figures = line
        records, good = entry["records"], entry["good"]
        check((position, level) == (entry["position"], entry["level"]), f"{name}: detail order")
        for got in (row, entry):
            values = [got[k] for k in ("share", "hoeffding_half_width", "exact_low", "exact_high")]
            values = [number(v) if isinstance(v, str) or v is None else v for v in values]
            if records == 0:
                check(figures is None, f"{name}: detail of empty level {level}")
                check(all(math.isnan(v) for v in values), f"{name}: empty level {level} null")
                continue
            check(figures == (good, records) + tuple(c_format("%g", 100.0 * v) for v in values),
                  f"{name}: detail of level {level}: {figures} against {values}")
            check_level_figures(f"{name}: level {level}", good, records, delta, *values[1:])


BLOCK = re.compile(r"(\d+): Good:(\d+) \(= *(\S+) %\) // Bad:(\d+) \(= *(\S+) %\) // "
                   r"Id:(\d+) \(= *(\S+) %\)\n -> .*random\):(\S+)\n\n")


SCALE_DETAIL = re.compile(r"(\d+): exact probability (\S+); simulated fraction (\S+) of (\d+) "
                          r"trials; standard error (\S+)(?: \((\S+) standard errors from the "
                          r"exact probability\))?")
RECORDS_DETAIL = re.compile(r"(\d+) records read, (\d+) skipped: their scale value is none of 2, "
                            r"4, 8, 16, 32")


def check_scale_figures(name, row, entry, line, trials):
    scale, probability, fraction, line_trials, error, distance_shown = line
    # null stands for both +inf (no Bad) and NaN (neither): no configuration reaches either.
    ratio = entry["observed_ratio"]
    exact = favourable_probability(int(entry["total"]), math.nan if ratio is None else ratio)
    for got in (row, entry):
        values = [number(got[k]) if isinstance(got[k], str) else got[k]
                  for k in ("exact_probability", "fraction", "standard_error")]
        check([c_format("%g", v) for v in values] == [probability, fraction, error] and
              int(got["trials"]) == int(line_trials) == trials,
              f"{name}: detail of scale {scale}: {line} against {values}")
        check(abs(values[0] - exact) < 1e-12, f"{name}: exact probability of {scale}: "
              f"{values[0]} against {exact}")
        check(math.isclose(values[2], math.sqrt(exact * (1 - exact) / trials), rel_tol=1e-9,
                           abs_tol=1e-300), f"{name}: standard error of {scale}")
        # How far the fraction lies from the exact probability, in standard errors; more than 3
        # makes it suspect, in every format.
        distance = standard_errors(values[1], exact, trials)
        got_distance = number(got["standard_errors"]) if isinstance(got["standard_errors"], str) \
            else got["standard_errors"]
        check(math.isclose(got_distance, distance, rel_tol=1e-6, abs_tol=1e-6),
              f"{name}: standard errors of {scale}: {got_distance} against {distance}")
        suspect = got["suspect"]
        check(suspect in (True, False, "true", "false"), f"{name}: suspect of {scale}: {suspect!r}")
        check(suspect in (True, "true") if distance > 3 else suspect in (False, "false"),
              f"{name}: suspect of {scale} at {distance} standard errors")
    check(distance_shown == (f"{distance:.1f}" if distance > 3 else None),
          f"{name}: detail of {scale} at {distance} standard errors: {distance_shown!r}")


def check_outcome(arguments, cwd, paths, trials=514, skipped=None, generator="rand", seed=None):
    """`skipped`: the records each file skips, where known."""
    name = " ".join(arguments)
    text = text_of(run(arguments + ["--quiet"], cwd).stdout)
    detail = text_of(run(arguments + ["--quiet", "--detail"], cwd).stdout)
    if trials == 514 and generator == "rand":
        check(detail.startswith(text), f"{name}: the detail follows the report")
    else:
        check(detail == text, f"{name}: --trials {trials} or {generator} turns the detail on")
    check(text.count("Detail of ") == (0 if detail != text else len(paths)),
          f"{name}: detail heads")
    records_lines = [tuple(map(int, RECORDS_DETAIL.fullmatch(line).groups()))
                     for line in detail.splitlines() if RECORDS_DETAIL.fullmatch(line)]
    scale_lines = [SCALE_DETAIL.fullmatch(line).groups() for line in detail.splitlines()
                   if SCALE_DETAIL.fullmatch(line)]
    blocks = BLOCK.findall(text)
    check(len(blocks) == 5 * len(paths), f"{name}: text blocks")
    rows = csv_rows(run(arguments + ["--format", "csv", "--quiet"], cwd).stdout)
    document = json.loads(run(arguments + ["--format", "json", "--quiet"], cwd).stdout)
    csv_scales = [row for row in rows if row["kind"] == "scale"]
    json_scales = [scale for f in document["files"] for scale in f["scales"]]
    check([text_of(p) for p in paths] == [r["path"] for r in rows if r["kind"] == "file"],
          f"{name}: CSV paths")
    check([p.decode("utf-8", errors="replace") for p in paths] ==
          [f["path"] for f in document["files"]], f"{name}: JSON paths")
    # Records of other scale values: read, not tested.
    csv_files = [row for row in rows if row["kind"] == "file"]
    for k, (row, entry) in enumerate(zip(csv_files, document["files"])):
        tested = sum(scale["total"] for scale in entry["scales"])
        expected = entry["records"] - tested if skipped is None else skipped[k]
        check(entry["records"] - tested == expected, f"{name}: records of file {k} add up")
        check((int(row["records"]), int(row["skipped"])) == (entry["records"], expected) and
              entry["skipped"] == expected, f"{name}: skipped of file {k}")
        check(k < len(records_lines) and records_lines[k] == (entry["records"], expected),
              f"{name}: detail of the records of file {k}: {records_lines}")
        check(row["generator"] == entry["generator"] == generator, f"{name}: generator of {k}")
        row_seed = number(row["seed"])
        check(entry["seed"] == seed and (math.isnan(row_seed) if seed is None else row_seed == seed),
              f"{name}: seed of file {k}: {row['seed']!r}, {entry['seed']!r}")
    check(len(records_lines) == len(paths), f"{name}: detail lines of the records")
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
            check(int(got["trials"]) == trials, f"{name}: trials")
    check(len(scale_lines) == len(blocks), f"{name}: detail lines")
    for line, row, entry in zip(scale_lines, csv_scales, json_scales):
        check_scale_figures(name, row, entry, line, trials)
    markdown = run(arguments + ["--format", "markdown", "--quiet"], cwd).stdout.decode("utf-8")
    check_markdown(name, markdown, expected_outcome_markdown(document, paths))
    markdown = text_of(run(arguments + ["--format", "markdown", "--quiet"], cwd).stdout)
    check(sum(1 for line in markdown.splitlines() if re.match(r"\| (2|4|8|16|32) \| \d+ \|", line))
          == len(blocks), f"{name}: Markdown scale rows")
    check(sum(1 for line in markdown.splitlines()
              if re.fullmatch(r"\| .* \| \d+ \| \d+ \| (rand|mt19937) \| \S+ \|", line))
          == len(paths), f"{name}: Markdown file rows")


with tempfile.TemporaryDirectory() as scratch:
    scratch = scratch.encode()
    # The examples, as they are.
    for family, field in (("EM", "generation"), ("HMeans", "balance"), ("KMeans", "generation"),
                          ("HMeans", "initialisation"), ("EM", "balance"), ("EM", "initialisation")):
        paths = [f"{family}{n}/my_test_comp_loss.txt".encode() for n in (2, 5, 25, 50)]
        check_ranking(["rank", "--family", family, "--field", field], examples, paths)
    check_outcome(["outcome", "my_test_comp_loss.txt", "my_test_comp_max_loss.txt"], examples,
                  [b"my_test_comp_loss.txt", b"my_test_comp_max_loss.txt"])
    for trials in (1, 515, 10000):
        check_outcome(["outcome", "--trials", str(trials), "my_test_comp_max_loss.txt"], examples,
                      [b"my_test_comp_max_loss.txt"], trials)
    check_outcome(["outcome", "--generator", "mt19937", "--seed", "3", "my_test_comp_loss.txt"],
                  examples, [b"my_test_comp_loss.txt"], generator="mt19937", seed=3)
    # 10,000,000 configurations of rand(): its fractions are suspect (check_simulation_bias.py).
    # Seconds under an emulator, which runs fewer rounds of the tests.
    if checks.every_round():
        check_outcome(["outcome", "--trials", "10000000", "my_test_comp_loss.txt"], examples,
                      [b"my_test_comp_loss.txt"], 10000000)

    # An awkward folder name, a generated exotic file in it (infinite and NaN losses), and an
    # empty file: levels without records, scale values without records.
    awkward = b'odd "name", back\\slash\nline \xff end'
    os.makedirs(os.path.join(scratch, awkward))
    exotic = os.path.join(awkward, b"exotic.txt")
    program_runner.run(make_file, [b"--records", b"700", b"--seed", b"5", b"--layout", b"exotic",
                                   os.path.join(scratch, exotic)], check=True)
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

    # Names that a Markdown renderer would take for markup (raw HTML, links, an entity, emphasis,
    # code spans, struck text, a heading's closing marks, autolinks): each shown as it is, and
    # nothing made of it, in a renderer that passes raw HTML on and has GitHub's extensions on.
    marked = ["<img src=x onerror=alert(1)>.txt", "[click](javascript:alert(2)).txt",
              "<javascript:alert(3)>.txt", "a&lt;b.txt", "_draft_.txt", "*one* **two**.txt",
              "`code`.txt", "~~struck~~ ~one~.txt", "a|b\\c.txt", "x #", "# x.txt", "x ##",
              "www.example.org", "WWW.example.org.txt", "https://example.org/a.txt",
              "![i](x) :smile:.txt", "a\\_b\\*.txt", "<b>&amp;</b>.txt",
              "snake_case_name.txt", "a_ b _c_d_.txt", "mailto:x.txt", "12: 30.txt"]
    for name in marked:
        os.makedirs(os.path.dirname(os.path.join(scratch, name.encode())), exist_ok=True)
        shutil.copy(os.path.join(examples.encode(), b"my_test_comp_loss.txt"),
                    os.path.join(scratch, name.encode()))
    check_outcome(["outcome"] + marked, scratch, [name.encode() for name in marked])
    check_ranking(["rank", "--field", "balance"] + marked, scratch, [name.encode() for name in marked])
    if shutil.which("cmark-gfm") is None:
        print("SKIP: Markdown rendered: no cmark-gfm here")
    else:
        for command in (["outcome"], ["rank", "--field", "balance"]):
            markdown = run(command + ["--format", "markdown", "--quiet"] + marked, scratch).stdout
            page = subprocess.run(["cmark-gfm", "--unsafe", "-e", "table", "-e", "strikethrough",
                                   "-e", "autolink"], input=markdown,
                                  capture_output=True, check=True).stdout.decode()
            tags = set(re.findall(r"<([a-z0-9]+)", page))
            check(tags <= {"h1", "h2", "table", "thead", "tbody", "tr", "th", "td"},
                  f"{command[0]}: Markdown rendered with elements {sorted(tags)}")
            cells = [html.unescape(cell) for cell in re.findall(r"<td>([^<]*)</td>", page)]
            check(all(name in cells for name in marked), f"{command[0]}: names rendered {cells}")
            headings = [html.unescape(h) for h in re.findall(r"<h[12]>([^<]*)</h[12]>", page)]
            if command == ["outcome"]:
                shown = headings[2:2 + len(marked)]
            else:
                shown = headings[0].split(": ", 1)[-1].split(", ") if headings else []
            check(shown == marked, f"{command[0]}: names in headings {headings}")

    # A diagnostic is one line whatever the path holds, the path quoted; the notice keeps its
    # bytes.
    broken = os.path.join(awkward, b"broken\x1b[31m.txt")
    with open(os.path.join(scratch, broken), "wb") as f:
        f.write(b"1 2 3 4 8 6 0 -> 1 2 3\n")
    absent = os.path.join(awkward, b"absent.txt")
    for arguments, line in (
            ([b"rank", b"--field", b"balance", absent], b": cannot open: No such file or directory"),
            ([b"outcome", broken], b":1: expected \"=>\" after initialisation, found \"->\"")):
        path = arguments[-1]
        result = program_runner.run(summary, arguments, cwd=scratch, capture_output=True)
        expected_err = b"comparison_summary: " + quoted_path(path).encode() + line + b"\n"
        check((result.returncode, result.stderr) == (255, expected_err),
              f"diagnostic of {path!r}: {result.returncode} {result.stderr!r}")
        check(result.stdout == b"Opening file:" + path + b"\nPlease wait...\nProblem: stopping\n",
              f"notice of {path!r}: {result.stdout!r}")
    result = program_runner.run(summary, [b"report", absent], cwd=scratch, capture_output=True)
    # A folder that cannot be entered is a usage error, the path quoted as well.
    check(result.stderr == b"comparison_summary: report " + quoted_path(absent).encode() +
          b": No such file or directory; see comparison_summary --help\n" and
          result.returncode == 2, f"report: {result.returncode} {result.stderr!r}")
    # Records of other scale values before and after the examples' records: counted as skipped.
    with open(os.path.join(examples, "my_test_comp_max_loss.txt"), "rb") as f:
        records = f.read()
    other = [b"1\t 2\t 3\t 1\t %d\t 6\t 1\t =>\t  2.0  1.0\t 0.5\n" % scale
             for scale in (0, 3, 64, -8, 2147483647)]
    with open(os.path.join(scratch, b"mixed.txt"), "wb") as f:
        f.write(b"".join(other[:3]) + records + b"\n" + b"".join(other[3:]))
    check_outcome(["outcome", "mixed.txt"], scratch, [b"mixed.txt"], skipped=[5])
    # The text report does not change for them.
    plain = run(["outcome", "--quiet", os.path.join(examples, "my_test_comp_max_loss.txt")],
                scratch).stdout
    check(run(["outcome", "--quiet", "mixed.txt"], scratch).stdout == plain,
          "skipped records change the text report")

sys.exit(checks.report("machine formats agree with the text reports"))
