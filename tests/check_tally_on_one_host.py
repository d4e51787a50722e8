#!/usr/bin/env python3
"""Tallies made side by side on one host, as docs/cluster.md has it: tools/list_report_files.sh
names the files that the page of a folder reads, spelled as the page opens them; GNU parallel's
tallies, merged, give the page of the direct run byte for byte, and rank and outcome --from the
tally give the direct runs' output; where a tally fails, parallel stops with a failure and no
merge follows.

usage: check_tally_on_one_host.py COMPARISON_SUMMARY MAKE_COMPARISON_FILE LIST_REPORT_FILES
                                  CLUSTER_MD TALLY_SCHEMA
Exit status 77 (skipped) where GNU parallel is not installed.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

import checks
import program_runner
from checks import check, family_files, read, same_run

summary, make_file, list_files, cluster_md, schema = (os.path.abspath(path)
                                                      for path in sys.argv[1:6])


def make_folder(folder, families, outcome_files=True):
    seed = 1
    for name in families:
        program_runner.make_family(make_file, folder, name, 500, seed)
        seed += 4
    if outcome_files:
        for name in ("my_test_comp_loss.txt", "my_test_comp_max_loss.txt"):
            program_runner.make_comparison_file(make_file, folder, name, 500, seed)
            seed += 1


def present_form(path):
    """The name the page reads a file by: the plain one where it is present in any form, else
    the first of its compressed forms present; None where none is."""
    for suffix in ("", ".gz", ".zst"):
        if os.path.lexists(path + suffix):
            return path + suffix
    return None


def expected_listing(cwd, directory):
    """Every folder's my_test_comp_loss.txt, present in any form, by name; the outcome files."""
    folder = os.path.join(cwd, directory)
    prefix = directory if directory.endswith("/") else directory + "/"
    names = [name + "/my_test_comp_loss.txt" for name in sorted(os.listdir(folder))]
    names += ["my_test_comp_loss.txt", "my_test_comp_max_loss.txt"]
    found = [present_form(os.path.join(folder, name)) for name in names]
    return [prefix + os.path.relpath(path, folder) for path in found if path is not None]


def compress(path, command):
    """Replaces the file at `path` by its gzip or zstd form, as `command` makes it."""
    subprocess.run(command + [path], check=True, capture_output=True)


