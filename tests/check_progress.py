#!/usr/bin/env python3
"""The progress line of comparison_summary: on a terminal (a pseudo-terminal here) it is redrawn in
place and cleared at the end; forced with --progress into a file it is one line a second ending in
a line feed, the last with the totals; it never shows on a pipe unless forced, nor with
--no-progress or --quiet; and standard output is byte for byte the same with it and without.

The runs last more than a second because their input comes from a pipe that this script fills in
two halves, a pause between them.

usage: check_progress.py COMPARISON_SUMMARY MAKE_COMPARISON_FILE compressed|plain
"""
import concurrent.futures
import gzip
import os
import pty
import re
import select
import subprocess
import sys
import tempfile
import threading
import time

import checks
import program_runner
from checks import check

summary, make_file = sys.argv[1:3]
# "compressed" where the build reads compressed files, "plain" where it reads none.
reads_compressed = sys.argv[3:4] == ["compressed"]
PAUSE = 1.6  # seconds between the two halves of the input


def amount(count):
    """A count of bytes as the progress line writes it."""
    units = ["B", "KiB", "MiB", "GiB", "TiB"]
    unit = 0
    while count >= 1024 and unit < 4:
        count /= 1024
        unit += 1
    return f"{count:.0f} {units[unit]}" if unit == 0 else f"{count:.1f} {units[unit]}"


def feed_slowly(pipe, data):
    half = len(data) // 2
    try:
        pipe.write(data[:half])
        pipe.flush()
        time.sleep(PAUSE)
        pipe.write(data[half:])
    finally:
        pipe.close()


def run(arguments, data, stderr_on_terminal, cwd):
    """Runs with `data` fed slowly on standard input; returns (status, stdout, stderr bytes)."""
    command = program_runner.command_line(summary, arguments)
    if stderr_on_terminal:
        master, slave = pty.openpty()
        process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=slave, cwd=cwd)
        os.close(slave)
    else:
        process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, cwd=cwd)
    feeder = threading.Thread(target=feed_slowly, args=(process.stdin, data))
    feeder.start()
    out_chunks = []
    err_chunks = []
    out_thread = threading.Thread(target=lambda: out_chunks.append(process.stdout.read()))
    out_thread.start()
    if stderr_on_terminal:
        while True:
            ready, _, _ = select.select([master], [], [], 0.1)
            if ready:
                try:
                    chunk = os.read(master, 4096)
                except OSError:  # the terminal's other end is closed
                    break
                if not chunk:
                    break
                err_chunks.append(chunk)
            elif process.poll() is not None:
                # Whatever is still buffered in the terminal.
                while select.select([master], [], [], 0.1)[0]:
                    try:
                        chunk = os.read(master, 4096)
                    except OSError:
                        break
                    if not chunk:
                        break
                    err_chunks.append(chunk)
                break
        os.close(master)
    else:
        err_chunks.append(process.stderr.read())
    feeder.join()
    out_thread.join()
    status = process.wait()
    return status, out_chunks[0], b"".join(err_chunks)


