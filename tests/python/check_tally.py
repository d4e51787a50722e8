#!/usr/bin/python3
"""comparison_summary.Tally against the command: its rankings and outcome tests carry the numbers
of `comparison_summary rank|outcome --format json`, its failures are the command's, to_json() is
the document of `comparison_summary tally`, + merges as `tally --from A --from B`, and it pickles.

usage: check_tally.py COMPARISON_SUMMARY MAKE_COMPARISON_FILE EXAMPLES_DIR
"""
import json
import math
import os
import pathlib
import pickle
import shutil
import subprocess
import sys
import tempfile

import numpy

import checks
import comparison_summary as cs
from checks import check

summary, make_file, examples = sys.argv[1:4]


def command(*arguments, status=0):
    result = subprocess.run([summary, "--quiet", *arguments], capture_output=True)
    check(result.returncode == status,
          f"{arguments}: status {result.returncode}, not {status}: {result.stderr!r}")
    return result


def same_number(ours, theirs):
    """The JSON has null for a NaN or an infinity; everything else must be the same double."""
    if theirs is None:
        return isinstance(ours, float) and not math.isfinite(ours)
    return ours == theirs and type(ours) is type(theirs)


def same_rows(frame, rows, what):
    check(len(frame) == len(rows), f"{what}: {len(frame)} rows, the command {len(rows)}")
    for row, expected in zip(frame.to_dict("records"), rows):
        check(list(row) == list(expected), f"{what}: columns {list(row)}, not {list(expected)}")
        for key, value in expected.items():
            ours = row.get(key)
            ours = ours.item() if hasattr(ours, "item") else ours
            check(same_number(ours, value), f"{what}: {key} {ours!r}, the command {value!r}")


def check_ranking(tally, paths, field, levels):
    levels_arguments = [] if levels is None else ["--levels", str(levels)]
    expected = json.loads(command("--format", "json", "rank", "--field", field,
                                  *levels_arguments, *paths).stdout)
    frame = tally.rank(field, levels)
    what = f"rank {field} {levels}"
    same_rows(frame, expected["levels"], what)
    for key in ("title", "field", "records", "half_width", "delta", "files"):
        check(frame.attrs.get(key) == expected[key] or
              (key == "half_width" and same_number(frame.attrs.get(key), expected[key])),
              f"{what}: attrs {key} {frame.attrs.get(key)!r}, the command {expected[key]!r}")


def check_outcome(tally, path, trials, seed=None):
    generator = [] if seed is None else ["--generator", "mt19937", "--seed", str(seed)]
    expected = json.loads(command("--format", "json", "outcome", "--trials", str(trials),
                                  *generator, path).stdout)["files"][0]
    frame = (tally.outcome(path, trials=trials) if seed is None else
             tally.outcome(path, trials, generator="mt19937", seed=seed))
    what = f"outcome {path} {trials} {seed}"
    same_rows(frame, expected.pop("scales"), what)
    check(list(frame.attrs) == list(expected), f"{what}: attrs {list(frame.attrs)}")
    for key, value in expected.items():
        ours = frame.attrs.get(key)
        check(ours == value or same_number(ours, value),
              f"{what}: attrs {key} {ours!r}, the command {value!r}")


def raises(error_type, run, what):
    try:
        run()
    except error_type as error:
        return error
    except Exception as error:  # noqa: BLE001 - the wrong kind is a failure too
        check(False, f"{what}: {type(error).__name__} {error}, not {error_type.__name__}")
        return None
    check(False, f"{what}: no {error_type.__name__}")
    return None


def check_stop(tally, arguments, what, run):
    """A summary that stops: the command's message on standard error, as a ComparisonFileError."""
    message = command(*arguments, status=255).stderr.decode().strip()
    error = raises(cs.ComparisonFileError, run, what)
    if error is not None:
        check(message == f"comparison_summary: {error}", f"{what}: {error} against {message!r}")


