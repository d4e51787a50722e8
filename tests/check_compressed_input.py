#!/usr/bin/env python3
"""comparison_summary reads gzip and zstd files as the text they hold: every case gives the bytes
(standard output, standard error, status) that the plain files give, with the compressed files
under the plain files' names; a damaged or truncated stream is a failure that says how far it
got; the fixed programs read such files as the bytes they are. The fixtures are made here, with
Python's gzip and the zstd command.

usage: check_compressed_input.py COMPARISON_SUMMARY MAKE_COMPARISON_FILE OUTCOME_TEST_LOSS
                                 LEVEL_RANK_EM_GENERATION
"""
import gzip
import json
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile

import checks
import program_runner
from checks import check, read, write

summary, make_file, outcome_program, level_program = sys.argv[1:5]
family = ["EM2", "EM5", "EM25", "EM50"]
name = "my_test_comp_loss.txt"


def gzip_members(text, cuts=()):
    """The text as gzip members joined, one for each piece between the cuts."""
    points = [0] + list(cuts) + [len(text)]
    return b"".join(gzip.compress(text[a:b], mtime=0) for a, b in zip(points, points[1:]))


def zstd_frames(text, cuts=()):
    points = [0] + list(cuts) + [len(text)]
    return b"".join(
        subprocess.run(["zstd", "-q", "-c", "-3"], input=text[a:b], capture_output=True,
                       check=True).stdout
        for a, b in zip(points, points[1:]))


def run(cwd, arguments, stdin=None, environment=None):
    """The run's status and output; `stdin` the name of a file below `cwd`, or bytes."""
    if isinstance(stdin, str):
        with open(os.path.join(cwd, stdin), "rb") as source:
            result = program_runner.capture(summary, arguments, cwd, environment, stdin=source)
    else:
        result = program_runner.capture(summary, arguments, cwd, environment, input=stdin)
    return result.returncode, result.stdout, result.stderr


