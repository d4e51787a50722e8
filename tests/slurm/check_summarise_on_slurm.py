#!/usr/bin/env python3
"""tools/slurm/summarise_on_slurm.sh on a real Slurm cluster of one node, brought up here: the page
it writes is the direct run's byte for byte, and rank and outcome --from its tally give the
direct runs' output; a broken file shows on its page as on the direct one, with the direct run's
status; a task that fails keeps the reduce from running, and the script names the task; a file
that changes after its tally fails the page. The folders' names hold spaces; the cases run on the
cluster at the same time.

usage: check_summarise_on_slurm.py COMPARISON_SUMMARY MAKE_COMPARISON_FILE SCRIPT TALLY_SCHEMA
Exit status 77 (skipped) where no Slurm can be brought up here.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import checks
import one_node_slurm
import program_runner
from checks import check, family_files, read, same_run

summary, make_file, script, schema = (os.path.abspath(path) for path in sys.argv[1:5])
started = time.monotonic()


def make_folder(folder, families, records):
    """Families of four runs each, an unfinished family (no NAME25, NAME50), the outcome files."""
    seed = 1
    for name in families:
        program_runner.make_family(make_file, folder, name, records, seed)
        seed += 4
    for suffix in ("2", "5"):
        os.makedirs(os.path.join(folder, "Unfinished" + suffix))
        shutil.copy(os.path.join(folder, families[0] + suffix, "my_test_comp_loss.txt"),
                    os.path.join(folder, "Unfinished" + suffix))
    for name in ("my_test_comp_loss.txt", "my_test_comp_max_loss.txt"):
        program_runner.make_comparison_file(make_file, folder, name, records, seed)
        seed += 1


def break_file(path, line_number):
    """A line that is no record, in the middle of the file."""
    with open(path, "rb") as file:
        lines = file.read().split(b"\n")
    lines.insert(line_number - 1, b"this is not a record")
    with open(path, "wb") as file:
        file.write(b"\n".join(lines))


def run(arguments, cwd, env=None):
    return subprocess.run(arguments, cwd=cwd, capture_output=True, env=env)


def summarise(cluster, cwd, arguments, program=summary):
    return subprocess.Popen([script] + arguments, cwd=cwd, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE,
                            env=dict(cluster.environment(), COMPARISON_SUMMARY=program))


def job_ids(stdout, tasks):
    match = re.fullmatch(rf"array (\d+) \({tasks} tasks\)\nreduce (\d+)\n", stdout.decode())
    check(match, f"the job ids as printed: {stdout!r}")
    return match.groups() if match else (None, None)


def compare_pages(cwd, results, out, expect_status, status, case):
    direct = program_runner.capture(summary, ["report", results, "-o", "direct.html"], cwd)
    check(status == direct.returncode == expect_status,
          f"{case}: status {status}, direct run {direct.returncode}, expected {expect_status}")
    page = os.path.join(cwd, out, "report.html")
    if check(os.path.exists(page), f"{case}: no page in {out}"):
        check(read(page) == read(os.path.join(cwd, "direct.html")),
              f"{case}: the page differs from the direct run's")
    # The reduce's report says on standard error what the direct run says.
    log = read(os.path.join(cwd, out, "reduce.log"))
    for line in direct.stderr.splitlines():
        check(line in log, f"{case}: the reduce's output lacks {line!r}:\n{log.decode()}")
    os.remove(os.path.join(cwd, "direct.html"))


def check_documents(cwd, out, case):
    """The parts and their merge are tallies of the tally format; the parts share the folder's
    files out, each file to one part, and the merge holds them all."""
    validator = checks.schema_validator(schema)
    folder = os.path.join(cwd, out)
    documents = {}
    for name in sorted(os.listdir(folder)):
        if name.endswith(".json"):
            documents[name] = json.loads(read(os.path.join(folder, name)))
            checks.check_valid(validator, documents[name], f"{case}: {name}")
    parts = [[file["path"] for file in document["files"]]
             for name, document in documents.items() if name.startswith("part-")]
    merged = [file["path"] for file in documents.get("tally.json", {"files": []})["files"]]
    shared = [path for part in parts for path in part]
    check(len(shared) == len(set(shared)), f"{case}: a file in two parts: {parts}")
    check(sorted(shared) == sorted(merged) and merged, f"{case}: the merge holds {merged}, "
          f"the parts {parts}")


def compare_from_tally(cwd, results, families, out):
    """rank and outcome --from the tally against the same runs reading the files."""
    tally = os.path.join(out, "tally.json")
    runs = []
    for name in families:
        paths = family_files(results, name)
        for field in ("generation", "balance", "initialisation"):
            runs.append(["rank", "--field", field] + paths)
        runs.append(["rank", "--field", "scale", "--levels", "auto", "--format", "json",
                     "--family", name, "--root", results])
    outcome_files = [os.path.join(results, name)
                     for name in ("my_test_comp_loss.txt", "my_test_comp_max_loss.txt")]
    runs.append(["outcome"] + outcome_files)
    runs.append(["outcome", "--format", "csv", "--trials", "200"] + outcome_files)
    for arguments in runs:
        direct = program_runner.capture(summary, arguments, cwd)
        tallied = program_runner.capture(summary, [arguments[0], "--from", tally] + arguments[1:],
                                         cwd)
        same_run(direct, tallied, f"{arguments} --from {tally}")
        check(direct.returncode == 0, f"{arguments}: status {direct.returncode}")


def check_refusals(cluster, cwd):
    """Wrong calls: refused before anything is submitted, the user's files untouched."""
    os.makedirs(os.path.join(cwd, "used out"))
    with open(os.path.join(cwd, "used out", "report.html"), "w") as mine:
        mine.write("mine")
    os.makedirs(os.path.join(cwd, "empty folder"))
    cases = [
        ([], 2, "usage:"),
        (["results folder"], 2, "usage:"),
        (["results folder", "out refused", "0"], 2, "TASKS must be a whole number"),
        (["results folder", "out refused", "2x"], 2, "TASKS must be a whole number"),
        (["--wrong", "results folder", "out refused"], 2, "unknown option --wrong"),
        (["results folder", "used out"], 1, "used out: already holds files"),
        (["empty folder", "out refused"], 1, "empty folder: nothing to report"),
        (["no such folder", "out refused"], 1, "no such folder: not a folder"),
    ]
    queue_before = run(["squeue", "--noheader", "--states=all"], cwd, cluster.environment())
    for arguments, expect_status, message in cases:
        result = subprocess.run([script] + arguments, cwd=cwd, capture_output=True,
                                env=dict(cluster.environment(), COMPARISON_SUMMARY=summary))
        check(result.returncode == expect_status and message in result.stderr.decode(),
              f"{arguments}: status {result.returncode}, {result.stderr!r}; expected "
              f"{expect_status}, {message!r}")
        check(result.stdout == b"", f"{arguments}: printed {result.stdout!r}")
    missing = subprocess.run([script, "results folder", "out refused"], cwd=cwd,
                             capture_output=True,
                             env=dict(cluster.environment(), COMPARISON_SUMMARY="/no/program"))
    check(missing.returncode == 1 and b"/no/program: not an executable program" in missing.stderr,
          f"a missing program: {missing.returncode} {missing.stderr!r}")
    check(not os.path.exists(os.path.join(cwd, "out refused")), "a refused call made its folder")
    check(read(os.path.join(cwd, "used out", "report.html")) == b"mine",
          "a refused call changed the user's file")
    queue_after = run(["squeue", "--noheader", "--states=all"], cwd, cluster.environment())
    check(queue_after.stdout == queue_before.stdout, "a refused call submitted jobs")


