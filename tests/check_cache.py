#!/usr/bin/env python3
"""comparison_summary --cache: a run that takes tallies from the cache prints exactly what a run
without it prints (standard output, standard error and status, in every format, with one job and
with several), cold and warm, and a warm run reads no file that has not changed. A file is read
again after every change of its identity (its text changed with the modification time set back,
a file of the same size put in its place, two files swapped by renaming, a file grown) and where
its modification time lies within two seconds of its reading. Failures come from the cache as
from the file. Two runs at once on one cache, a run killed while it writes, damaged, truncated,
foreign, crafted and newer caches, --cache-rebuild, the environment variable, cache stats and prune.

usage: check_cache.py COMPARISON_SUMMARY MAKE_COMPARISON_FILE
"""
import hashlib
import os
import random
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

import checks
import program_runner
from checks import check, family_files, record

summary, make_file = sys.argv[1:3]
HOUR_AGO = time.time() - 3600
# The runs compared here set these themselves, where they need them.
UNSET = ("COMPARISON_SUMMARY_PART_BYTES", "COMPARISON_SUMMARY_CACHE")


def environment(extra=None):
    return program_runner.environment(extra, UNSET)


def run(arguments, cwd, extra=None, stdin=None):
    return program_runner.capture(summary, arguments, cwd, extra, UNSET, stdin=stdin)


def same_run(expected, found, what, cache_line=None):
    """Equal runs, but for the pages' run time; `cache_line`, where given, is the one line on
    standard error that the run with the cache may print before the rest."""
    if cache_line is not None:
        check(found.stderr.startswith(cache_line),
              f"{what}: no line {cache_line!r}: {found.stderr!r}")
        found = subprocess.CompletedProcess(found.args, found.returncode, found.stdout,
                                            found.stderr[len(cache_line):])
    checks.same_run(expected, found, what, pages=True)


def write(directory, path, text, mtime=HOUR_AGO):
    checks.write(directory, path, text, mtime)


def make(directory, path, records, seed, layout):
    program_runner.make_comparison_file(make_file, directory, path, records, seed, layout,
                                        HOUR_AGO)


def many_values_text():
    many = []
    for i in range(66000):
        many.append(record([i, 100000 - i if i > 3 else i, i % 5, i % 3, 2 ** (1 + i % 5),
                            i % 7, i % 2], (float(i % 3), 1.0, 0.5)))
    return "\n".join(many) + "\n"


def fixtures(directory):
    seed = 1
    for name, layout in (("Doc", "documented"), ("Var", "varied"), ("Bad", "exotic")):
        program_runner.make_family(make_file, directory, name, 1200, seed, layout, mtime=HOUR_AGO)
        seed += 4
    with open(os.path.join(directory, "Bad25/my_test_comp_loss.txt"), "a",
              encoding="utf-8") as bad:
        bad.write(record([1, 2, 9, 1, 2, 0, 1]) + "\n")
    os.utime(os.path.join(directory, "Bad25/my_test_comp_loss.txt"), (HOUR_AGO, HOUR_AGO))
    make(directory, "my_test_comp_loss.txt", 1500, seed, "varied")
    make(directory, "good.txt", 900, seed + 1, "documented")
    with open(os.path.join(directory, "good.txt"), encoding="utf-8") as good_file:
        good = good_file.read()
    lines = good.splitlines(keepends=True)
    write(directory, "cut.txt", good + "1 2 3 1 2\n0 1 => 1.5")
    write(directory, "header.txt", "p1 p2 generation\n" + good)
    write(directory, "broken-mid.txt", "".join(lines[:500]) + "1 2 3 1 x 0 1 => 1 2 3\n"
          + "".join(lines[500:]))
    write(directory, "level-bad.txt", "".join(lines[:19]) + record([1, 2, 7, 1, 2, 0, 1]) + "\n"
          + "".join(lines[19:]))
    write(directory, "empty.txt", "")
    write(directory, "many-values.txt", many_values_text())
    os.makedirs(os.path.join(directory, "a-folder"), exist_ok=True)


CACHEABLE = (family_files("", "Doc") + family_files("", "Var") + family_files("", "Bad")
             + ["my_test_comp_loss.txt", "good.txt", "cut.txt", "header.txt", "broken-mid.txt",
                "level-bad.txt", "empty.txt", "many-values.txt"])
