#!/usr/bin/python3
"""Ctrl-C stops comparison_summary.tally(), Tally.outcome() and iter_records(): a child Python
process reads a pipe whose writer keeps it open and sends nothing more (named, standard input,
gzip, beside regular files read in parts), or simulates an outcome test that would run for
hours; SIGINT sent to it must end the call with KeyboardInterrupt within seconds, with none of
its threads left, and the same process then tallies and tests a file as the command does. A
named pipe written late is still read whole.

usage: check_interrupt.py COMPARISON_SUMMARY MAKE_COMPARISON_FILE
"""
import errno
import json
import os
import pathlib
import signal
import subprocess
import sys
import tempfile
import threading
import time
import zlib

import checks
from checks import check

# Generous for a loaded machine: a call that Ctrl-C does not stop runs for ever, or for an hour.
SECONDS_TO_END = 30
SECONDS_TO_START = 60
RECORD = b"1 2 3 4 8 6 0 => 1 2 3\n"


def threads_now():
    return len(os.listdir("/proc/self/task"))


def threads_settled(before):
    """The threads now, once those ended have left /proc: a thread that was joined has ended, but
    the kernel may list it for a moment longer on a loaded machine."""
    deadline = time.monotonic() + 5
    while threads_now() > before and time.monotonic() < deadline:
        time.sleep(0.01)
    return threads_now()


def child(mode, arguments):
    """The process interrupted: prints "ready" as it makes the call, then one line of JSON."""
    # Python leaves SIGINT ignored where it started so, as a shell's background job does.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    import comparison_summary as cs
    after = arguments.pop()
    found = {}
    if mode == "outcome":
        path, trials, generator = arguments
        tally = cs.tally(path)
        call = lambda: tally.outcome(path, int(trials), generator=generator)  # noqa: E731
    elif mode == "records":
        jobs, path = arguments
        call = lambda: cs.read_records(path, jobs=int(jobs))  # noqa: E731
    elif mode == "chunks":
        path, = arguments

        def call():
            found["chunks"] = cs.iter_records(path, chunk_records=10**9)
            next(found["chunks"])
    else:
        jobs, *paths = arguments
        call = lambda: cs.tally(paths, jobs=int(jobs))  # noqa: E731
    threads = threads_now()
    print("ready", flush=True)
    try:
        call()
        found["interrupted"] = False
    except KeyboardInterrupt:
        found["interrupted"] = True
    found["threads"] = [threads, threads_settled(threads)]
    if "chunks" in found:
        try:
            next(found.pop("chunks"))
            found["after"] = "a chunk"
        except cs.ComparisonFileError as error:
            found["after"] = [error.path, error.line, error.what]
    again = cs.tally(after)
    found["tally"] = again.to_json()
    found["fractions"] = [float(f) for f in again.outcome(after)["fraction"]]
    print(json.dumps(found), flush=True)


def command(summary, *arguments):
    return subprocess.run([summary, "--quiet", *arguments], capture_output=True,
                          check=True).stdout


def open_writer(fifo, process):
    """The writing end of `fifo`, once the child opens it for reading: inside tally()."""
    deadline = time.monotonic() + SECONDS_TO_START
    while time.monotonic() < deadline and process.poll() is None:
        try:
            descriptor = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
            os.set_blocking(descriptor, True)
            return descriptor
        except OSError:
            time.sleep(0.01)
    return None


def write_all(descriptor, data):
    """Writes `data` in a thread: a write to a pipe waits until the child has read it."""
    def write():
        view = memoryview(data)
        try:
            while view:
                view = view[os.write(descriptor, view):]
        except OSError:
            pass
    writer = threading.Thread(target=write, daemon=True)
    writer.start()
    writer.join(SECONDS_TO_START)
    return not writer.is_alive()