def wait_until_gone(cluster, job, seconds=60):
    """Until squeue lists job as ended (it may also have been forgotten)."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        queue = run(["squeue", "--noheader", "--states=all", f"--jobs={job}", "--format=%T"],
                    None, cluster.environment())
        state = queue.stdout.decode().strip()
        if queue.returncode != 0 or state in ("COMPLETED", "FAILED", "CANCELLED"):
            return state
        time.sleep(0.25)
    return None


def main():
    reason = one_node_slurm.missing()
    if reason:
        print(f"skipped: no one-node Slurm cluster here: {reason}")
        return 77
    work = tempfile.mkdtemp(prefix="summarise on slurm ")
    # slurm.conf takes no spaces in its paths: the cluster's folder has none.
    cluster_folder = tempfile.mkdtemp(prefix="one-node-slurm-")
    try:
        families = ["EM", "K Means", "EM1"]
        make_folder(os.path.join(work, "results folder"), families, 3000)
        shutil.copytree(os.path.join(work, "results folder"), os.path.join(work, "broken results"))
        break_file(os.path.join(work, "broken results", "K Means25", "my_test_comp_loss.txt"), 1200)
        # A run kept compressed, which the page reads by its compressed name.
        subprocess.run(["gzip", "-n", os.path.join(work, "broken results", "EM5",
                                                   "my_test_comp_loss.txt")], check=True)
        os.makedirs(os.path.join(work, "outcomes only"))
        for name in ("my_test_comp_loss.txt", "my_test_comp_max_loss.txt"):
            shutil.copy(os.path.join(work, "results folder", name),
                        os.path.join(work, "outcomes only"))
        break_file(os.path.join(work, "broken results", "my_test_comp_max_loss.txt"), 10)
        # Fails the tally of the array's task 1, and only that one.
        failing = os.path.join(work, "fails task 1.sh")
        with open(failing, "w") as wrapper:
            wrapper.write('#!/bin/sh\n[ "$1" = tally ] && [ "${SLURM_ARRAY_TASK_ID:-}" = 1 ] && '
                          'exit 3\nexec "$REAL_SUMMARY" "$@"\n')
        os.chmod(failing, 0o755)
        os.environ["REAL_SUMMARY"] = summary
        # Changes a file of the folder once task 0 has tallied it, before the reduce reads the
        # tallies: as an experiment that still writes its results would.
        changing = os.path.join(work, "changes a file.sh")
        with open(changing, "w") as wrapper:
            wrapper.write('#!/bin/sh\n"$REAL_SUMMARY" "$@" || exit\n'
                          '[ "$1" = tally ] && [ "${SLURM_ARRAY_TASK_ID:-}" = 0 ] && '
                          'echo "7 7 7 7 7 7 7 => 1 2 3" >> "$CHANGED_FILE"\nexit 0\n')
        os.chmod(changing, 0o755)
        shutil.copytree(os.path.join(work, "outcomes only"), os.path.join(work, "changing"))
        os.environ["CHANGED_FILE"] = os.path.join(work, "changing", "my_test_comp_loss.txt")

        cluster_started = time.monotonic()
        with one_node_slurm.OneNodeSlurm(cluster_folder) as cluster:
            print(f"cluster up in {time.monotonic() - cluster_started:.1f} s")
            check_refusals(cluster, work)
            print(f"refusals checked after {time.monotonic() - started:.1f} s")
            broken_dir = os.path.join(work, "broken results") + "/"
            submitted = time.monotonic()
            happy = summarise(cluster, work, ["--wait", "results folder", "out happy", "3"])
            broken = summarise(cluster, work, ["--wait", broken_dir, "out broken"])
            failed = summarise(cluster, work, ["--wait", "results folder", "out failing", "4"],
                               failing)
            # A "%" and backslashes in OUT_DIR, which sbatch's --output would take for patterns.
            # More tasks asked for than there are files: one task a file.
            no_wait = summarise(cluster, work, ["outcomes only", r"out no wait 100%a \\", "100"])

            changed = summarise(cluster, work, ["--wait", "changing", "out changed", "2"],
                                changing)

            out, err = no_wait.communicate(timeout=60)
            check(no_wait.returncode == 0, f"without --wait: {no_wait.returncode} {err!r}")
            _, no_wait_reduce = job_ids(out, 2)

            out, err = happy.communicate(timeout=120)
            print(f"the happy path's page after {time.monotonic() - submitted:.1f} s")
            job_ids(out, 3)
            compare_pages(work, "results folder", "out happy", 0, happy.returncode, "happy")
            check(err == b"", f"happy: {err!r}")
            check(sorted(name for name in os.listdir(os.path.join(work, "out happy"))
                         if name.startswith("part-")) == ["part-0.json", "part-1.json",
                                                          "part-2.json"], "happy: the parts")
            compare_from_tally(work, "results folder", families, "out happy")
            check_documents(work, "out happy", "happy")

            # 14 files: the default 8 tasks.
            out, err = broken.communicate(timeout=120)
            job_ids(out, 8)
            compare_pages(work, broken_dir, "out broken", 255, broken.returncode, "broken")
            check_documents(work, "out broken", "broken")
            check(b"the reduce (job" in err and b"ended with status 255" in err,
                  f"broken: {err!r}")

            out, err = failed.communicate(timeout=120)
            print(f"the failing task reported after {time.monotonic() - submitted:.1f} s")
            array, reduce = job_ids(out, 4)
            text = err.decode()
            check(failed.returncode == 1, f"a failing task: status {failed.returncode}")
            check(f"task 1 (job {array}_1) failed with status 3" in text and
                  f"the reduce (job {reduce}) did not run" in text and "task 0" not in text,
                  f"a failing task: {text!r}")
            for name in ("tally.json", "report.html", "reduce.status", "reduce.log"):
                check(not os.path.exists(os.path.join(work, "out failing", name)),
                      f"a failing task: the reduce ran: {name}")

            out, err = changed.communicate(timeout=120)
            check(changed.returncode == 255 and not os.path.exists(
                os.path.join(work, "out changed", "report.html")),
                  f"a file changed under the tasks: {changed.returncode} {err!r}")
            log = read(os.path.join(work, "out changed", "reduce.log"))
            check(b"changing/my_test_comp_loss.txt: changed since it was tallied" in log,
                  f"a file changed under the tasks: {log!r}")

            check(wait_until_gone(cluster, no_wait_reduce) == "COMPLETED",
                  "without --wait: the reduce did not complete")
            compare_pages(work, "outcomes only", r"out no wait 100%a \\", 0, 0, "without --wait")
        print(f"whole cycle {time.monotonic() - started:.1f} s")
    finally:
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(cluster_folder, ignore_errors=True)
    return checks.report()


if __name__ == "__main__":
    sys.exit(main())