work = tempfile.mkdtemp(prefix="compressed-input-")
try:
    plain_dir = os.path.join(work, "plain")
    texts = {}
    for k, folder in enumerate(family):
        program_runner.make_comparison_file(make_file, plain_dir, f"{folder}/{name}",
                                            3000 + 500 * k, k + 1,
                                            "varied" if k == 1 else "documented")
        texts[f"{folder}/{name}"] = read(os.path.join(plain_dir, folder, name))
    big = texts[f"EM2/{name}"]
    # A record amiss on line 1234, as plain text would hold it.
    lines = big.split(b"\n")
    lines[1233] = lines[1233].replace(b"=>", b"=", 1)
    texts["broken.txt"] = b"\n".join(lines)
    texts["empty.txt"] = b""
    texts[name] = big
    for relative, text in texts.items():
        write(plain_dir, relative, text)

    # Each case: how to compress the files, and the command; its bytes must be the plain files'.
    everything = list(texts)
    rank_family = ["rank", "--field", "generation", "--family", "EM"]
    cases = [
        ("gzip, a family", gzip_members, everything, rank_family, None, {}),
        ("zstd, a family", zstd_frames, everything, rank_family, None, {}),
        ("gzip, JSON", gzip_members, everything, ["--format", "json"] + rank_family, None, {}),
        ("gzip, in several members", lambda t: gzip_members(t, [1, 777, 40000]), everything,
         rank_family, None, {}),
        ("zstd, in several frames", lambda t: zstd_frames(t, [5, 50000]), everything,
         rank_family, None, {}),
        ("gzip, empty and full", gzip_members, ["empty.txt", name],
         ["rank", "--field", "balance", "empty.txt", name], None, {}),
        ("zstd, empty", zstd_frames, ["empty.txt"], ["outcome", "--trials", "20", "empty.txt"],
         None, {}),
        ("gzip, outcome test", gzip_members, [name], ["outcome", "--trials", "50"], None, {}),
        ("gzip, a record amiss on line 1234", gzip_members, ["broken.txt"],
         ["rank", "--field", "generation", "broken.txt"], None, {}),
        ("zstd, a record amiss on line 1234", zstd_frames, ["broken.txt"],
         ["--format", "csv", "rank", "--field", "generation", "broken.txt"], None, {}),
        ("gzip, standard input from a pipe", gzip_members, [],
         ["rank", "--field", "generation", "-"], big, {}),
        ("zstd, standard input from a file", zstd_frames, [name],
         ["rank", "--field", "generation", "-"], name, {}),
        ("plain, standard input from a pipe", None, [], ["rank", "--field", "generation", "-"],
         big, {}),
        ("gzip, --jobs 4 on parts of 4 KiB", gzip_members, everything,
         ["--jobs", "4"] + rank_family, None, {"COMPARISON_SUMMARY_PART_BYTES": "4096"}),
        ("zstd, --jobs 3, outcome test", zstd_frames, [name],
         ["--jobs", "3", "outcome", "--trials", "50", name], None,
         {"COMPARISON_SUMMARY_PART_BYTES": "4096"}),
        ("zstd, compare", zstd_frames, everything,
         ["compare", "--field", "balance", "--a", f"EM2/{name}", "--b", f"EM5/{name}"], None, {}),
    ]
    for index, (what, compress, compressed, arguments, stdin, environment) in enumerate(cases):
        case_dir = os.path.join(work, f"case{index}")
        shutil.copytree(plain_dir, case_dir)
        for relative in compressed:
            write(case_dir, relative, compress(texts[relative]))
        if isinstance(stdin, bytes) and compress is not None:
            stdin_compressed = compress(stdin)
        else:
            stdin_compressed = stdin
        expected = run(plain_dir, arguments, stdin, {})
        got = run(case_dir, arguments, stdin_compressed, environment)
        check(got == expected,
              f"{what}: {arguments}: got status {got[0]} {got[2][-300:]!r} {got[1][-200:]!r}, "
              f"expected {expected[0]} {expected[2][-300:]!r} {expected[1][-200:]!r}")
        if "amiss" in what:
            check(b":1234: expected" in got[2], f"{what}: {got[2]!r}")

    # --family and the page find the compressed file where the plain one is absent, and say its
    # name; where both are there, the plain one is read.
    found_dir = os.path.join(work, "found")
    shutil.copytree(plain_dir, found_dir)
    suffixes = {"EM2": ".gz", "EM5": ".zst", "EM25": ".gz", "EM50": ""}
    for folder, suffix in suffixes.items():
        relative = f"{folder}/{name}"
        if suffix:
            os.remove(os.path.join(found_dir, relative))
            packed = gzip_members if suffix == ".gz" else zstd_frames
            write(found_dir, relative + suffix, packed(texts[relative]))
    write(found_dir, f"EM50/{name}.gz", b"not read: the plain file is there")
    shown = {f"{folder}/{name}": f"{folder}/{name}{suffix}" for folder, suffix in suffixes.items()}

    def named_as_found(data):
        for plain, found in shown.items():
            data = data.replace(plain.encode(), found.encode())
        return data

    for arguments in (rank_family, ["--format", "json"] + rank_family,
                      ["-C", found_dir] + rank_family[:-2] + ["--root", ".", "--family", "EM"]):
        status, out, err = run(found_dir, arguments)
        expected_status, expected_out, expected_err = run(plain_dir, [
            word if word != found_dir else plain_dir for word in arguments])
        expected_out = named_as_found(expected_out)
        expected_err = named_as_found(expected_err)
        check((status, out, err) == (expected_status, expected_out, expected_err),
              f"--family lookup: {arguments}: {status} {err!r} {out[:300]!r}")
    compare_dir = os.path.join(work, "compare")
    os.makedirs(compare_dir)
    shutil.copytree(found_dir, os.path.join(compare_dir, "A"))
    shutil.copytree(plain_dir, os.path.join(compare_dir, "B"))
    status, out, err = run(compare_dir, ["--format", "json", "compare", "--field", "balance",
                                         "--family", "EM", "A", "B"])
    check(status == 0 and f"A/EM2/{name}.gz".encode() in out and f"A/EM5/{name}.zst".encode() in out,
          f"compare --family lookup: {status} {err!r}")
    # tally --family finds them as well, with the same counts; a file named as it is never takes
    # a compressed one's place.
    tallies = []
    for directory in (plain_dir, found_dir):
        status, out, err = run(directory, ["tally", "--family", "EM", "-o", "-"])
        check(status == 0, f"tally --family in {directory}: status {status}: {err!r}")
        tallies.append(json.loads(out)["files"] if status == 0 else [])
    check([f["path"] for f in tallies[1]] == list(shown.values()),
          f"tally --family lookup: {[f['path'] for f in tallies[1]]}")
    check([(f["records"], f["fields"]) for f in tallies[0]] ==
          [(f["records"], f["fields"]) for f in tallies[1]],
          "tally --family of the compressed files counts what the plain files hold")
    status, out, err = run(found_dir, ["tally", f"EM2/{name}", "-o", "-"])
    named = json.loads(out)["files"] if status == 0 else [{}]
    check(b"cannot open" in err and named[0].get("path") == f"EM2/{name}" and
          named[0].get("failure", {}).get("reason", "").startswith("cannot open"),
          f"a named file is read as named: status {status}: {err!r}")
    for directory in (plain_dir, found_dir):
        for extra in ("broken.txt", "empty.txt"):
            if os.path.exists(os.path.join(directory, extra)):
                os.remove(os.path.join(directory, extra))
    os.rename(os.path.join(found_dir, name), os.path.join(found_dir, name + ".gz.tmp"))
    write(found_dir, name + ".gz", gzip_members(big))
    os.remove(os.path.join(found_dir, name + ".gz.tmp"))
    pages = []
    for directory in (plain_dir, found_dir):
        status, out, err = run(directory, ["report", "."],
                               environment={"SOURCE_DATE_EPOCH": "1700000000"})
        check(status == 0, f"report of {directory}: status {status}: {err!r}")
        pages.append(out)
    check(f"{name}.gz".encode() in pages[1] and f"{name}.zst".encode() in pages[1],
          "the page names the compressed files")
    page = pages[1].replace(b".txt.gz", b".txt").replace(b".txt.zst", b".txt")
    check(pages[0] == page.replace(b"Results of found", b"Results of plain"),
          "the page of the compressed files holds the plain files' figures")

    # Damaged and truncated streams: a failure that names the file and how far it got.
    gz = gzip_members(big)
    zs = zstd_frames(big)
    boundary = big.index(b"\n", len(big) // 2) + 1
    damaged = bytearray(gz)
    damaged[2] = 9  # a compression method that is not deflate
    reserved = bytearray(gz)
    reserved[3] |= 0x20  # a header flag that no gzip defines: a field unknown to us may follow
    flipped = bytearray(zs)
    flipped[len(zs) // 2] ^= 0x55
    streams = [
        ("gzip without its trailer", gz[:-8], ": truncated gzip", len(big)),
        ("gzip cut at a record boundary", gzip_members(big[:boundary])[:-8], ": truncated gzip",
         boundary),
        ("gzip cut mid-record", gz[:len(gz) // 2], ": truncated gzip", None),
        ("gzip with a damaged header", bytes(damaged), ": damaged gzip", 0),
        ("gzip with a reserved header flag", bytes(reserved), ": damaged gzip", 0),
        ("gzip, a second member with a reserved header flag", gz + bytes(reserved),
         ": damaged gzip", len(big)),
        ("gzip followed by bytes of no member", gz + b"trailing", ": damaged gzip", len(big)),
        ("gzip, a truncated second member", gz + gzip_members(big)[:100], ": truncated gzip",
         None),
        ("zstd cut at a record boundary", zstd_frames(big[:boundary])[:-3], ": truncated zstd",
         None),
        ("zstd cut mid-record", zs[:len(zs) // 2], ": truncated zstd", None),
        # Text may come out of a damaged stream before the damage is seen.
        ("zstd with a flipped byte", bytes(flipped), ": damaged zstd|:[0-9]+: ", None),
    ]
    pattern = re.compile(rb"comparison_summary: run\.txt: (truncated|damaged) (gzip|zstd) stream "
                         rb"after ([0-9]+) bytes of text: [^\n]+\n")
    stream_dir = os.path.join(work, "streams")
    os.makedirs(stream_dir)
    for what, data, kind, text_bytes in streams:
        write(stream_dir, "run.txt", data)
        for arguments, stdin in ((["rank", "--field", "generation", "run.txt"], None),
                                 (["rank", "--field", "generation", "-"], data)):
            status, out, err = run(stream_dir, arguments, stdin)
            if stdin is not None:
                err = err.replace(b": -: ", b": run.txt: ")
            check(status == 255 and out.endswith(b"Problem: stopping\n"),
                  f"{what}: {arguments}: status {status}, {out[-100:]!r}")
            match = pattern.fullmatch(err)
            check(re.match(rb"comparison_summary: run\.txt(" + kind.encode() + rb")", err)
                  is not None, f"{what}: {arguments}: {err!r}")
            if text_bytes is not None:
                check(match is not None and int(match.group(3)) == text_bytes,
                      f"{what}: expected {text_bytes} bytes of text: {err!r}")
            elif match is not None:
                check(int(match.group(3)) <= 2 * len(big), f"{what}: {err!r}")

    # A stream on a pipe that its writer keeps open: once the reader has its answer (here a
    # record amiss on line 2), the run ends; it does not wait for the writer to close the pipe.
    # The text is longer than the reader's buffer, which it fills before it looks at the records.
    amiss = b"\n".join([lines[0], lines[1].replace(b"=>", b"=", 1)] + lines[2:] * 6)
    for what, packed in (("gzip", gzip_members(amiss)), ("zstd", zstd_frames(amiss))):
        reading, writing = os.pipe()
        process = subprocess.Popen(program_runner.command_line(
            summary, ["--jobs", "1", "rank", "--field", "generation", "-"]), stdin=reading,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        os.close(reading)
        os.write(writing, packed)
        try:
            out, err = process.communicate(timeout=30)
            check(process.returncode == 255 and err.startswith(b"comparison_summary: -:2: "),
                  f"{what} on an open pipe: {process.returncode} {err!r}")
        except subprocess.TimeoutExpired:
            check(False, f"{what} on an open pipe: still waiting for the pipe's end")
            os.close(writing)
            writing = None
            process.communicate()
        if writing is not None:
            os.close(writing)

    # Where the process may start no thread (each would take a stack beyond what is left), the
    # decoding goes on in the reading thread: the same report and the same failures, of a file
    # and of a pipe, never an abort. Checked only where the limit does keep a thread from starting.
    hard_stack = resource.getrlimit(resource.RLIMIT_STACK)[1]
    huge = 1 << 40 if hard_stack == resource.RLIM_INFINITY else min(1 << 40, hard_stack)

    def huge_stack():
        resource.setrlimit(resource.RLIMIT_STACK, (huge, hard_stack))

    thread_probe = subprocess.run(
        [sys.executable, "-c", "import threading; threading.Thread(target=int).start()"],
        preexec_fn=huge_stack, capture_output=True)
    if thread_probe.returncode != 0:
        for what, data in (("gzip", gz), ("zstd", zs), ("gzip cut mid-record", gz[:len(gz) // 2]),
                           ("zstd with a flipped byte", bytes(flipped))):
            write(stream_dir, "run.txt", data)
            for source, stdin in (("run.txt", None), ("-", data)):
                arguments = ["--jobs", "1", "rank", "--field", "generation", source]
                found = [program_runner.run(summary, arguments, cwd=stream_dir, input=stdin,
                                            capture_output=True, preexec_fn=limit)
                         for limit in (None, huge_stack)]
                check([(r.returncode, r.stdout, r.stderr) for r in found] ==
                      [(found[0].returncode, found[0].stdout, found[0].stderr)] * 2,
                      f"no thread for the decoding of {what} from {source}: "
                      f"{found[1].returncode} {found[1].stderr[-300:]!r}")

    # The fixed programs read the bytes as they are: a compressed file is a record amiss on its
    # first line, and a compressed file beside a missing plain one is not looked for.
    fixed_dir = os.path.join(work, "fixed")
    write(fixed_dir, name, gz)
    result = program_runner.run(outcome_program, [], cwd=fixed_dir, capture_output=True)
    check(result.returncode == 255 and
          result.stdout == f"Opening file:{name}\nPlease wait...\nProblem: stopping\n".encode() and
          result.stderr.startswith(
              f"outcome_test_loss: {name}:1: expected an integer for param1, found".encode()),
          f"outcome_test_loss on gzip: {result.returncode} {result.stdout!r} {result.stderr!r}")
    for folder in family:
        write(fixed_dir, f"{folder}/{name}.gz", gzip_members(texts[f"{folder}/{name}"]))
    result = program_runner.run(level_program, [], cwd=fixed_dir, capture_output=True)
    check(result.returncode == 255 and result.stderr ==
          f"level_rank_em_generation: EM2/{name}: cannot open: No such file or directory\n"
          .encode(), f"level_rank_em_generation beside .gz: {result.returncode} {result.stderr!r}")
finally:
    shutil.rmtree(work)

sys.exit(checks.report())