FORMATS = [[], ["--format", "csv"], ["--format", "json"], ["--format", "markdown"]]
COMMANDS = [
    ["rank", "--family", "Doc", "--field", "generation"],
    ["rank", "--family", "Var", "--field", "balance", "--detail"],
    ["rank", "--family", "Bad", "--field", "generation"],
    ["rank", "--field", "generation", "good.txt", "level-bad.txt", "Doc2/my_test_comp_loss.txt"],
    ["rank", "--field", "generation", "level-bad.txt", "good.txt"],
    ["rank", "--field", "generation", "cut.txt"],
    ["rank", "--field", "generation", "good.txt", "header.txt"],
    ["rank", "--field", "param6", "--levels", "auto", "empty.txt", "good.txt"],
    ["rank", "--field", "param1", "--levels", "auto", "many-values.txt"],
    ["rank", "--field", "generation", "good.txt", "missing.txt"],
    ["rank", "--field", "generation", "a-folder"],
    ["outcome"],
    ["outcome", "good.txt", "broken-mid.txt", "cut.txt"],
    ["outcome", "--detail", "empty.txt", "Var2/my_test_comp_loss.txt"],
    ["compare", "--field", "generation", "--a", "Doc2/my_test_comp_loss.txt", "good.txt", "--b",
     "Var2/my_test_comp_loss.txt", "Var5/my_test_comp_loss.txt"],
    ["compare", "--field", "balance", "--a", "good.txt", "--b", "level-bad.txt"],
    ["rank", "--field", "param6", "--levels", "seen", "--family", "Var"],
    ["rank", "--family", "Bad", "--field", "all", "--keep-going"],
    ["rank", "--field", "generation", "--keep-going", "good.txt", "cut.txt", "level-bad.txt"],
]
# Commands of one output each, whatever the format.
SINGLE = [["report"], ["report", ".", "--against", "."],
          ["tally"] + CACHEABLE + ["a-folder", "missing.txt"]]
JOBS = [(["--jobs", "1"], None), (["--jobs", "4"], {"COMPARISON_SUMMARY_PART_BYTES": "5000"})]


def entries(cache):
    """The cache's rows, by path, or None where it cannot be read."""
    try:
        with sqlite3.connect(f"file:{cache}?mode=ro", uri=True) as db:
            return {bytes(row[0]): row[1:] for row in db.execute("SELECT * FROM tallies")}
    except sqlite3.Error:
        return None


def key(directory, path):
    return os.fsencode(os.path.join(os.path.realpath(directory), path))


def every_run(directory):
    for jobs, extra in JOBS:
        for command in COMMANDS:
            for form in FORMATS:
                yield jobs + form + command, extra
        for command in SINGLE:
            yield jobs + command, extra


def check_warm_and_cold(directory):
    """Every command, in every format: without the cache, with it as the earlier commands left
    it (some files held, others not), and again; then all again on the full cache, which must
    then read nothing."""
    cache = os.path.join(directory, "cache.db")
    direct = {}
    for arguments, extra in every_run(directory):
        what = " ".join(arguments)
        direct[what] = run(arguments, directory, extra)
        for attempt in ("cold", "warm"):
            found = run(["--cache", cache] + arguments, directory, extra)
            same_run(direct[what], found, f"{attempt}: {what}")
    before = entries(cache)
    check(before is not None and set(before) == {key(directory, p) for p in CACHEABLE},
          f"the cache holds {sorted(before or [])}")
    for arguments, extra in every_run(directory):
        what = " ".join(arguments)
        same_run(direct[what], run(["--cache", cache] + arguments, directory, extra),
                 f"from the full cache: {what}")
    check(entries(cache) == before, "a run on the full cache read a file again")
    # Failures of the text are kept with the file; a folder and a missing file are not kept.
    failure = [row for path, row in before.items() if path.endswith(b"/cut.txt")]
    check(failure and b"record cut off" in failure[0][6], "the failure of cut.txt is kept")
    return cache


def stamp_of(path):
    status = os.stat(path)
    return (status.st_dev, status.st_ino, status.st_size, status.st_mtime_ns, status.st_ctime_ns)


