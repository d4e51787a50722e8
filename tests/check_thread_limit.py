"""Runs the programs where the system makes no thread: under a stack limit of 1 TiB, which the C
library gives each new thread as its stack, more than the machine's memory. A run that can do its
work in the calling thread must print exactly what it prints without the limit, the decoding of a
compressed file among them. No run may end on an abort.

Usage: check_thread_limit.py programs COMPARISON_SUMMARY LEVEL_RANK_DIR OUTCOME_TEST_DIR EXAMPLES
                                     compressed|plain   (plain: a build without the decoders)
       check_thread_limit.py module EXAMPLES   (the Python module, on the interpreter running this)
"""
import gzip
import os
import resource
import shlex
import shutil
import subprocess
import sys
import tempfile

from checks import check, report
from program_runner import EMULATOR, command_line

STACK = 1 << 40
SKIPPED = 77

FIXED_PROGRAMS = ("level_rank_em_balance", "level_rank_em_generation",
                  "level_rank_em_initialisation", "level_rank_hmeans_balance",
                  "level_rank_hmeans_initialisation", "level_rank_kmeans_generation",
                  "outcome_test_loss", "outcome_test_max_loss")

FILES = ["my_test_comp_loss.txt", "my_test_comp_max_loss.txt"]

# The module's cases: each prints what it read or computed, to be compared with a run without the
# limit. Small parts (the environment below) give every reading several parts.
MODULE_CODE = """
import hashlib, sys
import comparison_summary as cs
case = sys.argv[1]
if case == "read_records":
    columns = cs.read_records("my_test_comp_loss.txt", jobs=4)
    values = b"".join(column.tobytes() for column in columns.values())
    print(len(columns["scale"]), hashlib.sha256(values).hexdigest())
elif case == "iter_records":
    for chunk in cs.iter_records("my_test_comp_max_loss.txt", chunk_records=150):
        print(len(chunk["scale"]), hashlib.sha256(chunk["firstLoss"].tobytes()).hexdigest())
elif case == "tally":
    tally = cs.tally(["my_test_comp_loss.txt", "my_test_comp_max_loss.txt"], jobs=4)
    print(tally.rank("generation").to_csv())
    print(tally.outcome("my_test_comp_max_loss.txt").to_csv())
"""


def limit_stack():
    resource.setrlimit(resource.RLIMIT_STACK, (STACK, resource.getrlimit(resource.RLIMIT_STACK)[1]))


def run(words, directory, limited):
    env = dict(os.environ, COMPARISON_SUMMARY_PART_BYTES="4096")
    return subprocess.run(words, cwd=directory, capture_output=True, env=env,
                          preexec_fn=limit_stack if limited else None)


def limit_refuses_threads():
    """Whether the limit keeps this machine from making a thread: not where the hard limit is
    below it, nor where memory is overcommitted without bounds."""
    hard = resource.getrlimit(resource.RLIMIT_STACK)[1]
    if hard != resource.RLIM_INFINITY and hard < STACK:
        return False
    probe = "import threading; threading.Thread(target=print).start()"
    return run([sys.executable, "-c", probe], None, True).returncode != 0


def same_as_without_limit(words, directory, what):
    normal = run(words, directory, False)
    limited = run(words, directory, True)
    check(normal.returncode == 0, f"{what}: status {normal.returncode} without the limit: "
          f"{normal.stderr[-300:]!r}")
    check(limited.returncode == 0, f"{what}: status {limited.returncode} under the limit: "
          f"{limited.stderr[-300:]!r}")
    check(limited.stdout == normal.stdout, f"{what}: standard output differs under the limit:\n"
          f"{normal.stdout[:300]!r}\n{limited.stdout[:300]!r}")
    check(limited.stderr == normal.stderr, f"{what}: standard error differs under the limit:\n"
          f"{normal.stderr[-300:]!r}\n{limited.stderr[-300:]!r}")


def check_programs(summary, level_rank_dir, outcome_test_dir, examples, inputs, directory):
    for name in FILES:
        shutil.copy(os.path.join(examples, name), directory)
    with open(os.path.join(examples, FILES[0]), "rb") as plain:
        with gzip.open(os.path.join(directory, FILES[0] + ".gz"), "wb") as packed:
            packed.write(plain.read())
    # Each reads in parts, simulates the scale values in threads or shows the meter.
    same = [
        ["outcome"] + FILES,
        ["--jobs", "4", "outcome", "--generator", "mt19937", "--trials", "2000"] + FILES,
        ["--jobs", "3", "--format", "csv", "rank", "--field", "generation,balance"] + FILES,
        ["--jobs", "1", "--progress", "outcome", FILES[0]],
        ["--progress", "tally"] + FILES,
        ["-C", examples, "--jobs", "5", "report"],
    ]
    for arguments in same:
        same_as_without_limit(command_line(summary, arguments), directory, " ".join(arguments))
    for program in FIXED_PROGRAMS:
        folder = level_rank_dir if program.startswith("level_rank") else outcome_test_dir
        same_as_without_limit(command_line(os.path.join(folder, program)), examples, program)
    if inputs != "compressed":
        return
    # The decoding goes on in the reading thread: a gzip file, and a gzip stream on a pipe, read
    # as with a thread of its own.
    packed = FILES[0] + ".gz"
    for arguments in (["--jobs", "1", "outcome", packed], ["rank", "--field", "balance", packed]):
        same_as_without_limit(command_line(summary, arguments), directory, " ".join(arguments))
    piped = "cat " + packed + " | " + shlex.join(command_line(summary, ["outcome", "-"]))
    same_as_without_limit(["sh", "-c", piped], directory, piped)


def check_module(examples, directory):
    for name in FILES:
        shutil.copy(os.path.join(examples, name), directory)
    for case in ("read_records", "iter_records", "tally"):
        same_as_without_limit([sys.executable, "-c", MODULE_CODE, case], directory, case)


def main(mode, *arguments):
    if EMULATOR:
        print("skipped: an emulator makes threads of its own")
        return SKIPPED
    if not limit_refuses_threads():
        print(f"skipped: a stack limit of {STACK} bytes does not keep threads from starting here")
        return SKIPPED
    with tempfile.TemporaryDirectory() as directory:
        if mode == "programs":
            check_programs(*arguments, directory)
        else:
            check_module(*arguments, directory)
    return report("all runs clean under the limit")


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