def check_listing(work):
    """For awkward names and several spellings of the folder: a tally of the listed files gives
    the page that reading the folder gives, failures and status included."""
    folder = os.path.join(work, "awkward names")
    make_folder(folder, ["EM", "EM1", "K Means", ".hidden", "a&b<c>", "x2", "Gone"])
    # Not complete families: two of four runs; a NAME2 without the file; "2" alone has no name; a
    # NAME2 that is a file, not a folder; a folder of no family.
    for entry in ("Half2", "Half5", "Empty2", "Empty5", "Empty25", "Empty50", "2", "5", "25", "50",
                  "notes5", "notes25", "notes50", "logs"):
        os.makedirs(os.path.join(folder, entry), exist_ok=True)
        if entry != "Empty2":
            shutil.copy(os.path.join(folder, "EM2", "my_test_comp_loss.txt"),
                        os.path.join(folder, entry))
    with open(os.path.join(folder, "notes2"), "w") as notes:
        notes.write("a file ending in 2, not a folder\n")
    # A dangling link is a file of the folder too: the page reads it and fails there.
    os.remove(os.path.join(folder, "Gone50", "my_test_comp_loss.txt"))
    os.symlink("nowhere", os.path.join(folder, "Gone50", "my_test_comp_loss.txt"))
    # Compressed runs, which the page reads where the plain file is not there, and a plain file
    # beside a compressed copy, which the page reads instead of the copy.
    compress(os.path.join(folder, "EM5", "my_test_comp_loss.txt"), ["gzip", "-n"])
    compress(os.path.join(folder, "x25", "my_test_comp_loss.txt"), ["zstd", "-q", "--rm"])
    compress(os.path.join(folder, "my_test_comp_max_loss.txt"), ["zstd", "-q", "--rm"])
    shutil.copy(os.path.join(folder, "EM5", "my_test_comp_loss.txt.gz"),
                os.path.join(folder, "EM2"))
    only_families = os.path.join(work, "only families")
    make_folder(only_families, ["B", "A"], outcome_files=False)
    for cwd, directory in [(work, "awkward names"), (work, "awkward names/"),
                           (work, "./awkward names//"), (work, folder),
                           (folder, "."), (folder, "../awkward names"),
                           (work, "only families")]:
        listed = subprocess.run([list_files, directory], cwd=cwd, capture_output=True)
        names = listed.stdout.split(b"\0")[:-1]
        check(listed.returncode == 0 and [os.fsdecode(name) for name in names] ==
              expected_listing(cwd, directory),
              f"the listing of {directory!r} in {cwd!r}: {names}")
        tally = os.path.join(work, "listed.json")
        program_runner.capture(summary, ["tally", "--jobs", "1", "-o", tally, "--"] + names, cwd)
        direct = program_runner.capture(summary, ["report", directory], cwd)
        tallied = program_runner.capture(summary, ["report", "--from", tally, directory], cwd)
        same_run(direct, tallied, f"report --from the listing's tally of {directory!r} in {cwd!r}")
        os.remove(tally)
    for arguments, status in [([], 2), (["a", "b"], 2), ([""], 2),
                              (["no such folder"], 1), (["awkward names/notes2"], 1)]:
        result = subprocess.run([list_files] + arguments, cwd=work, capture_output=True)
        check(result.returncode == status and result.stdout == b"",
              f"list_report_files {arguments}: {result.returncode} {result.stderr!r}")
    result = subprocess.run([list_files, "--help"], cwd=work, capture_output=True)
    check(result.returncode == 0 and result.stdout.startswith(b"usage: ") and result.stderr == b"",
          f"list_report_files --help: {result.returncode} {result.stdout!r} {result.stderr!r}")


def documented_recipe():
    """The first block of commands of docs/cluster.md's section on one host, as it stands."""
    with open(cluster_md) as doc:
        text = doc.read()
    section = text[text.index("## One host"):]
    return re.search(r"```sh\n(.*?)```", section, re.S).group(1)


def check_documented_recipe(work, results, families):
    """The recipe as the documentation gives it, run on a folder called results."""
    case = os.path.join(work, "recipe as documented")
    os.makedirs(case)
    shutil.copytree(results, os.path.join(case, "results"))
    environment = dict(os.environ, PATH=os.path.dirname(summary) + os.pathsep + os.environ["PATH"])
    made = subprocess.run(["bash", "-e", "-c", documented_recipe()], cwd=case,
                          capture_output=True, env=environment)
    check(made.returncode == 0, f"the documented recipe: {made.returncode} {made.stderr!r}")
    check_page_and_answers(case, "results", families)


def recipe(work, listing, results):
    """The commands of docs/cluster.md: the tallies with GNU parallel, then the merge and the page;
    `listing` the exact list of the folder's files or the shell's pattern."""
    files = (f'"{list_files}" "$results" | parallel -0 --halt now,fail=1 -X '
             f'"$summary" tally --jobs 1 -o parts/part-{{#}}.json {{}}' if listing else
             'parallel --halt now,fail=1 -X "$summary" tally --jobs 1 -o parts/part-{#}.json {} '
             '::: "$results"/*/my_test_comp_loss.txt "$results"/my_test_comp_*loss.txt')
    script = f"""set -euo pipefail
summary=$1
results=$2
mkdir parts
{files}
from=()
for part in parts/part-*.json; do from+=(--from "$part"); done
"$summary" tally "${{from[@]}}" -o tally.json
"$summary" report --from tally.json "$results" -o report.html
"""
    return subprocess.run(["bash", "-c", script, "recipe", summary, results], cwd=work,
                          capture_output=True)


