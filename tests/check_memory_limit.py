"""Runs the programs where memory runs out: under a limit on the address space (RLIMIT_AS), from
the least under which the program loads, a step at a time, up to the first under which it
finishes. Every run that fails must fail as the program's other failures do: its status, one line
"program: out of memory" on standard error, "Problem: stopping" after the notices where the
program says it, no output file replaced or left half-written beside it; every run that finishes
must print exactly what it prints without the limit. None may end on an abort.

Usage: check_memory_limit.py programs COMPARISON_SUMMARY LEVEL_RANK_DIR OUTCOME_TEST_DIR
                                      MAKE_COMPARISON_FILE EXAMPLES
       check_memory_limit.py module MAKE_COMPARISON_FILE   (the Python module, on this Python)
"""
import errno
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from checks import check, report
from program_runner import EMULATOR, command_line

SKIPPED = 77
MIB = 1 << 20
STOPPING = b"Problem: stopping\n"
# Where a test's own file stood before a run that must leave it alone.
USERS_FILE = b"a file of the user's own\n"
# A thread's stack, in the runs that are to start threads under a small limit.
SMALL_STACK = 256 << 10

FIXED_PROGRAMS = ("level_rank_em_balance", "level_rank_em_generation",
                  "level_rank_em_initialisation", "level_rank_hmeans_balance",
                  "level_rank_hmeans_initialisation", "level_rank_kmeans_generation",
                  "outcome_test_loss", "outcome_test_max_loss")


def limits(address_space, stack=None):
    def set_limits():
        hard = resource.getrlimit(resource.RLIMIT_AS)[1]
        resource.setrlimit(resource.RLIMIT_AS, (address_space, hard))
        resource.setrlimit(resource.RLIMIT_CORE, (0, resource.getrlimit(resource.RLIMIT_CORE)[1]))
        if stack is not None:
            resource.setrlimit(resource.RLIMIT_STACK,
                               (stack, resource.getrlimit(resource.RLIMIT_STACK)[1]))
    return set_limits


def not_loaded(result):
    """Whether the run ended before the program began: the dynamic loader found no room for a
    library or its own tables (status 127). The C++ run time that finds none for an exception
    either ends on std::terminate without one; neither is the program's to handle."""
    return (result.returncode == 127 or
            (result.returncode == -signal.SIGABRT and
             result.stderr == b"terminate called without an active exception\n"))


class Case:
    def __init__(self, name, words, line, status=255, stopping="stdout", outputs=(), extra=None,
                 stack=None, step=128 << 10, scan=32):
        self.name = name
        self.words = words
        # The line, or any of the lines, that ends standard error
        self.lines = [text.encode() + b"\n" for text in ([line] if isinstance(line, str) else line)]
        self.status = status
        self.stopping = stopping  # where "Problem: stopping" goes: stdout, stderr or None
        self.outputs = outputs    # files of the user's, relative to the folder, left alone
        self.extra = extra or {}
        self.stack = stack
        self.step = step
        self.scan = scan


def run(case, directory, limit):
    out = os.path.join(directory, "out")
    shutil.rmtree(out, ignore_errors=True)
    os.mkdir(out)
    for path in case.outputs:
        with open(os.path.join(directory, path), "wb") as kept:
            kept.write(USERS_FILE)
    env = dict(os.environ, **case.extra)
    result = subprocess.run(case.words, cwd=directory, capture_output=True, env=env,
                            stdin=subprocess.DEVNULL,
                            preexec_fn=None if limit is None else limits(limit, case.stack))
    result.files = sorted(os.listdir(out))
    result.outputs = {}
    for path in case.outputs:
        with open(os.path.join(directory, path), "rb") as kept:
            result.outputs[path] = kept.read()
    return result