def stored_stamp(cache, directory, path):
    row = (entries(cache) or {}).get(key(directory, path))
    if row is None:
        return None
    return tuple(v & (2 ** 64 - 1) for v in row[:2]) + tuple(row[2:5])


def check_changes(directory):
    """Each change of a file's identity: the next run reads it again."""
    cache = os.path.join(directory, "changes.db")
    good = [record([1, 2, i % 5, i % 3, 2 ** (1 + i % 5), i % 7, i % 2],
                   (float(i % 4), 1.5, 0.5)) for i in range(400)]
    text = "\n".join(good) + "\n"
    # The same size: one record's generation changed from 0 to 4.
    same_size = text.replace("1 2 0 0 2 0 0 =>", "1 2 4 0 2 0 0 =>", 1)
    assert same_size != text and len(same_size) == len(text)
    write(directory, "chg/a.txt", text)
    write(directory, "chg/b.txt", same_size)

    def in_place(path):
        with open(path, "r+", encoding="utf-8") as f:
            old = f.read()
            f.seek(0)
            f.write(same_size if old == text else text)

    def replaced(path):
        with open(path, encoding="utf-8") as f:
            old = f.read()
        write(directory, "chg/new.txt", same_size if old == text else text)
        os.replace(os.path.join(directory, "chg/new.txt"), path)

    def swapped(path):
        other = os.path.join(directory, "chg/b.txt")
        os.rename(path, path + ".tmp")
        os.rename(other, path)
        os.rename(path + ".tmp", other)

    def grown(path):
        with open(path, "a", encoding="utf-8") as f:
            f.write(record([1, 2, 4, 2, 32, 0, 1]) + "\n")

    for change in (in_place, replaced, swapped, grown):
        command = ["rank", "--field", "generation", "--detail", "chg/a.txt"]
        warm = run(["--cache", cache] + command, directory)
        same_run(run(command, directory), warm, f"{change.__name__}: before the change")
        path = os.path.join(directory, "chg/a.txt")
        old = os.stat(path)
        change(path)
        os.utime(path, ns=(old.st_atime_ns, old.st_mtime_ns))  # the modification time set back
        if change is swapped:
            os.utime(os.path.join(directory, "chg/b.txt"), ns=(old.st_atime_ns, old.st_mtime_ns))
        direct = run(command, directory)
        check(direct.stdout != warm.stdout, f"{change.__name__}: the change changes nothing")
        same_run(direct, run(["--cache", cache] + command, directory), change.__name__)
        check(stored_stamp(cache, directory, "chg/a.txt") == stamp_of(path),
              f"{change.__name__}: the file's new stamp is not kept")


def check_racy(directory):
    """A file modified within two seconds of its reading is read again by the next run."""
    cache = os.path.join(directory, "racy.db")
    command = ["--cache", cache, "outcome", "--trials", "10"]
    read_at = {}
    for name, mtime in (("future", time.time() + 3600), ("past", time.time() - 3)):
        write(directory, f"racy/{name}.txt", "".join(
            record([1, 2, i % 5, 1, 2 ** (1 + i % 5), 0, 1]) + "\n" for i in range(50)), mtime)
        run(command + [f"racy/{name}.txt"], directory)
        read_at[name] = entries(cache)[key(directory, f"racy/{name}.txt")][5]
        again = run(command + [f"racy/{name}.txt"], directory)
        check(again.returncode == 0, f"racy {name}: {again}")
    rows = entries(cache)
    check(rows[key(directory, "racy/future.txt")][5] > read_at["future"],
          "a file modified after its reading is not read again")
    check(rows[key(directory, "racy/past.txt")][5] == read_at["past"],
          "a file modified three seconds before its reading is read again")
    # Just written: read again, so long as the second run comes within the two seconds.
    written = time.time()
    write(directory, "racy/now.txt", record([1, 2, 3, 1, 2, 0, 1]) + "\n", written)
    run(command + ["racy/now.txt"], directory)
    first = entries(cache)[key(directory, "racy/now.txt")][5]
    run(command + ["racy/now.txt"], directory)
    if time.time() - written < 1.5:
        check(entries(cache)[key(directory, "racy/now.txt")][5] > first,
              "a file just written is not read again")