def check_recipe(work, listing, results, families):
    case = os.path.join(work, "recipe listing" if listing else "recipe pattern")
    os.makedirs(case)
    made = recipe(case, listing, results)
    check(made.returncode == 0, f"the recipe ({case}): {made.returncode} {made.stderr!r}")
    check_page_and_answers(case, results, families)


def check_documents(case):
    """The parts and their merge are tallies of the tally format."""
    validator = checks.schema_validator(schema)
    paths = [os.path.join(case, "tally.json")] + [
        os.path.join(case, "parts", name) for name in os.listdir(os.path.join(case, "parts"))]
    for path in paths:
        checks.check_valid(validator, json.loads(read(path)), path)


def check_page_and_answers(case, results, families):
    check_documents(case)
    direct = program_runner.capture(summary, ["report", results], case)
    check(direct.returncode == 0, f"report {results}: {direct.stderr!r}")
    if check(os.path.exists(os.path.join(case, "report.html")), f"{case}: no page"):
        check(read(os.path.join(case, "report.html")) == direct.stdout,
              f"{case}: the page differs from the direct run's")
    check(len(os.listdir(os.path.join(case, "parts"))) > 1, f"{case}: one part only")
    for name in families:
        paths = family_files(results, name)
        runs = [["rank", "--field", "generation"] + paths,
                ["rank", "--field", "param6", "--levels", "auto", "--format", "json", "--family",
                 name, "--root", results]]
        for arguments in runs:
            compare_with_direct(case, arguments)
    compare_with_direct(case, ["outcome", "--trials", "100", os.path.join(results,
                                                                          "my_test_comp_loss.txt")])


def compare_with_direct(cwd, arguments):
    direct = program_runner.capture(summary, arguments, cwd)
    tallied = program_runner.capture(summary, [arguments[0], "--from", "tally.json"] +
                                     arguments[1:], cwd)
    check(direct.returncode == 0, f"{arguments}: {direct.returncode} {direct.stderr!r}")
    same_run(direct, tallied, f"{arguments} --from tally.json")


def check_halt(work, results):
    """A tally that cannot write its part: parallel fails, nothing is merged."""
    case = os.path.join(work, "recipe halted")
    os.makedirs(case)
    os.makedirs(os.path.join(case, "parts"))
    os.makedirs(os.path.join(case, "parts", "part-2.json"))  # a folder where the part goes
    # The recipe's own mkdir fails on the folder that is there: run the rest of it.
    result = subprocess.run(
        ["bash", "-c", 'set -euo pipefail\nparallel --halt now,fail=1 -j 2 -X "$1" tally '
         '--jobs 1 -o parts/part-{#}.json {} ::: "$2"/*/my_test_comp_loss.txt\n'
         '"$1" tally --from parts/part-1.json -o tally.json\n', "halted", summary, results],
        cwd=case, capture_output=True)
    check(result.returncode != 0 and not os.path.exists(os.path.join(case, "tally.json")),
          f"a failing tally under parallel: {result.returncode} {result.stderr!r}")


def main():
    if shutil.which("parallel") is None:
        print("skipped: GNU parallel is not installed")
        return 77
    work = tempfile.mkdtemp(prefix="tally on one host ")
    try:
        check_listing(work)
        families = ["EM", "K Means", "HMeans"]
        make_folder(os.path.join(work, "results folder"), families)
        check_recipe(work, False, os.path.join(work, "results folder"), families)
        check_documented_recipe(work, os.path.join(work, "results folder"), families)
        hidden = os.path.join(work, "with a hidden family")
        make_folder(hidden, ["EM", ".hidden"])
        check_recipe(work, True, "../with a hidden family", ["EM", ".hidden"])
        check_halt(work, os.path.join(work, "results folder"))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return checks.report()


if __name__ == "__main__":
    sys.exit(main())
