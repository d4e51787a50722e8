#!/usr/bin/env python3
"""comparison_summary tally and --from: a run answered from tallies prints exactly what the run
that reads the files prints (standard output, standard error and status, in every format), for
families, single files, files that break at various lines, levels out of range (also several
records on one line, where only the record order tells which failure comes first), fields with
more values than a tally holds, and the page of a results folder. Tallies made in parts, made
file by file and merged, and made from other tallies all answer alike. Every tally written is
checked against the JSON Schema of the format; merges, conflicts, missing files, --verify and
the output file are checked too.

usage: check_tallies.py COMPARISON_SUMMARY MAKE_COMPARISON_FILE EXAMPLES_DIR SCHEMA
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

import checks
import program_runner
from checks import check, family_files, read, record, same_run, without_run_time, write

summary, make_file, examples, schema_path = sys.argv[1:5]
validator = checks.schema_validator(schema_path)


def run(arguments, cwd, environment=None):
    return program_runner.capture(summary, arguments, cwd, environment,
                                  unset=("COMPARISON_SUMMARY_PART_BYTES",))


validated = set()


def validate(document, what):
    """Checks a document against the schema. Python's validator takes half a minute for the
    hundreds of thousands of values of the largest tallies here; every value of a field has the
    same form, so a long list is checked by its first thousand and its length."""
    for file in document.get("files", []):
        for field in file.get("fields", {}).values():
            values = field.get("values", [])
            check(len(values) <= 65541, f"{what}: a field with {len(values)} values")
            del values[1000:]
    checks.check_valid(validator, document, what)


def tally(arguments, cwd, output, environment=None):
    """Writes a tally to `output` and checks it against the schema; returns the run."""
    result = run(["tally", "-o", output] + arguments, cwd, environment)
    if result.returncode == 0:
        text = read(os.path.join(cwd, output))
        if text not in validated:
            validated.add(text)
            validate(json.loads(text), f"tally {arguments[:6]}")
    return result


def make(directory, path, records, seed, layout):
    program_runner.make_comparison_file(make_file, directory, path, records, seed, layout)


def fixtures(directory):
    """The files, by path relative to `directory`."""
    seed = 1
    for name, layout in (("Doc", "documented"), ("Var", "varied"), ("Exo", "exotic")):
        program_runner.make_family(make_file, directory, name, 1500, seed, layout)
        seed += 4
    program_runner.make_family(make_file, directory, "Bad", 800, seed, "varied")
    seed += 4
    make(directory, "my_test_comp_loss.txt", 2000, seed, "varied")
    make(directory, "good.txt", 900, seed + 1, "documented")
    with open(os.path.join(directory, "good.txt"), encoding="utf-8") as good_file:
        good = good_file.read()
    # A level out of range fails the generation ranking of its family only.
    with open(os.path.join(directory, "Bad25/my_test_comp_loss.txt"), "a", encoding="utf-8") as bad:
        bad.write(record([1, 2, 9, 1, 2, 0, 1]) + "\n")
    write(directory, "my_test_comp_max_loss.txt", good + "1 2 3 1 2 0 1 => 1 x 3\n")
    lines = good.splitlines(keepends=True)
    write(directory, "cut.txt", good + "1 2 3 1 2\n0 1 => 1.5")
    write(directory, "header.txt", "p1 p2 generation\n" + good)
    write(directory, "broken-mid.txt", "".join(lines[:500]) + "1 2 3 1 x 0 1 => 1 2 3\n"
          + "".join(lines[500:]))
    write(directory, "scale-bad.txt", "".join(lines[:36]) + record([1, 2, 3, 1, 9, 0, 1]) + "\n"
          + "".join(lines[36:]) + record([1, 2, 3, 1, 7, 0, 1]) + "\n")
    write(directory, "level-bad.txt", "".join(lines[:19]) + record([1, 2, 7, 1, 2, 0, 1]) + "\n"
          + "".join(lines[19:39]) + record([1, 2, 1, 5, 2, 0, 1]) + "\n"
          + "".join(lines[39:59]) + record([1, -3, 1, 1, 2, 0, 1]) + "\n" + "".join(lines[59:]))
    # Several records on one line: which failure comes first is a matter of the record order.
    write(directory, "same-line.txt", "".join(lines[:5])
          + record([1, 2, 9, 1, 4, 0, 1]) + " " + record([1, 2, 3, 1, 3, 0, 1]) + " "
          + record([1, 2, 1, 4, 8, 0, 1]) + "\n" + "".join(lines[5:]))
    write(directory, "both.txt", "".join(lines[:3]) + record([1, 2, 8, 1, 7, 0, 1]) + "\n")
    write(directory, "negative.txt", "".join(lines[:9]) + record([1, 2, 3, 1, 2, -4, 1]) + "\n"
          + "".join(lines[9:]))
    write(directory, "empty.txt", "")
    os.makedirs(os.path.join(directory, "a-folder"), exist_ok=True)
    # More distinct values than a tally holds of a field: param1 counts up, so that the first
    # value it cannot hold is also the first beyond the levels a count from the data allows;
    # param2 takes as many values, but the first out of range comes early.
    many = []
    for i in range(66000):
        many.append(record([i, 100000 - i if i > 3 else i, i % 5, i % 3, 2 ** (1 + i % 5),
                            i % 7, i % 2], (float(i % 3), 1.0, 0.5)))
    write(directory, "many-values.txt", "\n".join(many) + "\n")
    # More scale values than a tally holds, the five of the outcome test among the last.
    scales = [record([1, 2, 3, 1, 100 + i, 0, 1]) for i in range(65600)]
    scales += [record([1, 2, i % 5, 1, 2 ** (1 + i % 5), 0, 1], (float(i % 3), 1.0, 0.5))
               for i in range(300)]
    write(directory, "many-scales.txt", "\n".join(scales) + "\n")
    # Values that fill most of what --levels seen takes, so that a later file passes the limit
    # among the values it holds.
    write(directory, "half-values.txt", "\n".join(
        record([100000 + i, 1, i % 5, 1, 2, 0, 1]) for i in range(40000)) + "\n")
    # A second results folder, for report --against.
    for name in ("Doc", "Var"):
        program_runner.make_family(make_file, os.path.join(directory, "other"), name, 700,
                                   seed + 2, "varied")
        seed += 4
    return sorted(
        os.path.relpath(os.path.join(root, name), directory)
        for root, _, names in os.walk(directory) for name in names) + ["a-folder", "missing.txt"]


FAMILY_FILES = family_files("", "Doc") + family_files("", "Var") + family_files("", "Exo")

COMMANDS = [
    ["rank", "--family", "Doc", "--field", "generation"],
    ["rank", "--family", "Var", "--field", "balance"],
    ["rank", "--family", "Exo", "--field", "initialisation", "--detail"],
    ["rank", "--family", "Bad", "--field", "generation"],
    ["rank", "--family", "Bad", "--field", "balance"],
    ["rank", "--field", "param2", "--levels", "auto", "Exo2/my_test_comp_loss.txt",
     "Doc5/my_test_comp_loss.txt"],
    ["rank", "--field", "generation", "--levels", "3", "Doc2/my_test_comp_loss.txt"],
    ["rank", "--field", "param6", "--levels", "100", "good.txt", "good.txt"],
    ["rank", "--field", "generation", "good.txt", "level-bad.txt", "Doc2/my_test_comp_loss.txt"],
    ["rank", "--field", "balance", "level-bad.txt"],
    ["rank", "--field", "param2", "--levels", "auto", "level-bad.txt"],
    ["rank", "--field", "generation", "same-line.txt"],
    ["rank", "--field", "balance", "same-line.txt"],
    ["rank", "--field", "initialisation", "same-line.txt"],
    ["rank", "--field", "generation", "both.txt"],
    ["rank", "--field", "generation", "good.txt", "scale-bad.txt"],
    ["rank", "--field", "scale", "--levels", "40", "good.txt"],
    ["rank", "--field", "scale", "--levels", "8", "good.txt"],
    ["rank", "--field", "generation", "cut.txt"],
    ["rank", "--field", "generation", "good.txt", "header.txt"],
    ["rank", "--field", "generation", "broken-mid.txt"],
    ["rank", "--field", "param6", "--levels", "auto", "negative.txt"],
    ["rank", "--field", "param6", "--levels", "auto", "empty.txt"],
    ["rank", "--field", "param1", "--levels", "auto", "many-values.txt"],
    ["rank", "--field", "param1", "--levels", "100", "many-values.txt"],
    ["rank", "--field", "param2", "--levels", "auto", "many-values.txt"],
    ["rank", "--field", "generation", "many-values.txt"],
    ["rank", "--field", "scale", "--levels", "64", "many-scales.txt"],
    ["rank", "--field", "generation", "good.txt", "missing.txt"],
    ["rank", "--field", "param6", "--levels", "seen", "--family", "Doc"],
    ["rank", "--field", "param2", "--levels", "seen", "level-bad.txt", "negative.txt"],
    ["rank", "--field", "param1", "--levels", "seen", "many-values.txt"],
    ["rank", "--field", "param1", "--levels", "seen", "good.txt", "many-values.txt"],
    ["rank", "--field", "param1", "--levels", "seen", "half-values.txt", "many-values.txt"],
    ["rank", "--field", "scale", "--levels", "seen", "many-scales.txt"],
    ["compare", "--field", "generation", "--a", "Doc2/my_test_comp_loss.txt", "--b",
     "Var2/my_test_comp_loss.txt", "Var5/my_test_comp_loss.txt"],
    ["compare", "--field", "balance", "--a", "good.txt", "--b", "level-bad.txt"],
    ["compare", "--field", "param6", "--levels", "seen", "--a", "Exo5/my_test_comp_loss.txt",
     "--b", "negative.txt"],
    ["compare", "--field", "generation", "--family", "Doc", ".", "other"],
    ["rank", "--field", "generation", "a-folder"],
    ["outcome"],
    ["outcome", "my_test_comp_max_loss.txt", "Doc2/my_test_comp_loss.txt"],
    ["outcome", "good.txt", "broken-mid.txt", "cut.txt"],
    ["outcome", "scale-bad.txt", "level-bad.txt", "many-values.txt"],
    ["outcome", "many-scales.txt"],
    ["outcome", "--detail", "same-line.txt", "empty.txt"],
    ["outcome", "--trials", "100", "Var2/my_test_comp_loss.txt"],
    ["outcome", "good.txt", "missing.txt", "cut.txt"],
]
FORMATS = [[], ["--format", "csv"], ["--format", "json"], ["--format", "markdown"]]


# The files with more values than a tally holds make tallies of tens of megabytes: they have a
# tally of their own. Reading it takes a quarter of a second, and seconds under an emulator, which
# runs fewer rounds of the tests: there the commands on these files run in the first format alone
# (the other commands run in every one).
MANY = ("many-values.txt", "many-scales.txt", "half-values.txt")
LARGE_FORMATS = 2 if checks.every_round() else 1


def check_commands(directory, tallies, what, jobs=("--jobs", "1"), formats=FORMATS):
    for command in COMMANDS:
        sources = ["--from", tallies[0]]
        large = any(name in command for name in MANY)
        if large:
            sources += ["--from", tallies[1]]
        for form in formats[:LARGE_FORMATS] if large else formats:
            arguments = list(jobs) + form + command
            direct = run(arguments, directory)
            taken = run(sources + arguments, directory)
            same_run(direct, taken, f"{what}: {' '.join(arguments)}")
            if command[0] == "outcome" and "--trials" in command:
                break  # the simulation is slow enough in one format


def main():
    directory = tempfile.mkdtemp(prefix="tallies-")
    try:
        every = fixtures(directory)
        # compare --family NAME . other opens ./NAME2/...: a path of its own.
        files = [name for name in every if name not in MANY] + family_files(".", "Doc")
        many_result = tally(list(MANY), directory, "many.json")
        check(many_result.returncode == 0, f"tally of {MANY}: status {many_result.returncode}")
        # One tally of every file, read in order.
        result = tally(["--jobs", "1"] + files, directory, "all.json")
        check(result.returncode == 0, f"tally of every file: status {result.returncode}")
        # A file that fails is still tallied, and named on standard error.
        for failing in ("cut.txt", "header.txt", "broken-mid.txt", "a-folder", "missing.txt"):
            check(f"comparison_summary: {failing}".encode() in result.stderr,
                  f"tally does not name {failing} on standard error: {result.stderr!r}")
        with open(os.path.join(directory, "all.json"), encoding="utf-8") as all_file:
            document = json.load(all_file)
        check([f["path"] for f in document["files"]] == files, "tally: not the files in order")
        check(document["format"] == "comparison-tally" and document["version"] == 1,
              "tally: format and version")
        with open(os.path.join(directory, "many.json"), encoding="utf-8") as many_file:
            many = json.load(many_file)["files"][0]
        check(many["fields"]["param1"]["too_many_values"] == {"value": 65536, "record": 65537,
                                                              "line": 65537},
              f"too_many_values of param1: {many['fields']['param1']['too_many_values']}")
        check(len(many["fields"]["param1"]["values"]) == 65536, "param1 holds 65536 values")
        check_commands(directory, ("all.json", "many.json"), "from a tally read in order")

        # The same tally read in parts, and made file by file and merged, is the same document.
        in_order = read(os.path.join(directory, "all.json"))
        for part_bytes in ("997", "60000"):
            parts = tally(["--jobs", "4"] + files, directory, "parts.json",
                          {"COMPARISON_SUMMARY_PART_BYTES": part_bytes})
            check(parts.stderr == result.stderr, f"tally in parts of {part_bytes}: stderr")
            check(read(os.path.join(directory, "parts.json")) == in_order,
                  f"tally in parts of {part_bytes} bytes differs from the tally in order")
        pieces = []
        for k in range(0, len(files), 7):
            piece = f"part-{k}.json"
            tally(files[k:k + 7], directory, piece)
            pieces += ["--from", piece]
        tally(pieces, directory, "merged.json")
        check(read(os.path.join(directory, "merged.json")) == in_order,
              "the merge of the pieces differs from one tally")
        # A merge of a tally with itself, and a tally taken from a tally, change nothing.
        again = tally(["--from", "all.json", "--from", "merged.json"], directory, "again.json")
        check(again.returncode == 0, f"merge of equal tallies: status {again.returncode}")
        check(read(os.path.join(directory, "again.json")) == in_order,
              "merging equal tallies changes the document")
        # The tally of the large files read in parts of a few records, each part holding fewer
        # values than the file, the last ones too many.
        tally(["--jobs", "4"] + list(MANY), directory, "many-parts.json",
              {"COMPARISON_SUMMARY_PART_BYTES": "20000"})
        check(read(os.path.join(directory, "many.json")) ==
              read(os.path.join(directory, "many-parts.json")),
              "the tally of the large files in parts differs")
        check_commands(directory, ("merged.json", "many.json"), "from merged tallies",
                       jobs=("--jobs", "3"), formats=(FORMATS[0],))

        check_report(directory, files)
        check_failures(directory)
    finally:
        shutil.rmtree(directory)
    return checks.report()


def check_report(directory, files):
    # The page of the folder, from the working directory and from its parent.
    tally(["--jobs", "1"] + files, directory, "all.json")
    for jobs in ("1", "4"):
        direct = run(["--jobs", jobs, "report"], directory)
        taken = run(["--jobs", jobs, "report", "--from", "all.json"], directory)
        check(direct.returncode == 255, f"report: status {direct.returncode}")
        same_run(direct, taken, f"report --from, --jobs {jobs}", pages=True)
    # Against a second folder, whose tallies are a document of their own.
    tally(["--family", "Doc", "--root", "other", "--family", "Var", "--root", "other"], directory,
          "other.json")
    direct = run(["report", "--against", "other"], directory)
    taken = run(["report", "--against", "other", "--from", "all.json", "--from", "other.json"],
                directory)
    same_run(direct, taken, "report --against --from")
    parent = os.path.dirname(directory)
    name = os.path.basename(directory)
    families = []
    for family in ("Doc", "Var", "Exo", "Bad"):
        families += ["--family", family, "--root", name]
    tally(families + [f"{name}/my_test_comp_loss.txt", f"{name}/my_test_comp_max_loss.txt"],
          parent, f"{name}.json")
    direct = run(["report", name, "-o", f"{name}-direct.html"], parent)
    taken = run(["report", "--from", f"{name}.json", name, "-o", f"{name}-from.html"], parent)
    same_run(direct, taken, "report DIR -o")
    check(without_run_time(read(os.path.join(parent, f"{name}-direct.html"))) ==
          without_run_time(read(os.path.join(parent, f"{name}-from.html"))), "report DIR: the pages")
    for leftover in (f"{name}.json", f"{name}-direct.html", f"{name}-from.html"):
        os.remove(os.path.join(parent, leftover))
    # A file of the folder that no tally holds fails the run, naming it.
    tally(["--family", "Doc", "--family", "Var"], directory, "some.json")
    partial = run(["report", "--from", "some.json", "-o", "partial.html"], directory)
    check(partial.returncode == 255 and not os.path.exists(os.path.join(directory,
                                                                         "partial.html")),
          f"report from a tally without every file: status {partial.returncode}")
    check(b"Bad2/my_test_comp_loss.txt: no tally of this file" in partial.stderr,
          f"report from a partial tally: {partial.stderr!r}")


def check_failures(directory):
    # A path that no tally holds: the run fails as a reading fails, naming the file.
    tally(["good.txt"], directory, "good.json")
    missing = run(["--from", "good.json", "rank", "--field", "generation", "good.txt",
                   "cut.txt"], directory)
    check(missing.returncode == 255 and missing.stdout == b"Problem: stopping\n"
          and missing.stderr == b"comparison_summary: cut.txt: no tally of this file in the "
                                b"--from documents\n",
          f"a file not in the tallies: {missing}")
    # A document may hold counts that no reading gives: taken past what 64 bits hold for their
    # sums and percentages, they fail the run, naming the file, rather than wrap.
    with open(os.path.join(directory, "good.json"), encoding="utf-8") as good_file:
        good_tally = json.load(good_file)
    for records in (2 ** 55 + 1, 2 ** 62):
        huge = json.loads(json.dumps(good_tally))
        huge["files"][0]["records"] = records
        for field in huge["files"][0]["fields"].values():
            field["values"] = [{"value": 2, "records": records, "good": records // 2,
                                "bad": records // 4, "first_record": 1, "first_line": 1}]
        write(directory, "huge.json", json.dumps(huge))
        # Past the limit twice over, or alone.
        files = ["good.txt", "good.txt"] if records < 2 ** 56 else ["good.txt"]
        for arguments in (["rank", "--field", "generation"] + files,
                          ["rank", "--field", "generation", "--format", "json"] + files,
                          ["compare", "--field", "generation", "--a", "good.txt", "--b",
                           "good.txt"],
                          ["outcome"] + files,
                          ["tally", "-o", "huge-merged.json"] + files):
            refused = run(["--from", "huge.json"] + arguments, directory)
            check(refused.returncode == 255
                  and (refused.stdout == b"" or refused.stdout.endswith(b"Problem: stopping\n"))
                  and b"comparison_summary: good.txt: more records in the tallies than a run "
                      b"counts (over 72057594037927936 in all)\n" in refused.stderr,
                  f"{records} records, {arguments}: {refused}")
    check(not os.path.exists(os.path.join(directory, "huge-merged.json")),
          "a merge of counts past the limit writes its document")
    # --verify: unchanged files answer as before; a changed one fails, named.
    verified = run(["--from", "good.json", "--verify", "outcome", "good.txt"], directory)
    direct = run(["outcome", "good.txt"], directory)
    same_run(direct, verified, "--verify of an unchanged file")
    # The file as another node of a cluster sees it, on a file system they share: the device
    # number is that node's own, the inode the same. Another inode is another file.
    with open(os.path.join(directory, "good.json"), encoding="utf-8") as document:
        good = json.load(document)
    for key, same in (("device", True), ("inode", False)):
        moved = json.loads(json.dumps(good))
        for entry in moved["files"]:
            entry["identity"][key] += 1
        write(directory, "moved.json", json.dumps(moved))
        elsewhere = run(["--from", "moved.json", "--verify", "outcome", "good.txt"], directory)
        if same:
            same_run(direct, elsewhere, "--verify of a tally made where the device differs")
        else:
            check(elsewhere.returncode == 255 and elsewhere.stderr ==
                  b"comparison_summary: good.txt: changed since it was tallied: another file "
                  b"(inode)\n", f"--verify of a tally of another inode: {elsewhere}")
    with open(os.path.join(directory, "good.txt"), "a", encoding="utf-8") as good:
        good.write(record([1, 2, 3, 1, 2, 0, 1]) + "\n")
    changed = run(["--from", "good.json", "--verify", "outcome", "good.txt"], directory)
    check(changed.returncode == 255
          and changed.stderr.startswith(b"comparison_summary: good.txt: changed since it was "
                                        b"tallied"),
          f"--verify of a changed file: {changed}")
    unverified = run(["--from", "good.json", "outcome", "good.txt"], directory)
    check(unverified.returncode == 0, "without --verify the tally answers")
    # Two different tallies of one file do not merge.
    tally(["good.txt"], directory, "good-now.json")
    conflict = run(["tally", "--from", "good.json", "--from", "good-now.json", "-o",
                    "conflict.json"], directory)
    check(conflict.returncode == 255
          and conflict.stderr == b"comparison_summary: good.txt: two different tallies of this "
                                 b"file\n"
          and not os.path.exists(os.path.join(directory, "conflict.json")),
          f"merge of different tallies: {conflict}")
    # A document that is not a tally, and one that cannot be read.
    write(directory, "not-a-tally.json", '{"format": "something else", "version": 1}\n')
    for bad in ("not-a-tally.json", "no-such.json"):
        refused = run(["--from", bad, "rank", "--field", "generation", "good.txt"], directory)
        check(refused.returncode == 255 and refused.stderr.startswith(
            f"comparison_summary: {bad}: ".encode()), f"--from {bad}: {refused}")
    # The output: replaced whole, nothing left beside it; a folder that is not there fails.
    before = set(os.listdir(directory))
    again = tally(["good.txt"], directory, "good.json")
    check(again.returncode == 0 and set(os.listdir(directory)) == before,
          "tally -o over a tally leaves other files")
    # A merge never takes the place of a file its tallies hold, by its name or by a link to it.
    kept = read(os.path.join(directory, "good.txt"))
    os.symlink("good.txt", os.path.join(directory, "good-link.txt"))
    for output in ("good.txt", "good-link.txt"):
        over = run(["tally", "--from", "good.json", "-o", output], directory)
        check(over.returncode == 2 and over.stdout == b""
              and over.stderr == f"comparison_summary: -o {output} would replace the input "
                                 f"good.txt; see comparison_summary --help\n".encode()
              and read(os.path.join(directory, "good.txt")) == kept,
              f"a merge -o {output}, a file it tallies: {over}")
    os.remove(os.path.join(directory, "good-link.txt"))
    lost = run(["tally", "good.txt", "-o", "no-folder/t.json"], directory)
    check(lost.returncode == 255 and b"no-folder/t.json" in lost.stderr,
          f"tally -o into a missing folder: {lost}")
    # Standard output by default, the same document.
    to_stdout = run(["tally", "good.txt"], directory)
    check(to_stdout.stdout == read(os.path.join(directory, "good.json"))
          and to_stdout.returncode == 0, "tally to standard output")
    # A path that is not UTF-8 (and holds a line feed) is kept exactly, beside its readable form.
    odd = b"odd\xff\nname.txt"
    shutil.copy(os.path.join(directory, "good.txt"), os.path.join(os.fsencode(directory), odd))
    written = run(["tally", odd, "-o", "odd.json"], directory)
    check(written.returncode == 0, f"tally of a path that is not UTF-8: {written}")
    odd_document = json.loads(read(os.path.join(directory, "odd.json")))
    validate(odd_document, "the tally of a path that is not UTF-8")
    check(bytes.fromhex(odd_document["files"][0]["path_bytes"]) == odd,
          "path_bytes does not hold the path")
    for form in FORMATS:
        arguments = form + ["rank", "--field", "generation", odd]
        same_run(run(arguments, directory), run(["--from", "odd.json"] + arguments, directory),
                 f"a path that is not UTF-8, {form}")
    with open(os.path.join(directory, "Doc2/my_test_comp_loss.txt"), encoding="utf-8") as doc:
        good = doc.read()
    # A ranking reads a file no further than its first record out of range, as the fixed
    # programs do: here standard input stays open after that record, and the run ends all the
    # same; an outcome test, which needs every record, waits for the end.
    for arguments, ends in ((["rank", "--field", "generation", "-"], True),
                            (["--jobs", "4", "rank", "--field", "generation", "-"], True),
                            (["compare", "--field", "generation", "--a", "-", "--b", "good.txt"],
                             True),
                            (["outcome", "-"], False)):
        process = subprocess.Popen(program_runner.command_line(summary, arguments), cwd=directory,
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        # Records enough after the one out of range that the reader has all it looks ahead for.
        try:
            process.stdin.write((record([1, 2, 3, 1, 2, 0, 1]) + "\n"
                                 + record([1, 2, 9, 1, 2, 0, 1]) + "\n" + good).encode())
            process.stdin.flush()
        except BrokenPipeError:
            pass  # the run ended before it took all of it
        try:
            process.wait(timeout=3 if not ends else 60)
            ended = True
        except subprocess.TimeoutExpired:
            ended = False
        try:
            process.stdin.close()
        except BrokenPipeError:
            pass
        process.wait()
        err = process.stderr.read()
        process.stdout.close()
        process.stderr.close()
        check(ended == ends, f"{arguments}: {'ended' if ended else 'waited'} with standard input "
                             f"open: {err!r}")
        if ends:
            check(process.returncode == 255 and err.endswith(
                b"-:2: generation value 9 is outside the levels 0 to 4\n"),
                  f"{arguments}: {process.returncode} {err!r}")
    # Usage errors.
    for arguments in (["tally"], ["tally", "--root", "x"], ["tally", "--format", "csv", "a"],
                      ["--verify", "outcome"]):
        usage = run(arguments, directory)
        check(usage.returncode == 2 and usage.stdout == b"", f"{arguments}: {usage}")


if __name__ == "__main__":
    sys.exit(main())