def check_concurrent(directory):
    """Runs at once on one new cache (which they all set out to make), then again on the cache
    they filled."""
    tally = ["tally"] + CACHEABLE
    report = ["report"]
    commands = (tally, report, tally, report)
    expected = [run(command, directory) for command in commands]
    for round_ in range(4):
        cache = os.path.join(directory, f"together-{round_}.db")
        for attempt in ("cold", "warm"):
            started = [subprocess.Popen(program_runner.command_line(
                summary, ["--cache", cache, "--jobs", str(1 + round_)] + command),
                cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                env=environment()) for command in commands]
            for process, direct in zip(started, expected):
                out, err = process.communicate()
                same_run(direct, subprocess.CompletedProcess([], process.returncode, out, err),
                         f"two runs at once, round {round_}, {attempt}")
        check(entries(cache) is not None and len(entries(cache)) == len(CACHEABLE),
              f"two runs at once, round {round_}: the cache holds {len(entries(cache) or [])}")


def check_killed(directory):
    """A run killed while it writes its tallies leaves the cache as it was before it."""
    many = many_values_text()
    names = [f"kill/many-{k}.txt" for k in range(10)]
    for name in names:
        write(directory, name, many)
    command = ["rank", "--field", "generation", "--jobs", "4"] + names
    direct = run(command, directory)
    killed_writing = 0
    for threshold in (1 << 20, 8 << 20, 24 << 20):
        cache = os.path.join(directory, f"killed-{threshold}.db")
        run(["--cache", cache] + command[:7], directory)  # two files held
        before = entries(cache)
        process = subprocess.Popen(program_runner.command_line(summary, ["--cache", cache]
                                                               + command),
                                   cwd=directory, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, env=environment())
        wal = cache + "-wal"
        while process.poll() is None:
            if os.path.exists(wal) and os.path.getsize(wal) > threshold:
                process.send_signal(signal.SIGKILL)
                killed_writing += 1
                break
        process.wait()
        after = entries(cache)
        check(after == before or (after is not None and len(after) == len(names)),
              f"killed past {threshold} bytes of the log: {len(after or [])} entries")
        with sqlite3.connect(cache) as db:
            check(db.execute("PRAGMA integrity_check").fetchone()[0] == "ok",
                  "killed: the cache is damaged")
        same_run(direct, run(["--cache", cache] + command, directory), "after the kill")
        same_run(direct, run(["--cache", cache] + command, directory), "after the kill, warm")
    check(killed_writing > 0, "no run was killed while it wrote")
    # Killed at any moment of runs over many files.
    cache = os.path.join(directory, "killed-any.db")
    files = ["--jobs", "1", "report"]
    direct = run(files, directory)
    for delay in (0.0, 0.02, 0.05, 0.1, 0.2, 0.4):
        process = subprocess.Popen(program_runner.command_line(summary, ["--cache", cache]
                                                               + files),
                                   cwd=directory, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, env=environment())
        time.sleep(delay)
        process.send_signal(signal.SIGKILL)
        process.wait()
        same_run(direct, run(["--cache", cache] + files, directory), f"killed after {delay} s")


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def check_unusable(directory):
    """Caches that cannot be used: one line, then the run as without a cache."""
    command = ["rank", "--family", "Doc", "--field", "generation"]
    direct = run(command, directory)

    def line(path, why):
        return f"comparison_summary: {path}: cannot use the cache: {why}\n".encode()

    random.seed(7)
    with open(os.path.join(directory, "random.db"), "wb") as f:
        f.write(bytes(random.randrange(256) for _ in range(5000)))
    with sqlite3.connect(os.path.join(directory, "foreign.db")) as db:
        db.execute("CREATE TABLE notes (text TEXT)")
        db.execute("INSERT INTO notes VALUES ('theirs')")
    db.close()
    not_ours = {"random.db": "not a cache of tallies: not an SQLite database (left as it is)",
                "foreign.db": "not a cache of tallies: another program's database (left as it "
                              "is)"}
    for name, why in not_ours.items():
        path = os.path.join(directory, name)
        before = digest(path)
        for rebuild in ([], ["--cache-rebuild"]):
            same_run(direct, run(["--cache", name] + rebuild + command, directory),
                     f"{name} {rebuild}", line(name, why))
            check(digest(path) == before, f"{name} {rebuild}: the file was changed")

    # A cache of a newer version: not used; --cache-rebuild makes it anew.
    run(["--cache", "newer.db"] + command, directory)
    with sqlite3.connect(os.path.join(directory, "newer.db")) as db:
        db.execute("PRAGMA user_version = 2")
    db.close()
    same_run(direct, run(["--cache", "newer.db"] + command, directory), "newer",
             line("newer.db", "made by a newer comparison_summary (cache version 2, this one "
                              "reads version 1); --cache-rebuild starts it anew"))
    same_run(direct, run(["--cache", "newer.db", "--cache-rebuild"] + command, directory),
             "newer, rebuilt", b"")
    same_run(direct, run(["--cache", "newer.db"] + command, directory), "after the rebuild", b"")
    check(len(entries(os.path.join(directory, "newer.db")) or []) == 4, "the rebuilt cache")

    # A cache named through the user's own links, to it and to a folder on its way: used where
    # they lead, which --cache-rebuild makes anew there, the links left as they are.
    os.makedirs(os.path.join(directory, "caches"))
    os.symlink("caches", os.path.join(directory, "caches-link"))
    linked = os.path.join(directory, "linked.db")
    os.symlink("caches-link/target.db", linked)
    target = os.path.join(directory, "caches", "target.db")
    for what, rebuild in (("cold", []), ("warm", []), ("rebuilt", ["--cache-rebuild"]),
                          ("newer, rebuilt", ["--cache-rebuild"])):
        if what == "newer, rebuilt":
            with sqlite3.connect(target) as db:
                db.execute("PRAGMA user_version = 2")
            db.close()
        same_run(direct, run(["--cache", "linked.db"] + rebuild + command, directory),
                 f"a cache through the user's links, {what}", b"")
        check(os.path.islink(linked) and os.readlink(linked) == "caches-link/target.db" and
              len(entries(target) or []) == 4, f"a cache through the user's links, {what}")
        check(sorted(n for n in os.listdir(directory) if n.startswith(("linked", "caches"))) ==
              ["caches", "caches-link", "linked.db"] and
              set(os.listdir(os.path.join(directory, "caches"))) <= {
                  "target.db", "target.db-wal", "target.db-shm"},
              f"a cache through the user's links, {what}: files beside the links")
    found = run(["cache", "stats", "linked.db"], directory)
    check(found.returncode == 0 and found.stdout.startswith(b"entries: 4\n"),
          f"cache stats through the user's links: {found}")

    # A tally changed inside the database: its sum tells.
    damaged = os.path.join(directory, "damaged.db")
    run(["--cache", damaged] + command, directory)
    with sqlite3.connect(damaged) as db:
        path, tally = db.execute("SELECT path, tally FROM tallies").fetchone()
        tally = bytearray(tally)
        tally[40] ^= 1
        db.execute("UPDATE tallies SET tally = ? WHERE path = ?", (bytes(tally), path))
    db.close()
    found = run(["--cache", damaged] + command, directory)
    check(found.stderr.startswith(f"comparison_summary: {damaged}: cannot use the cache: the "
                                  f"entry of ".encode()) and found.stderr.count(b"\n") == 1,
          f"a changed tally: {found.stderr!r}")
    same_run(direct, found, "a changed tally", found.stderr[:found.stderr.index(b"\n") + 1])
    same_run(direct, run(["--cache", damaged, "--cache-rebuild"] + command, directory),
             "a changed tally, rebuilt", b"")

    # Bytes changed anywhere in the file, and the file cut short: never a wrong answer.
    full = os.path.join(directory, "full.db")
    run(["--cache", full, "tally"] + CACHEABLE, directory)
    size = os.path.getsize(full)
    tally_direct = run(["tally"] + CACHEABLE, directory)
    for k in range(12):
        copy = os.path.join(directory, f"hurt-{k}.db")
        shutil.copy(full, copy)
        with open(copy, "r+b") as f:
            if k < 8:
                for offset in random.sample(range(100, size), 16):
                    f.seek(offset)
                    f.write(bytes([random.randrange(256)]))
            else:
                f.truncate(size * (k - 7) // 5)
        found = run(["--cache", copy, "tally"] + CACHEABLE, directory)
        check(found.stderr.count(b"cannot use the cache") <= 1, f"hurt {k}: {found.stderr!r}")
        cache_lines = [l + b"\n" for l in found.stderr.split(b"\n") if b"cannot use the cache" in l]
        same_run(tally_direct, found, f"hurt {k}", cache_lines[0] if cache_lines else b"")

    # A cache where none can be made.
    same_run(direct, run(["--cache", "no-folder/c.db"] + command, directory), "no folder",
             line("no-folder/c.db", "unable to open database file"))

    # Not a regular file: a pipe is not waited on, and nothing is made beside it.
    os.mkfifo(os.path.join(directory, "pipe.db"))
    for arguments in (["--cache", "pipe.db"] + command,
                      ["--cache", "pipe.db", "--cache-rebuild"] + command):
        try:
            found = program_runner.capture(summary, arguments, directory, None, UNSET, timeout=60)
        except subprocess.TimeoutExpired:
            check(False, f"{arguments}: the run waits on the pipe")
            continue
        same_run(direct, found, f"{arguments}", line("pipe.db", "not a regular file (left as it is)"))
    try:
        found = program_runner.capture(summary, ["cache", "stats", "pipe.db"], directory, None,
                                       UNSET, timeout=60)
        check(found.returncode == 255 and found.stdout == b"" and found.stderr ==
              line("pipe.db", "not a regular file (left as it is)"), f"cache stats pipe.db: {found}")
    except subprocess.TimeoutExpired:
        check(False, "cache stats pipe.db: the run waits on the pipe")
    check(sorted(name for name in os.listdir(directory) if name.startswith("pipe.db")) ==
          ["pipe.db"], "files made beside the pipe")

    # A name with a line feed is shown quoted, as in every diagnostic, so that it stays one line.
    same_run(direct, run(["--cache", "no\nfolder/c.db"] + command, directory), "a line feed",
             line('"no\\nfolder/c.db"', "unable to open database file"))
    found = run(["cache", "stats", "no\nfolder/c.db"], directory)
    check(found.returncode == 255 and found.stderr == line('"no\\nfolder/c.db"', "no cache there"),
          f"cache stats of a name with a line feed: {found}")


def check_crafted(directory):
    """A database made to pass for a cache (its mark and version set by hand) that holds more than
    the one table: a view in its place, triggers, an index. It is not used, none of it runs, and it
    is left as it is."""
    command = ["rank", "--family", "Doc", "--field", "generation"]
    direct = run(command, directory)
    crafts = {
        "trigger": ["CREATE TABLE ran (x)", "DELETE FROM tallies",
                    "CREATE TRIGGER stored AFTER INSERT ON tallies BEGIN INSERT INTO ran VALUES (1);"
                    " END"],
        "view": ["ALTER TABLE tallies RENAME TO kept", "CREATE TABLE ran (x)",
                 "CREATE VIEW tallies AS SELECT * FROM kept"],
        "index": ["CREATE TABLE ran (x)", "DELETE FROM tallies",
                  "CREATE INDEX by_size ON tallies (size)"],
    }
    for name, statements in crafts.items():
        path = os.path.join(directory, f"crafted-{name}.db")
        run(["--cache", path] + command, directory)
        with sqlite3.connect(path) as db:
            for statement in statements:
                db.execute(statement)
        db.close()
        before = digest(path)
        found = run(["--cache", path] + command, directory)
        same_run(direct, found, f"crafted {name}",
                 f"comparison_summary: {path}: cannot use the cache: not a cache of tallies: it "
                 f"holds more than the table of tallies; --cache-rebuild starts it anew\n".encode())
        check(digest(path) == before, f"crafted {name}: the file was changed")
        with sqlite3.connect(f"file:{path}?mode=ro", uri=True) as db:
            check(db.execute("SELECT count(*) FROM ran").fetchone()[0] == 0,
                  f"crafted {name}: its trigger ran")
        db.close()
        # Marked as ours, it is made anew on request.
        same_run(direct, run(["--cache", path, "--cache-rebuild"] + command, directory),
                 f"crafted {name}, rebuilt", b"")
        check(len(entries(path) or []) == 4, f"crafted {name}: the rebuilt cache")

    # A link at the cache's name that another user made: not followed, so that in a folder
    # others may write none of them can lead the cache onto a file of the user's (an empty one
    # would be made a database). Only root makes a link of another's.
    if os.geteuid() == 0:
        mine = os.path.join(directory, "mine.txt")
        open(mine, "wb").close()
        planted = os.path.join(directory, "planted.db")
        os.symlink("mine.txt", planted)
        os.lchown(planted, 65534, 65534)
        for arguments in (["--cache", planted] + command,
                          ["--cache", planted, "--cache-rebuild"] + command):
            same_run(direct, run(arguments, directory), f"{arguments}",
                     f"comparison_summary: {planted}: cannot use the cache: it is a symbolic link "
                     f"that another user made, or leads through one\n".encode())
        found = run(["cache", "stats", planted], directory)
        check(found.returncode == 255 and b"another user made" in found.stderr,
              f"cache stats through another's link: {found}")
        check(os.path.getsize(mine) == 0 and sorted(n for n in os.listdir(directory)
                                                    if n.startswith("mine")) == ["mine.txt"],
              "a cache made through another's link")
        # So with a link of another's where SQLite's log or index would be.
        for suffix in ("-wal", "-shm"):
            thesis = os.path.join(directory, f"thesis{suffix}.tex")
            with open(thesis, "w") as f:
                f.write("mine\n")
            cache = os.path.join(directory, f"beside{suffix}.db")
            os.symlink(os.path.basename(thesis), cache + suffix)
            os.lchown(cache + suffix, 65534, 65534)
            same_run(direct, run(["--cache", cache] + command, directory), f"a link at {suffix}",
                     f"comparison_summary: {cache}: cannot use the cache: its "
                     f"beside{suffix}.db{suffix} is a symbolic link that another user made, or "
                     f"leads through one\n".encode())
            # Named through a link of the user's own: SQLite puts them beside where it leads.
            own = os.path.join(directory, f"own{suffix}.db")
            os.symlink(os.path.basename(cache), own)
            same_run(direct, run(["--cache", own] + command, directory),
                     f"a link at {suffix}, the cache named through the user's own link",
                     f"comparison_summary: {own}: cannot use the cache: its "
                     f"beside{suffix}.db{suffix} is a symbolic link that another user made, or "
                     f"leads through one\n".encode())
            with open(thesis) as f:
                check(f.read() == "mine\n", f"a link at {suffix}: its file was written")
            check(not os.path.exists(cache), f"a link at {suffix}: the cache was made")

    # A name in its schema that SQLite quotes back in its message: shown with C escapes, as a
    # name in any diagnostic, so that its escapes never reach the terminal.
    path = os.path.join(directory, "crafted-name.db")
    run(["--cache", path] + command, directory)
    with sqlite3.connect(path) as db:
        db.execute("CREATE TABLE t (a)")
        db.execute("PRAGMA writable_schema = ON")
        db.execute("UPDATE sqlite_master SET name = '\x1b]0;T\x07\x1b[2J', sql = 'CREATE TABLE j('"
                   " WHERE name = 't'")
    db.close()
    why = b"malformed database schema (\\033]0;T\\a\\033[2J)"
    same_run(direct, run(["--cache", path] + command, directory), "a crafted name",
             f"comparison_summary: {path}: cannot use the cache: ".encode() + why + b"\n")
    found = run(["cache", "stats", path], directory)
    check(found.returncode == 255 and found.stderr ==
          f"comparison_summary: {path}: cannot use the cache: ".encode() + why + b"\n",
          f"cache stats of a crafted name: {found}")


def check_commands(directory):
    cache = os.path.join(directory, "commands.db")
    command = ["outcome", "--trials", "20", "good.txt"]
    # The environment names the cache; --cache wins over it.
    run(command, directory, {"COMPARISON_SUMMARY_CACHE": cache})
    check(len(entries(cache) or []) == 1, "COMPARISON_SUMMARY_CACHE is not used")
    other = os.path.join(directory, "other.db")
    run(["--cache", other] + command, directory, {"COMPARISON_SUMMARY_CACHE": cache})
    check(os.path.exists(other), "--cache does not win over COMPARISON_SUMMARY_CACHE")
    # Tallies taken from documents: the cache is not looked at, nor made.
    run(["tally", "good.txt", "-o", "good.json"], directory)
    unused = os.path.join(directory, "unused.db")
    taken = run(["--cache", unused, "--from", "good.json"] + command, directory)
    check(taken.returncode == 0 and not os.path.exists(unused), "--from made the cache")
    # Standard input is never kept.
    with open(os.path.join(directory, "good.txt"), "rb") as good:
        piped = run(["--cache", cache, "rank", "--field", "generation", "-"], directory,
                    stdin=good)
    with open(os.path.join(directory, "good.txt"), "rb") as good:
        same_run(run(["rank", "--field", "generation", "-"], directory, stdin=good), piped,
                 "standard input")
    check(len(entries(cache)) == 1, "standard input was kept")

    # stats and prune.
    write(directory, "kept/a.txt", record([1, 2, 3, 1, 2, 0, 1]) + "\n")
    write(directory, "kept/b.txt", record([1, 2, 3, 1, 4, 0, 1]) + "\n")
    write(directory, "kept/c.txt", record([1, 2, 3, 1, 8, 0, 1]) + "\n")
    run(["--cache", cache, "tally", "kept/a.txt", "kept/b.txt", "kept/c.txt"], directory)
    os.remove(os.path.join(directory, "kept/a.txt"))
    os.rename(os.path.join(directory, "kept/b.txt"), os.path.join(directory, "kept/moved.txt"))
    with open(os.path.join(directory, "kept/c.txt"), "a", encoding="utf-8") as c:
        c.write(record([1, 2, 3, 1, 8, 0, 1]) + "\n")
    stats = run(["cache", "stats", cache], directory)
    size = os.path.getsize(cache) + (os.path.getsize(cache + "-wal")
                                     if os.path.exists(cache + "-wal") else 0)
    check(stats.returncode == 0 and stats.stdout == f"entries: 4\nbytes: {size}\nfiles no longer "
          f"there: 2\nfiles changed since: 1\n".encode(), f"cache stats: {stats}")
    pruned = run(["cache", "prune", cache], directory)
    check(pruned.returncode == 0 and pruned.stdout == b"dropped: 3\nentries: 1\n",
          f"cache prune: {pruned}")
    stats = run(["cache", "stats"], directory, {"COMPARISON_SUMMARY_CACHE": cache})
    check(stats.stdout.startswith(b"entries: 1\n") and stats.stdout.endswith(
        b"files no longer there: 0\nfiles changed since: 0\n"), f"stats after prune: {stats}")
    for arguments, status, text in (
            (["cache", "stats", "none.db"], 255,
             b"comparison_summary: none.db: cannot use the cache: no cache there\n"),
            (["cache", "stats", "foreign.db"], 255,
             b"comparison_summary: foreign.db: cannot use the cache: not a cache of tallies: "
             b"another program's database (left as it is)\n"),
            (["cache", "prune", "random.db"], 255,
             b"comparison_summary: random.db: cannot use the cache: not a cache of tallies: not "
             b"an SQLite database (left as it is)\n"),
            (["cache", "stats"], 2, None), (["cache", "sweep", cache], 2, None),
            (["cache", "stats", cache, cache], 2, None),
            (["--cache", "", "outcome"], 2, None), (["--cache-rebuild", "outcome"], 2, None)):
        found = run(arguments, directory)
        check(found.returncode == status and (text is None or found.stderr == text)
              and found.stdout == b"", f"{arguments}: {found}")
    check(not os.path.exists(os.path.join(directory, "none.db")), "cache stats made a cache")


def main():
    directory = tempfile.mkdtemp(prefix="cache-")
    try:
        fixtures(directory)
        check_warm_and_cold(directory)
        check_changes(directory)
        check_racy(directory)
        check_concurrent(directory)
        check_unusable(directory)
        check_crafted(directory)
        check_commands(directory)
        check_killed(directory)
    finally:
        shutil.rmtree(directory)
    return checks.report()


if __name__ == "__main__":
    sys.exit(main())