def least_limit(case, directory, holds, low=0):
    """The least limit above `low`, to a step, under which `holds(run)` does: where the program
    loads, or where it finishes. Larger limits are taken to hold as well, as they do but for the
    few where threads are made or not."""
    low, high = low // case.step, 4096 * MIB // case.step
    while high - low > 1:
        middle = (low + high) // 2
        if holds(run(case, directory, middle * case.step)):
            high = middle
        else:
            low = middle
    return high * case.step


def check_failure(case, result, normal, what):
    """A run that stopped where memory ran out: as the program's other failures stop."""
    check(result.returncode == case.status,
          f"{what}: status {result.returncode}, not {case.status}: {result.stderr[-300:]!r}")
    # What comes before the line is what a run without the limit says there too: its notices.
    tails = [(STOPPING if case.stopping == "stderr" else b"") + line for line in case.lines]
    check(any(result.stderr.endswith(tail) and
              normal.stderr.startswith(result.stderr[:len(result.stderr) - len(tail)])
              for tail in tails),
          f"{what}: standard error {result.stderr[-300:]!r}, not ending in one of {tails!r}")
    stdout = result.stdout
    if case.stopping == "stdout":
        check(stdout.endswith(STOPPING), f"{what}: standard output {stdout[-200:]!r} does not "
              f"end in {STOPPING!r}")
        stdout = stdout[:len(stdout) - len(STOPPING)]
    check(normal.stdout.startswith(stdout),
          f"{what}: standard output {stdout[-200:]!r} is no beginning of the run's without limit")
    for path, contents in result.outputs.items():
        check(contents == USERS_FILE, f"{what}: {path} replaced by a run that failed")
    check(result.files == sorted(os.path.basename(p) for p in case.outputs),
          f"{what}: the output folder holds {result.files}")


def check_case(case, directory):
    """Runs `case` under each limit a step apart from the least it loads under to the least it
    finishes under: where they are many, the first and the last `case.scan` of them."""
    normal = run(case, directory, None)
    check(normal.returncode == 0, f"{case.name}: status {normal.returncode} without a limit: "
          f"{normal.stderr[-300:]!r}")
    loads = least_limit(case, directory, lambda result: not not_loaded(result))
    finishes = least_limit(case, directory, lambda result: result.returncode == 0, loads)
    limits = list(range(loads, finishes + case.step, case.step))
    if len(limits) > 2 * case.scan:
        limits = limits[:case.scan] + limits[-case.scan:]
    failures = 0
    for limit in limits:
        what = f"{case.name} under {limit // 1024} KiB"
        result = run(case, directory, limit)
        if result.returncode == 0:
            check(result.stdout == normal.stdout and result.stderr == normal.stderr and
                  result.outputs == normal.outputs, f"{what}: status 0 with other output:\n"
                  f"{result.stdout[-300:]!r}\n{result.stderr[-300:]!r}")
        elif not not_loaded(result):
            failures += 1
            check_failure(case, result, normal, what)
    check(failures > 0, f"{case.name}: no run failed for want of memory between "
          f"{loads // 1024} KiB, where it loads, and {finishes // 1024} KiB")


def make_file(make, path, records, seed=1):
    subprocess.run(command_line(make, ["--records", str(records), "--seed", str(seed), path]),
                   check=True)


