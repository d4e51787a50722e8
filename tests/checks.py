"""What the test scripts share besides starting the programs: their checks, gathered and reported
at the end; runs compared with each other; the files they write, change and read."""
import json
import os
import re
import shutil
import subprocess

from program_runner import FAMILY_RUNS

failures = []


def check(condition, what):
    """Notes the failure `what` where `condition` does not hold; returns the condition."""
    if not condition:
        failures.append(what)
    return condition


def report(passed=None):
    """Prints the failures, then their count (or `passed`, where nothing failed and it is
    given); returns the script's exit status."""
    for failure in failures:
        print("FAIL:", failure)
    print(passed if passed and not failures else f"{len(failures)} failures")
    return 1 if failures else 0


def every_round():
    """Whether the tests run every round of their long loops: not where TEST_ROUND_DIVISOR is
    above 1, as under an emulator, which runs fewer rounds of each kind of case."""
    return int(os.environ.get("TEST_ROUND_DIVISOR", "1")) <= 1


def comma_locale_environment(folder):
    """The environment of a process that can set the locale de_DE.UTF-8, whose decimal point is
    a comma, made in `folder` from Debian's locales sources; None (and a failure noted) where it
    cannot be made."""
    locales = os.path.join(folder, "locales")
    os.makedirs(locales, exist_ok=True)
    made = subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8",
                           os.path.join(locales, "de_DE.UTF-8")], capture_output=True)
    if not check(made.returncode in (0, 1) and os.path.exists(os.path.join(locales, "de_DE.UTF-8")),
                 f"no locale de_DE.UTF-8 made (Debian's locales holds its source): {made.stderr!r}"):
        return None
    return dict(os.environ, LOCPATH=locales, LC_ALL="C")


def without_run_time(page):
    """A results folder's page but for the time the run took, which differs from run to run."""
    return re.sub(rb"; the run took [^<]* s\.</p>", b"", page)


def same_run(expected, found, what, pages=False):
    """The two runs print the same on both streams and end with the same status; with `pages`,
    but for the run time on pages printed to standard output."""
    expected_out, found_out = expected.stdout, found.stdout
    if pages:
        expected_out, found_out = without_run_time(expected_out), without_run_time(found_out)
    check(expected_out == found_out,
          f"{what}: standard output differs:\n{expected.stdout[:600]!r}\n{found.stdout[:600]!r}")
    check(expected.stderr == found.stderr,
          f"{what}: standard error differs:\n{expected.stderr!r}\n{found.stderr!r}")
    check(expected.returncode == found.returncode,
          f"{what}: status {expected.returncode}, then {found.returncode}")


def record(values, losses=(2.0, 1.0, 3.0)):
    """A record of the seven integers `values` and the three reals `losses`, single spaces."""
    return " ".join(str(v) for v in values) + " => " + " ".join(str(x) for x in losses)


def write(directory, path, data, mtime=None):
    """Writes `data` (text, as UTF-8, or bytes) to `path` below `directory`, the folders on the way
    made; `mtime`, where given, is the file's modification time."""
    full = os.path.join(directory, path)
    os.makedirs(os.path.dirname(full) or ".", exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(full, "wb") as out:
        out.write(data)
    if mtime is not None:
        os.utime(full, (mtime, mtime))


def read(path):
    with open(path, "rb") as file:
        return file.read()


def family_files(directory, name):
    """The paths of the four files of the family `name` below `directory`."""
    return [os.path.join(directory, name + size, "my_test_comp_loss.txt") for size in FAMILY_RUNS]


def copy_family(source, name, destination):
    """Copies the four runs of the family `name`, NAME2 to NAME50, from `source` to
    `destination`."""
    for size in FAMILY_RUNS:
        shutil.copytree(os.path.join(source, name + size), os.path.join(destination, name + size))


def change_word(path, line, index, value):
    """Sets the word `index` (from 0) of the line `line` (from 1) of the file at `path` to
    `value`; the words of that line end up parted by single spaces."""
    with open(path) as f:
        lines = f.read().split("\n")
    words = lines[line - 1].split()
    words[index] = value
    lines[line - 1] = " ".join(words)
    with open(path, "w") as f:
        f.write("\n".join(lines))


def schema_validator(schema_path):
    """A validator of documents against the JSON Schema at `schema_path`."""
    import jsonschema  # only the scripts that check documents need it
    with open(schema_path, encoding="utf-8") as schema_file:
        return jsonschema.Draft202012Validator(json.load(schema_file))


def check_valid(validator, document, what):
    errors = [error.message for error in validator.iter_errors(document)]
    check(not errors, f"{what} is not valid against the schema: {errors[:3]}")
