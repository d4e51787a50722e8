#!/usr/bin/python3
"""comparison_summary.read_records() and iter_records() hold, bit for bit, the values that fscanf
reads with the record format (scan_bits prints them), on tricky spellings and on generated files
of every layout; read in parts they are the same; chunks put together are the whole; a failure is
a ComparisonFileError with the path, line and words of the command's message.

usage: check_records.py SCAN_BITS MAKE_COMPARISON_FILE COMPARISON_SUMMARY
"""
import gzip
import os
import pathlib
import pickle
import signal
import subprocess
import sys
import tempfile
import threading
import time

import numpy

import checks
import comparison_summary as cs
from checks import check

scan_bits, make_file, summary = sys.argv[1:4]
# Python leaves SIGINT ignored where it started so, as a shell's background job does.
signal.signal(signal.SIGINT, signal.default_int_handler)
FIELDS = ["param1", "param2", "generation", "balance", "scale", "param6", "initialisation",
          "firstLoss", "secondLoss", "thirdValue"]


# Records that the scan takes in more than one way, written as an experiment would not.
TRICKY = [
    "1\t 2\t 3\t 4\t 8\t 6\t 0\t =>\t  0.5  0.25\t 1\n",  # the layout of the format
    "+01 -0 007 2147483647 -2147483648 0 1=>1e3 -1E-3 .5\n",  # signs, zeros, the int32 ends
    "1 2 3 4 2 6 0 => 0x1.8p1 -0X.Cp-2 0x10\n",  # hexadecimal reals
    "1 2 3 4 2 6 0 => inf -INFINITY nan\n",  # infinities and a NaN
    "1 2 3 4 2 6 0 => NAN -nan InFiNiTy\n",
    "1 2 3 4 2 6 0 => 1.00000001 0.99999999 3.4028235e38\n",  # rounding to single precision
    "1 2 3 4 2 6 0 => 1e-45 1.4e-45 7e-46\n",  # the smallest subnormals, and what rounds to them
    "1 2 3 4 2 6 0 => 0x1.8p-140 -0x.Cp-130 +1.5\n",  # hexadecimal subnormals, a "+"
    "1 2 3 4 2 6 0 => 3.40282356779733661637539395458142568448e38 -0.0 0e99999\n",
    "1 2 3 4 2 6 0 => 16777217 33554431.5 0.1000000000000000055511151231257827\n",
    "1\r\n2 3\r\n4 2 6 0\r\n=>\r\n1 2 3\r\n",  # a record across lines, carriage returns
    "1 2 3 4 2 6 0=>1 2 3 5 6 7 8 16 0 1=>4 5 6\n",  # two records on one line, no space at =>
    "\n\n \t\v\f 1 2 3 4 32 6 1 =>1.5 1.5 1.5",  # white space of every kind, no final line feed
]


def bits_of_fscanf(path):
    """The values fscanf reads, as unsigned 32-bit words, a row a record; and its last result."""
    out = subprocess.run([scan_bits, str(path)], check=True, capture_output=True, text=True).stdout
    lines = out.splitlines()
    rows = [[int(word, 16) for word in line.split()] for line in lines[:-1]]
    return numpy.array(rows, dtype=numpy.uint32).reshape(-1, 10), lines[-1]


def bits_of(arrays):
    return numpy.stack([arrays[name].view(numpy.uint32) for name in FIELDS], axis=1)


def same_arrays(a, b):
    return list(a) == list(b) and all(
        a[k].dtype == b[k].dtype and numpy.array_equal(a[k].view(numpy.uint32),
                                                       b[k].view(numpy.uint32)) for k in a)