def check_programs(summary, level_rank_dir, outcome_test_dir, make, examples, directory):
    for name in os.listdir(examples):
        source = os.path.join(examples, name)
        if os.path.isdir(source):
            shutil.copytree(source, os.path.join(directory, name))
            shutil.copytree(source, os.path.join(directory, "other", name))
        else:
            shutil.copy(source, directory)
    make_file(make, os.path.join(directory, "many.txt"), 16000)
    cs = lambda *words: command_line(summary, list(words))  # noqa: E731
    out_of_memory = "comparison_summary: out of memory"
    # Parts of 4 KiB: a tally of 4096 levels for each of some 250 parts.
    many_parts = {"COMPARISON_SUMMARY_PART_BYTES": "4096"}
    cases = [
        Case("rank of 4096 levels in parts",
             cs("rank", "--field", "param2", "--levels", "4096", "many.txt"), out_of_memory,
             extra=many_parts),
        # The document's parts need memory of their own to be taken apart.
        Case("rank of 16384 levels in JSON",
             cs("--jobs", "1", "--format", "json", "rank", "--field", "param2", "--levels",
                "16384", "many.txt"), out_of_memory, stopping="stderr", step=256 << 10, scan=12),
        Case("rank in JSON",
             cs("--format", "json", "rank", "--field", "generation,balance", "--family", "EM"),
             out_of_memory, stopping="stderr"),
        Case("rank in threads of a small stack",
             cs("--jobs", "4", "rank", "--field", "all", "many.txt"), out_of_memory,
             extra=many_parts, stack=SMALL_STACK),
        Case("rank with a chart",
             cs("rank", "--family", "EM", "--field", "generation", "--plot", "out/chart.svg"),
             out_of_memory, outputs=["out/chart.svg"]),
        Case("outcome", cs("outcome", "my_test_comp_loss.txt", "my_test_comp_max_loss.txt"),
             out_of_memory),
        Case("compare", cs("compare", "--field", "generation", "--family", "EM", ".", "other"),
             out_of_memory),
        Case("tally", cs("tally", "--family", "EM", "many.txt", "-o", "out/tally.json"),
             out_of_memory, stopping=None, outputs=["out/tally.json"]),
        # The folder's listing fails as it does for any reason the system gives.
        Case("report", cs("report", ".", "-o", "out/page.html"),
             [out_of_memory, "comparison_summary: .: cannot list: " + os.strerror(errno.ENOMEM)],
             stopping=None, outputs=["out/page.html"]),
        # A page written into memory that runs out is not cut short.
        Case("report of two folders",
             cs("report", ".", "--against", "other", "--fields", "all", "-o", "out/page.html"),
             [out_of_memory, "comparison_summary: .: cannot list: " + os.strerror(errno.ENOMEM)],
             stopping=None, outputs=["out/page.html"], stack=SMALL_STACK, step=64 << 10),
        Case("make_comparison_file",
             command_line(make, ["--records", "20000", "--layout", "exotic", "out/made.txt"]),
             "make_comparison_file: out of memory", status=1, stopping=None,
             outputs=["out/made.txt"], step=64 << 10),
    ]
    for program in FIXED_PROGRAMS:
        folder = level_rank_dir if program.startswith("level_rank") else outcome_test_dir
        cases.append(Case(program, command_line(os.path.join(folder, program)),
                          f"{program}: out of memory", step=64 << 10))
    for case in cases:
        check_case(case, directory)
    check_cache_after_memory_ran_out(summary, make, directory)


def check_cache_after_memory_ran_out(summary, make, directory):
    """A compressed file whose decoding ran out of memory is not kept in the cache with that
    failure, which is the system's and not the file's: the next run, with memory to spare, reads
    the file and gives its report. The zstd frame wants a window of 64 MiB (zstd --long=26 on a
    pipe, which leaves the size of the text unsaid), more than the limit leaves room for."""
    plain = os.path.join(directory, "wide.txt")
    make_file(make, plain, 20000, seed=4)
    wide = os.path.join(directory, "wide.txt.zst")
    with open(plain, "rb") as text, open(wide, "wb") as packed:
        subprocess.run(["zstd", "-q", "--long=26", "-c"], stdin=text, stdout=packed, check=True)
    # Written an hour ago: the cache trusts no file modified in the seconds before its reading.
    an_hour_ago = time.time() - 3600
    os.utime(wide, (an_hour_ago, an_hour_ago))
    cache = os.path.join(directory, "wide.db")
    rank = ["--jobs", "1", "rank", "--field", "generation"]
    # Room for the run through the cache of the plain file, and some to spare, but not the window.
    plain_run = Case("rank of a plain file through the cache",
                     command_line(summary, ["--cache", cache, *rank, plain]), "")
    limit = least_limit(plain_run, directory, lambda result: result.returncode == 0) + 16 * MIB
    os.remove(cache)
    limited = run(Case("rank of wide.txt.zst", command_line(summary, ["--cache", cache, *rank,
                                                                        wide]), ""),
                  directory, limit)
    check(limited.returncode == 255 and
          limited.stderr.endswith(f"comparison_summary: {wide}: out of memory\n".encode()),
          f"the decoding under {limit // MIB} MiB: {limited.returncode} {limited.stderr[-300:]!r}")
    direct = subprocess.run(command_line(summary, [*rank, wide]), capture_output=True)
    again = subprocess.run(command_line(summary, ["--cache", cache, *rank, wide]),
                           capture_output=True)
    check(direct.returncode == 0 and (again.returncode, again.stdout, again.stderr) ==
          (direct.returncode, direct.stdout, direct.stderr),
          f"through the cache after memory ran out: {again.returncode} {again.stderr[-300:]!r}")