def run_child(what, mode, arguments, after, feed=None, stdin_feed=None):
    """Starts the child, lets its call begin, sends SIGINT, and checks how it ended. `feed`:
    (fifo, bytes) written to a named pipe, which stays open; `stdin_feed`: bytes written to the
    child's standard input, which stays open."""
    process = subprocess.Popen([sys.executable, __file__, "--child", mode, *arguments, after],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    writer = None
    reader = None
    try:
        check(process.stdout.readline() == b"ready\n", f"{what}: the child did not start")
        # Read on the side, the standard input left open: communicate() would close it.
        output = []
        reader = threading.Thread(target=lambda: output.append(process.stdout.read()))
        reader.start()
        began = True
        if feed is not None:
            writer = open_writer(feed[0], process)
            began = check(writer is not None, f"{what}: the pipe was never opened") and \
                write_all(writer, feed[1])
        elif stdin_feed is not None:
            # More than a pipe holds: written only as the reading takes it.
            began = write_all(process.stdin.fileno(), stdin_feed)
        check(began, f"{what}: the reading never took the text written")
        time.sleep(0.5)
        interrupted_at = time.monotonic()
        os.kill(process.pid, signal.SIGINT)
        try:
            process.wait(timeout=SECONDS_TO_END)
        except subprocess.TimeoutExpired:
            check(False, f"{what}: still running {SECONDS_TO_END} s after SIGINT")
            return None
        seconds = time.monotonic() - interrupted_at
        reader.join()
        reader = None
        check(process.returncode == 0, f"{what}: the child ended with status {process.returncode}")
        found = json.loads(output[0]) if process.returncode == 0 else {}
        check(found.get("interrupted"), f"{what}: no KeyboardInterrupt")
        threads = found.get("threads", [0, 0])
        check(threads[0] == threads[1], f"{what}: {threads[0]} threads before, {threads[1]} after")
        print(f"{what}: ended {seconds:.2f} s after SIGINT")
        return found
    finally:
        if writer is not None:
            os.close(writer)
        if process.poll() is None:
            process.kill()
            process.wait()
        if reader is not None:
            reader.join()
        process.stdin.close()
        process.stdout.close()


def without_identity(document, path):
    files = json.loads(document)["files"]
    for file in files:
        file.pop("identity")
        check(file.pop("path") == str(path), f"the tally of {path} names another path")
    return files


def check_late_writer(folder, text):
    """A named pipe that a writer opens only later is read as it always was: whole, from the
    writer's first byte to its closing, or empty where it closes at once."""
    import comparison_summary as cs
    fifo = folder / "late.fifo"
    plain = folder / "late.txt"
    for sent in (text, b""):
        plain.write_bytes(sent)
        os.mkfifo(fifo)

        def write():
            time.sleep(0.3)
            with open(fifo, "wb") as pipe:
                pipe.write(sent)
        writer = threading.Thread(target=write)
        writer.start()
        found = cs.tally(str(fifo), jobs=2).to_json()
        writer.join()
        check(without_identity(found, fifo) == without_identity(cs.tally(plain).to_json(), plain),
              f"a named pipe written late with {len(sent)} bytes: another tally than the file's")
        fifo.unlink()


def main(summary, make_file):
    with tempfile.TemporaryDirectory() as folder:
        folder = pathlib.Path(folder)
        small = folder / "small.txt"
        large = folder / "large.txt"
        subprocess.run([make_file, "--records", "1000", "--seed", "3", str(small)], check=True)
        subprocess.run([make_file, "--records", "200000", "--seed", "4", str(large)], check=True)
        os.environ["COMPARISON_SUMMARY_PART_BYTES"] = "500000"  # the large file in parts
        expected_tally = command(summary, "tally", str(small)).decode()
        outcome = json.loads(command(summary, "--format", "json", "outcome", str(small)))
        expected_fractions = [scale["fraction"] for scale in outcome["files"][0]["scales"]]

        def check_after(found, what):
            if found is not None:
                check(found["tally"] == expected_tally, f"{what}: a tally after it differs")
                check(found["fractions"] == expected_fractions,
                      f"{what}: an outcome test after it differs: {found['fractions']}")

        text = RECORD * 20000  # more than a pipe holds
        packer = zlib.compressobj(wbits=31)  # gzip, flushed, the stream left open
        packed = packer.compress(text) + packer.flush(zlib.Z_SYNC_FLUSH)
        check_late_writer(folder, text)
        fifo = folder / "open.fifo"
        cases = [
            ("a named pipe, one job", ["1", str(fifo)], text),
            ("a named pipe after a file in parts, four jobs", ["4", str(large), str(fifo)], text),
            ("a named pipe between files, two jobs", ["2", str(small), str(fifo), str(large)],
             text),
            ("a gzip stream on a named pipe", ["1", str(fifo)], packed),
            ("a gzip stream on a named pipe, four jobs", ["4", str(fifo)], packed),
            ("a named pipe that sends nothing", ["2", str(fifo)], b""),
        ]
        for what, arguments, sent in cases:
            os.mkfifo(fifo)
            check_after(run_child(f"tally of {what}", "tally", arguments, str(small),
                                  feed=(fifo, sent)), what)
            fifo.unlink()
        # A named pipe that no writer opens: its opening waits.
        os.mkfifo(fifo)
        what = "a named pipe that no writer opens"
        check_after(run_child(f"tally of {what}", "tally", ["1", str(fifo)], str(small)), what)
        fifo.unlink()
        # read_records() takes the same stop at its opening: a pipe's first bytes are awaited.
        os.mkfifo(fifo)
        what = "read_records of a named pipe that sends nothing"
        check_after(run_child(what, "records", ["1", str(fifo)], str(small), feed=(fifo, b"")),
                    what)
        fifo.unlink()
        # iter_records() likewise, at its opening and in a chunk; its reading of a pipe then
        # ends for good, and the next chunk says so.
        stopped = ["read error: " + os.strerror(errno.EINTR)]
        chunk_cases = [
            ("a named pipe", [str(fifo)], (fifo, text), [str(fifo), 0] + stopped),
            ("a gzip stream on a named pipe", [str(fifo)], (fifo, packed),
             [str(fifo), 0] + stopped),
            ("a named pipe that sends nothing", [str(fifo)], (fifo, b""), None),
            ("standard input", ["-"], None, ["-", 0] + stopped),
        ]
        for what, arguments, feed, after in chunk_cases:
            if feed is not None:
                os.mkfifo(fifo)
            found = run_child(f"iter_records of {what}", "chunks", arguments, str(small),
                              feed=feed, stdin_feed=None if feed else text)
            check_after(found, what)
            if found is not None:
                check(found.get("after") == after,
                      f"iter_records of {what}: after the interrupt, {found.get('after')}")
            if feed is not None:
                fifo.unlink()
        for jobs in ("1", "3"):
            what = f"tally of standard input, {jobs} job(s)"
            check_after(run_child(what, "tally", [jobs, "-"], str(small), stdin_feed=text), what)
        # A file of 1000 records simulated 2^31 - 1 times: some 2e12 draws.
        for generator in ("rand", "mt19937"):
            what = f"outcome with {generator}"
            check_after(run_child(what, "outcome", [str(small), str(2**31 - 1), generator],
                                  str(small)), what)
    return checks.report()


if __name__ == "__main__":
    if sys.argv[1] == "--child":
        child(sys.argv[2], sys.argv[3:])
    else:
        sys.exit(main(*sys.argv[1:3]))