def check_against_fscanf(path, what):
    truth, end = bits_of_fscanf(path)
    check(end == "end -1", f"{what}: fscanf did not read to the end: {end}")
    for jobs in (1, 4):
        arrays = cs.read_records(path, jobs=jobs)
        check(list(arrays) == FIELDS, f"{what}: keys {list(arrays)}")
        check(all(arrays[k].dtype == (numpy.int32 if i < 7 else numpy.float32)
                  for i, k in enumerate(FIELDS)), f"{what}: dtypes")
        got = bits_of(arrays)
        check(got.shape == truth.shape, f"{what}, jobs {jobs}: {got.shape} records, fscanf "
                                         f"{truth.shape}")
        if got.shape == truth.shape:
            bad = numpy.argwhere(got != truth)
            check(len(bad) == 0, f"{what}, jobs {jobs}: {len(bad)} values differ from fscanf's, "
                                 f"first at record {bad[:1].tolist()}")
    return truth


def check_chunks(path, whole, what):
    for chunk in (1, 7, 1000, len(whole["scale"]), len(whole["scale"]) + 1):
        chunks = list(cs.iter_records(path, chunk_records=chunk))
        lengths = [len(c["scale"]) for c in chunks]
        check(all(n == chunk for n in lengths[:-1]) and (not lengths or 0 < lengths[-1] <= chunk),
              f"{what}: chunks of {chunk}: lengths {lengths[:5]}...")
        joined = {k: numpy.concatenate([c[k] for c in chunks]) for k in FIELDS}
        check(same_arrays(joined, whole), f"{what}: chunks of {chunk} differ from the whole")


def command_message(path):
    """What comparison_summary says of the file, failing: its one line on standard error."""
    result = subprocess.run([summary, "--quiet", "tally", str(path)], capture_output=True)
    return result.stderr.decode("utf-8", errors="surrogateescape").strip()


message_of = command_message


def check_failure(path, what, expected_line):
    message = command_message(path)
    for jobs in (1, 4):
        try:
            cs.read_records(path, jobs=jobs)
            check(False, f"{what}: read without an error")
        except cs.ComparisonFileError as error:
            check(isinstance(error, Exception), f"{what}: not an Exception")
            check(error.path == str(path), f"{what}: path {error.path!r}")
            check(error.line == expected_line, f"{what}, jobs {jobs}: line {error.line}, "
                                               f"expected {expected_line}")
            check(message == f"comparison_summary: {error}",
                  f"{what}, jobs {jobs}: {str(error)!r} against the command's {message!r}")
            check(str(error).endswith(": " + error.what), f"{what}: what {error.what!r}")
            # As a Dask worker hands it back: pickled, with its attributes.
            copy = pickle.loads(pickle.dumps(error))
            check(type(copy) is cs.ComparisonFileError and str(copy) == str(error) and
                  (copy.path, copy.line, copy.what) == (error.path, error.line, error.what),
                  f"{what}: the error pickles as {copy!r}")
    # iter_records: the chunks before the failure come whole, the one that holds it raises.
    records = 0
    try:
        for chunk in cs.iter_records(path, fields=["scale"], chunk_records=2):
            check(len(chunk["scale"]) == 2, f"{what}: a short chunk before the failure")
            records += 2
        check(False, f"{what}: iterated without an error")
    except cs.ComparisonFileError as error:
        check(message == f"comparison_summary: {error}", f"{what}: iterated, {error}")


def check_interrupt(folder, read, what):
    """Ctrl-C stops a reading that goes on: its input, a pipe, is written for ten seconds and
    more, and SIGINT comes once the reading has begun. KeyboardInterrupt must come while the
    writer still writes, not once it is done."""
    fifo = folder / "interrupted.fifo"
    os.mkfifo(fifo)
    record = b"1 2 3 4 8 6 0 => 1 2 3\n" * 2000
    state = {"began": threading.Event(), "stop": threading.Event(), "done": False}

    def write():
        try:
            with open(fifo, "wb") as pipe:
                for _ in range(10000):
                    if state["stop"].is_set():
                        break
                    pipe.write(record)
                    pipe.flush()
                    state["began"].set()
                    time.sleep(0.001)
                else:
                    state["done"] = True
        except BrokenPipeError:
            pass

    def interrupt():
        state["began"].wait()
        time.sleep(0.2)
        os.kill(os.getpid(), signal.SIGINT)

    writer = threading.Thread(target=write)
    writer.start()
    threading.Thread(target=interrupt, daemon=True).start()
    try:
        read(fifo)
        check(False, f"{what}: read to the end without a KeyboardInterrupt")
    except KeyboardInterrupt:
        check(not state["done"], f"{what}: KeyboardInterrupt only once the input had ended")
    state["stop"].set()
    writer.join()
    fifo.unlink()