# The module's case: a reading, under a limit some MiB above what the process holds, that its
# columns outgrow; a MemoryError, after which the process reads the file as before.
MODULE_CODE = """
import re, resource, sys
import numpy
import comparison_summary as cs
path, jobs, room = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
held = int(re.search(r"VmSize:\\s*(\\d+) kB", open("/proc/self/status").read()).group(1)) * 1024
soft, hard = resource.getrlimit(resource.RLIMIT_AS)
calls = {"read_records": lambda: cs.read_records(path, jobs=jobs),
         "iter_records": lambda: list(cs.iter_records(path, chunk_records=10 ** 6))}
for name, call in calls.items():
    resource.setrlimit(resource.RLIMIT_AS, (held + room, hard))
    try:
        call()
        print(name, "finished")
    except MemoryError:
        print(name, "MemoryError")
    finally:
        resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
again = cs.read_records(path, jobs=jobs)
alone = cs.read_records(path, jobs=1)
print("the same after" if all((again[k] == alone[k]).all() for k in alone) else "other columns")
"""


def check_module(make, directory):
    path = os.path.join(directory, "large.txt")
    make_file(make, path, 400000)
    for jobs in (1, 4):
        result = subprocess.run([sys.executable, "-c", MODULE_CODE, path, str(jobs), str(8 * MIB)],
                                capture_output=True, preexec_fn=limits(1 << 62, SMALL_STACK))
        what = f"the module with {jobs} threads"
        check(result.returncode == 0 and
              result.stdout ==
              b"read_records MemoryError\niter_records MemoryError\nthe same after\n",
              f"{what}: status {result.returncode}, {result.stdout!r}, {result.stderr[-400:]!r}")


def limit_applies():
    """Whether a child's address space can be limited here: not under an emulator or the
    sanitizers (which reserve far more address space than memory), nor where the hard limit is
    already below a GiB."""
    hard = resource.getrlimit(resource.RLIMIT_AS)[1]
    return hard == resource.RLIM_INFINITY or hard >= 1024 * MIB


def main(mode, *arguments):
    if EMULATOR:
        print("skipped: an emulator maps memory of its own")
        return SKIPPED
    if not limit_applies():
        print("skipped: the hard limit on the address space is below 1 GiB")
        return SKIPPED
    program = arguments[0]
    probe = subprocess.run(command_line(program, ["--help"]), capture_output=True,
                           preexec_fn=limits(1024 * MIB))
    if probe.returncode != 0:
        print(f"skipped: {program} does not start under a limit of 1 GiB (a sanitizer's build)")
        return SKIPPED
    with tempfile.TemporaryDirectory() as directory:
        if mode == "programs":
            check_programs(*arguments, directory)
        else:
            check_module(*arguments, directory)
    return report("every run clean under the limits")


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