with tempfile.TemporaryDirectory() as folder:
    folder = pathlib.Path(folder)
    family = [str(pathlib.Path(examples) / f"EM{size}" / "my_test_comp_loss.txt")
              for size in (2, 5, 25, 50)]
    generated = folder / "generated.txt"
    subprocess.run([make_file, "--records", "30000", "--seed", "3", "--layout", "exotic",
                    str(generated)], check=True)
    paths = family + [str(generated)]
    tally = cs.tally(paths)
    check(tally.paths == paths and len(tally) == len(paths), f"paths {tally.paths}")
    check(cs.tally(paths, jobs=1) == tally, "one job and many give different tallies")

    for field, levels in [("generation", None), ("balance", None), ("initialisation", None),
                          ("generation", 7), ("param1", "auto"), ("param6", "auto"),
                          ("scale", 33), ("param2", "seen"), ("generation", numpy.int64(7)),
                          ("param6", numpy.uint16(100))]:
        check_ranking(tally, paths, field, levels)
    # numpy's integers, as a count taken from an array is, serve as Python's own.
    for path, trials, seed in [(family[0], 514, None), (str(generated), 514, None),
                               (family[1], 37, None), (family[2], 514, 9),
                               (family[3], numpy.int64(40), numpy.uint32(5))]:
        check_outcome(tally, path, trials, seed)
    check(cs.tally(paths, jobs=numpy.int32(2)) == tally, "jobs from numpy: another tally")

    # The document is the command's, byte for byte; + is `tally --from A --from B`.
    document = command("tally", *paths).stdout.decode()
    check(tally.to_json() == document, "to_json() differs from `comparison_summary tally`")
    first, second = cs.tally(paths[:3]), cs.tally(paths[2:])
    merged = first + second
    check(merged == tally and merged.paths == paths, "a + b is not the tally of the files")
    (folder / "a.json").write_text(first.to_json())
    (folder / "b.json").write_text(second.to_json())
    from_command = command("tally", "--from", str(folder / "a.json"), "--from",
                           str(folder / "b.json")).stdout.decode()
    check(merged.to_json() == from_command, "a + b differs from `tally --from A --from B`")
    check(cs.Tally.from_json(document) == tally, "from_json(to_json()) is not the tally")

    restored = pickle.loads(pickle.dumps(tally))
    check(restored == tally and restored.to_json() == document, "a pickled tally changes")
    unpickled_elsewhere = subprocess.run(
        [sys.executable, "-c", "import pickle, sys; t = pickle.load(sys.stdin.buffer); "
         "print(t.rank('generation').attrs['records'])"],
        input=pickle.dumps(tally), capture_output=True)
    check(unpickled_elsewhere.stdout.decode().strip() == str(tally.rank("generation").attrs["records"]),
          f"unpickled in another process: {unpickled_elsewhere.stdout!r} "
          f"{unpickled_elsewhere.stderr!r}")

    # In the locale of a caller whose decimal point is a comma (locale.setlocale(LC_ALL, "")
    # in Germany, say) the frames are the same: delta came back as 0.0 there.
    comma_locale = checks.comma_locale_environment(folder)
    in_comma_locale = comma_locale and subprocess.run(
        [sys.executable, "-c", "import locale, pickle, sys\n"
         "locale.setlocale(locale.LC_ALL, 'de_DE.UTF-8')\n"
         "assert locale.localeconv()['decimal_point'] == ','\n"
         "t = pickle.load(sys.stdin.buffer)\n"
         "pickle.dump([t.rank('generation'), t.outcome(t.paths[0], 37)], sys.stdout.buffer)"],
        input=pickle.dumps(tally), capture_output=True,
        env=comma_locale)
    if comma_locale and check(in_comma_locale.returncode == 0,
                              f"in the comma's locale: {in_comma_locale.stderr!r}"):
        for frame, expected in zip(pickle.loads(in_comma_locale.stdout),
                                   [tally.rank("generation"), tally.outcome(family[0], 37)]):
            # repr(), so that a seed of NaN (rand's) equals itself
            check(frame.equals(expected) and repr(frame.attrs) == repr(expected.attrs),
                  f"in the comma's locale: delta {frame.attrs.get('delta')!r}, attrs "
                  f"{sorted(frame.attrs)}")

    # Two different tallies of one path do not merge.
    changed = folder / "changed.txt"
    shutil.copyfile(family[0], changed)
    before = cs.tally([changed])
    with open(changed, "a") as file:
        file.write("1 2 3 4 8 6 0 => 1 2 3\n")
    after = cs.tally([changed])
    error = raises(ValueError, lambda: before + after, "merging two tallies of one path")
    check(error is None or str(changed) in str(error), f"the conflict names the path: {error}")
    check(before + before == before, "a tally added to itself changes")
    raises(ValueError, lambda: cs.Tally.from_json("{}"), "a document that is not a tally")

    # A document may hold counts that no reading gives: a summary that would sum them past what
    # 64 bits hold raises the command's message rather than wrap.
    def huge(path, records):
        document = json.loads(cs.tally([family[0]]).to_json())
        file = document["files"][0]
        file["path"], file["records"] = path, records
        for field in file["fields"].values():
            field["values"] = [{"value": 2, "records": records, "good": records // 2,
                                "bad": records // 4, "first_record": 1, "first_line": 1}]
        return cs.Tally.from_json(json.dumps(document))

    alone = huge("alone.txt", 2 ** 62)
    twice = huge("one.txt", 2 ** 55 + 1) + huge("two.txt", 2 ** 55 + 1)
    for run, what in ((lambda: alone.rank("generation"), "rank of 2^62 records"),
                      (lambda: alone.outcome("alone.txt", trials=1), "outcome of 2^62 records"),
                      (lambda: twice.rank("generation"), "rank of twice 2^55 + 1 records")):
        error = raises(cs.ComparisonFileError, run, what)
        check(error is None or str(error).endswith(
            ": more records in the tallies than a run counts (over 72057594037927936 in all)"),
              f"{what}: {error}")

    # Where the command stops, the summary raises its message.
    broken = folder / "broken.txt"
    broken.write_text(pathlib.Path(family[0]).read_text() + "1 2 3 4 8 6 0 => 1 2\n")
    odd_scale = folder / "odd-scale.txt"
    odd_scale.write_text("1 2 3 4 8 6 0 => 1 2 3\n1 2 3 4 3 6 0 => 1 2 3\n")
    stops = cs.tally([family[0], broken, odd_scale])
    check_stop(stops, ["rank", "--field", "generation", family[0], str(broken)],
               "rank of a broken file", lambda: cs.tally([family[0], broken]).rank("generation"))
    check_stop(stops, ["rank", "--field", "generation", str(odd_scale)], "rank of scale 3",
               lambda: cs.tally([odd_scale]).rank("generation"))
    check_stop(stops, ["rank", "--field", "generation", "--levels", "3", family[0]],
               "a level out of range", lambda: cs.tally([family[0]]).rank("generation", 3))
    check_stop(stops, ["outcome", str(broken)], "outcome of a broken file",
               lambda: stops.outcome(str(broken)))
    missing = str(folder / "missing.txt")
    check_stop(stops, ["rank", "--field", "generation", missing], "rank of a missing file",
               lambda: cs.tally(missing).rank("generation"))

    # Arguments that are wrong.
    raises(KeyError, lambda: tally.outcome(str(folder / "not-tallied.txt")), "an unknown path")
    raises(ValueError, lambda: tally.rank("param1"), "param1 without levels")
    raises(ValueError, lambda: tally.rank("nope"), "an unknown field")
    raises(ValueError, lambda: tally.rank("generation", 0), "no levels")
    raises(ValueError, lambda: tally.rank("generation", "7"), "levels as text")
    raises(ValueError, lambda: tally.outcome(family[0], trials=0), "no trials")
    raises(ValueError, lambda: tally.outcome(family[0], seed=3), "a seed for rand()")
    raises(ValueError, lambda: tally.outcome(family[0], generator="lcg"), "an unknown generator")
    raises(ValueError, lambda: cs.tally(paths, jobs=0), "no jobs")
    # A whole number out of an argument's range is a ValueError, as a level count's is, also
    # where it does not fit the C++ type beneath; one that is not a whole number a TypeError.
    for what, run in [
        ("trials=2**31", lambda: tally.outcome(family[0], 2**31)),
        ("trials=True", lambda: tally.outcome(family[0], True)),
        ("seed=-1", lambda: tally.outcome(family[0], generator="mt19937", seed=-1)),
        ("seed=2**32", lambda: tally.outcome(family[0], generator="mt19937", seed=2**32)),
        ("jobs=2**40", lambda: cs.tally(paths, jobs=2**40)),
        ("jobs=-1", lambda: cs.tally(paths, jobs=-1)),
        ("levels=2**64", lambda: tally.rank("generation", 2**64)),
    ]:
        error = raises(ValueError, run, what)
        check(error is None or "expected" in str(error), f"{what}: {error}")
    for what, run in [
        ("trials=2.5", lambda: tally.outcome(family[0], 2.5)),
        ("trials='514'", lambda: tally.outcome(family[0], "514")),
        ("seed=1.0", lambda: tally.outcome(family[0], generator="mt19937", seed=1.0)),
        ("jobs='2'", lambda: cs.tally(paths, jobs="2")),
    ]:
        raises(TypeError, run, what)
    for path in (family[0] + "\0.gz", [family[0], family[1] + "\0"],
                 pathlib.Path(family[0] + "\0")):
        raises(ValueError, lambda: cs.tally(path), f"tally of {path!r}")
    raises(ValueError, lambda: tally.outcome(family[0] + "\0"), "outcome of a path with a NUL")

    # A path that is not UTF-8 in an error's message, as os.fsdecode() gives it.
    odd = os.fsencode(folder) + b"/odd-\xff.txt"
    shutil.copyfile(family[0], odd)
    before = cs.tally(odd)
    with open(odd, "ab") as file:
        file.write(b"1 2 3 4 8 6 0 => 1 2 3\n")
    error = raises(ValueError, lambda: before + cs.tally(odd), "merging two tallies of an odd path")
    check(error is None or os.fsdecode(odd) in str(error),
          f"the conflict names the odd path: {error!r}")
    error = raises(KeyError, lambda: tally.outcome(odd), "outcome of an odd path not tallied")
    check(error is None or os.fsdecode(odd) in error.args[0],
          f"the KeyError names the odd path: {error!r}")
    check("comparison_summary rank" in (cs.Tally.rank.__doc__ or ""), "rank has no docstring")

sys.exit(checks.report())