with tempfile.TemporaryDirectory() as work:
    comparison_file = os.path.join(work, "records.txt")
    subprocess.run(program_runner.command_line(
        make_file, ["--records", "20000", "--seed", "5", "--layout", "documented",
                    comparison_file]), check=True)
    with open(comparison_file, "rb") as f:
        data = f.read()

    rank = ["rank", "--field", "generation", "--jobs", "1", "-"]
    outcome = ["outcome", "--trials", "3000", "--jobs", "1", "-"]
    tally = ["tally", "-", "--quiet"]  # its notices go to standard error too
    records = data.count(b"\n")
    packed = os.path.join(work, "records.txt.gz")
    if reads_compressed:
        with gzip.open(packed, "wb") as f:
            f.write(data * 4)
    # Every run waits out the pause in its input: they run side by side, and are checked below
    # in order.
    runs = {
        "rank": (rank + ["--no-progress"], False),
        "outcome": (outcome, False),
        "tally": (tally, False),
        "rank on a terminal": (rank, True),
        "rank --quiet": (rank + ["--quiet"], False),
        "--no-progress on a terminal": (rank + ["--no-progress"], True),
        "--quiet on a terminal": (rank + ["--quiet"], True),
        "rank --progress": (rank + ["--progress"], False),
        "outcome --progress": (outcome + ["--progress"], False),
        "tally --progress": (tally + ["--progress"], False),
    }
    if reads_compressed:
        runs["compressed --progress"] = (["rank", "--field", "generation", "--jobs", "1", "-",
                                          packed, "--progress"], False)
    seconds = {}  # how long each run took, as the lines of --progress depend on it

    def timed_run(name, arguments, on_terminal):
        begun = time.monotonic()
        result = run(arguments, data, on_terminal, work)
        seconds[name] = time.monotonic() - begun
        return result

    with concurrent.futures.ThreadPoolExecutor(max_workers=len(runs)) as pool:
        started = {name: pool.submit(timed_run, name, arguments, on_terminal)
                   for name, (arguments, on_terminal) in runs.items()}
        done = {name: future.result() for name, future in started.items()}

    quiet_status, plain_rank, plain_err = done["rank"]
    check(quiet_status == 0, f"rank: status {quiet_status}: {plain_err!r}")
    _, plain_outcome, _ = done["outcome"]
    _, plain_tally, _ = done["tally"]
    check(plain_err == b"", f"rank on a pipe shows something: {plain_err!r}")

    # On a terminal: in place, cleared at the end, stdout unchanged.
    status, out, err = done["rank on a terminal"]
    check(status == 0, f"rank on a terminal: status {status}")
    check(out == plain_rank, "rank on a terminal: standard output differs")
    text = err.decode("utf-8", "replace")
    drawn = re.findall(r"\r([^\r\n\x1b]*)\x1b\[K", text)
    check(any(re.search(r"\d+ records, ", line) for line in drawn),
          f"rank on a terminal: no progress line drawn: {text!r}")
    check("\n" not in text, f"rank on a terminal: the line is not redrawn in place: {text!r}")
    check(text.endswith("\r\x1b[K"), f"rank on a terminal: the line is not cleared: {text!r}")

    _, plain_quiet, _ = done["rank --quiet"]
    for off, plain in ((["--no-progress"], plain_rank), (["--quiet"], plain_quiet)):
        status, out, err = done[f"{off[0]} on a terminal"]
        check(status == 0 and out == plain, f"{off}: status {status} or stdout differs")
        check(err == b"", f"{off} on a terminal still shows: {err!r}")

    # Forced into a file: whole lines, one a second, the last with the totals.
    for name, arguments, plain, total in (("rank --progress", rank, plain_rank, None),
                                          ("outcome --progress", outcome, plain_outcome,
                                           5 * 3000),
                                          ("tally --progress", tally, plain_tally, None)):
        status, out, err = done[name]
        check(status == 0, f"{arguments} --progress: status {status}")
        check(out == plain, f"{arguments} --progress: standard output differs")
        lines = err.decode().split("\n")
        check(lines[-1] == "", f"{arguments} --progress: the last line is not ended: {err!r}")
        lines = lines[:-1]
        # One a second and the last: on a loaded machine (or under an emulator) the run takes
        # longer than the pause in its input, and draws more.
        most = max(4, int(seconds[name]) + 2)
        check(1 <= len(lines) <= most,
              f"{arguments} --progress: {len(lines)} lines in {seconds[name]:.1f} s: {err!r}")
        check(all(line.startswith("comparison_summary: ") and "\r" not in line and
                  "\x1b" not in line for line in lines),
              f"{arguments} --progress: not plain lines: {err!r}")
        check(f", {records} records" in lines[-1],
              f"{arguments} --progress: the last line lacks the {records} records: {lines[-1]!r}")
        if total is not None:
            check(f", {total} of {total} trials" in lines[-1],
                  f"outcome --progress: the last line lacks the trials: {lines[-1]!r}")

    # A compressed file counts the bytes it takes of its file, not the text they hold, so that the
    # count is set against the files' sizes like any other: after the slow standard input, the last
    # line says the input's bytes and the compressed file's size.
    if reads_compressed:
        status, out, err = done["compressed --progress"]
        last = err.decode().split("\n")[-2]
        read = amount(len(data) + os.path.getsize(packed))
        check(status == 0 and last.startswith(f"comparison_summary: {read} of "),
              f"a compressed file: status {status}, the bytes read: {last!r}, expected {read}")

sys.exit(checks.report())