with tempfile.TemporaryDirectory() as folder:
    folder = pathlib.Path(folder)
    # Small parts, so that the generated files are read in many.
    os.environ["COMPARISON_SUMMARY_PART_BYTES"] = "4096"

    for i, text in enumerate(TRICKY):
        path = folder / f"tricky-{i}.txt"
        path.write_bytes(text.encode())
        check_against_fscanf(path, f"tricky spelling {text!r}")
    tricky = folder / "tricky.txt"
    tricky.write_bytes("".join(t if t.endswith("\n") else t + "\n" for t in TRICKY).encode())
    truth = check_against_fscanf(tricky, "the tricky spellings together")
    check_chunks(tricky, cs.read_records(tricky), "the tricky spellings")

    # The same values in the locale of a caller whose decimal point is a comma: the C library's
    # conversions, where the reader hands a text to them, read "0x1.8p-140" as 1 there.
    comma_locale = checks.comma_locale_environment(folder)
    if comma_locale:
        in_comma_locale = subprocess.run(
            [sys.executable, "-c", "import locale, pickle, sys\n"
             "import comparison_summary as cs\n"
             "locale.setlocale(locale.LC_ALL, 'de_DE.UTF-8')\n"
             "assert locale.localeconv()['decimal_point'] == ','\n"
             "pickle.dump(cs.read_records(sys.argv[1]), sys.stdout.buffer)", str(tricky)],
            capture_output=True, env=comma_locale)
        if check(in_comma_locale.returncode == 0,
                 f"in the comma's locale: {in_comma_locale.stderr!r}"):
            got = bits_of(pickle.loads(in_comma_locale.stdout))
            check(numpy.array_equal(got, truth),
                  f"in the comma's locale, values differ from fscanf's at "
                  f"{numpy.argwhere(got != truth)[:3].tolist()}")

    for layout in ("documented", "varied", "exotic"):
        path = folder / f"{layout}.txt"
        subprocess.run([make_file, "--records", "20000", "--seed", "5", "--layout", layout,
                        str(path)], check=True)
        check_against_fscanf(path, f"the {layout} layout")
        whole = cs.read_records(path)
        check_chunks(path, whole, f"the {layout} layout")
        # Fewer fields: the same values, in the order asked.
        asked = ["secondLoss", "scale", "param1"]
        some = cs.read_records(path, fields=asked)
        check(list(some) == asked and same_arrays(some, {k: whole[k] for k in asked}),
              f"the {layout} layout: the fields {asked}")
        check(same_arrays(cs.read_records(os.fsencode(path), fields=("scale",)),
                          {"scale": whole["scale"]}), "a path as bytes")

    # Compressed files read as the text they hold, as the command and tally() read them, their
    # failures in the command's words.
    plain = folder / "varied.txt"
    for tool, suffix in (("gzip", ".gz"), ("zstd", ".zst")):
        packed = folder / ("varied.txt" + suffix)
        subprocess.run([tool, "-q", "-k", "-f", str(plain)], check=True)
        check(same_arrays(cs.read_records(packed), cs.read_records(plain)),
              f"{packed.name}: other records than the plain file's")
        chunks = list(cs.iter_records(packed, chunk_records=7000))
        check([len(c["scale"]) for c in chunks] == [7000, 7000, 6000],
              f"{packed.name}: chunks of {[len(c['scale']) for c in chunks]}")
        cut = folder / ("cut.txt" + suffix)
        cut.write_bytes(packed.read_bytes()[:3000])
        check_failure(cut, f"a cut {tool} stream", 0)
    empty = folder / "empty.txt"
    empty.write_bytes(b" \n\t\n")
    arrays = cs.read_records(empty)
    check(list(arrays) == FIELDS and all(len(a) == 0 for a in arrays.values()),
          "a file of white space: ten empty arrays")
    check(list(cs.iter_records(empty)) == [], "a file of white space yields no chunk")

    # Failures: the command's message, its line, in order and in parts.
    good = "1 2 3 4 8 6 0 => 1 2 3\n"
    cases = [
        ("a broken token", good * 3 + "1 2 3 4 8 6 0 = > 1 2 3\n" + good, 4),
        ("a record cut off", good * 2 + "1 2 3 4 8 6 0 => 1 2\n", 3),
        ("a header", "param1 param2\n" + good, 1),
        ("an integer out of range", good * 5 + "1 2 3 4 8 6 2147483648 => 1 2 3\n", 6),
        ("text after the last record", good * 2000 + "# the end\n", 2001),
    ]
    for what, text, line in cases:
        path = folder / (what.replace(" ", "-") + ".txt")
        path.write_bytes(text.encode())
        check_failure(path, what, line)
    missing = folder / "missing.txt"
    check_failure(missing, "a missing file", 0)
    try:
        cs.read_records(folder)
        check(False, "a folder read without an error")
    except cs.ComparisonFileError as error:
        check(error.path == str(folder) and message_of(folder) == f"comparison_summary: {error}",
              f"a folder: {error}")

    # Arguments that are wrong.
    for arguments, error in [
        (dict(fields=["scale", "nope"]), ValueError),
        (dict(fields=["scale", "scale"]), ValueError),
        (dict(fields=[]), ValueError),
        (dict(fields="scale"), TypeError),
        (dict(fields=["scale", 4]), TypeError),
        (dict(fields=[b"scale"]), TypeError),
        (dict(jobs=0), ValueError),
        (dict(jobs=2**40), ValueError),
        (dict(jobs=1.0), TypeError),
    ]:
        try:
            cs.read_records(tricky, **arguments)
            check(False, f"{arguments}: no {error.__name__}")
        except error:
            pass
    # A path with a NUL byte names no file: open() would stop at the NUL and read another one.
    for path in (str(tricky) + "\0.gz", os.fsencode(tricky) + b"\0.gz"):
        for read in (cs.read_records, cs.iter_records):
            try:
                read(path)
                check(False, f"{read.__name__}({path!r}): no ValueError")
            except ValueError as error:
                check("null" in str(error), f"{read.__name__}({path!r}): {error}")
    for chunk_records in (0, 2**64):
        try:
            cs.iter_records(tricky, chunk_records=chunk_records)
            check(False, f"chunk_records={chunk_records}: no ValueError")
        except ValueError:
            pass
    # A part size that is no whole number is refused, as the command refuses it, not put aside.
    for value in ("abc", "0", "4k"):
        os.environ["COMPARISON_SUMMARY_PART_BYTES"] = value
        for read in (lambda: cs.read_records(tricky), lambda: cs.tally([tricky])):
            try:
                read()
                check(False, f"COMPARISON_SUMMARY_PART_BYTES={value}: no ValueError")
            except ValueError as error:
                check("COMPARISON_SUMMARY_PART_BYTES" in str(error), f"{value}: {error}")
    os.environ["COMPARISON_SUMMARY_PART_BYTES"] = "4096"
    # One iterator drained by four threads at once: each chunk is whole, and together they are
    # the file's records, each once.
    shared = folder / "shared.txt"
    subprocess.run([make_file, "--records", "300000", "--seed", "6", str(shared)], check=True)
    whole = cs.read_records(shared, fields=["param1", "firstLoss"])
    for _ in range(5):
        chunks = []
        iterator = cs.iter_records(shared, fields=["param1", "firstLoss"], chunk_records=20000)
        threads = [threading.Thread(target=lambda: chunks.extend(iterator)) for _ in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        sizes = sorted(len(c["param1"]) for c in chunks)
        check(sizes == [20000] * 15, f"four threads on one iterator: chunks of {sizes[:4]}...")
        for name in ("param1", "firstLoss"):
            joined = numpy.concatenate([c[name] for c in chunks] or [whole[name][:0]])
            check(numpy.array_equal(numpy.sort(joined), numpy.sort(whole[name])),
                  f"four threads on one iterator: other {name} values than the file's")

    # Ctrl-C during a long reading, of the whole file or of a chunk.
    check_interrupt(folder, lambda path: cs.read_records(path, jobs=1), "read_records")
    check_interrupt(folder, lambda path: cs.read_records(path, fields=["scale"]),
                    "read_records of one field")
    check_interrupt(folder, lambda path: list(cs.iter_records(path, chunk_records=10**9)),
                    "iter_records")
    # And of a file read in parts: the parts in reading stop and close, wherever SIGINT comes.
    parted = folder / "parted.txt"
    subprocess.run([make_file, "--records", "1000000", "--seed", "8", str(parted)], check=True)
    for delay in (0.0, 0.01, 0.03, 0.1):
        timer = threading.Timer(delay, os.kill, (os.getpid(), signal.SIGINT))
        try:
            timer.start()
            cs.read_records(parted, jobs=4)
            time.sleep(1)  # where the reading was quicker, the interrupt comes here
            check(False, f"SIGINT after {delay} s: no KeyboardInterrupt")
        except KeyboardInterrupt:
            pass
        timer.join()
    # A chunk of a regular file, here a compressed one, that Ctrl-C cut short is completed by
    # the next call: the chunks then hold the file's records, each once.
    # Four gzip members of the file, for a reading long enough to be cut short.
    packed_parted = folder / "parted.txt.gz"
    packed_parted.write_bytes(gzip.compress(parted.read_bytes(), compresslevel=1) * 4)
    whole = {name: numpy.tile(values, 4)
             for name, values in cs.read_records(parted, fields=["scale", "firstLoss"]).items()}
    interrupted = 0
    for delay in (0.0, 0.01, 0.03, 0.1, 0.2):
        chunks = cs.iter_records(packed_parted, fields=["scale", "firstLoss"],
                                 chunk_records=10**9)
        timer = threading.Timer(delay, os.kill, (os.getpid(), signal.SIGINT))
        read = []
        try:
            timer.start()
            read.append(next(chunks))
            time.sleep(1)
        except KeyboardInterrupt:
            interrupted += not read
        timer.join()
        read.extend(chunks)
        joined = {name: numpy.concatenate([c[name] for c in read]) for name in whole}
        check(same_arrays(joined, whole), f"SIGINT after {delay} s in a chunk: other records")
    check(interrupted > 0, "no chunk was interrupted")
    print(f"{interrupted} of 5 chunks interrupted, each completed by the next call")
    check(issubclass(cs.ComparisonFileError, Exception), "ComparisonFileError is an Exception")
    check("fscanf" in (cs.read_records.__doc__ or ""), "read_records has no docstring")

    # A value of COMPARISON_READER_ISA that cannot be used is an ImportError in the caller's
    # interpreter, which goes on; one that can reads the same values.
    for value, expected in (("avx512", "COMPARISON_READER_ISA=avx512: unknown value; this program "
                                       "takes "),
                            ("plain", "read the same")):
        imported = subprocess.run(
            [sys.executable, "-c", "import pickle, sys\n"
             "try:\n"
             "    import comparison_summary as cs\n"
             "except ImportError as error:\n"
             "    print(error)\n"
             "else:\n"
             "    truth = pickle.load(sys.stdin.buffer)\n"
             "    arrays = cs.read_records(sys.argv[1])\n"
             "    print('read the same' if all((arrays[k].view('u4') == truth[k].view('u4')).all()\n"
             "                                 for k in truth) else 'read others')", str(tricky)],
            input=pickle.dumps(cs.read_records(tricky)), capture_output=True,
            env=dict(os.environ, COMPARISON_READER_ISA=value))
        check(imported.returncode == 0 and imported.stdout.decode().startswith(expected),
              f"COMPARISON_READER_ISA={value}: status {imported.returncode}, "
              f"{imported.stdout!r} {imported.stderr!r}")

sys.exit(checks.report())
