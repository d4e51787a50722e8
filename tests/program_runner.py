"""How the test scripts start the programs the build made.

The programs are built for the build's target. On another processor they run under the emulator
that the build names in the environment as PROGRAM_EMULATOR (empty or unset for a native build);
Python and the other tools the scripts use are the host's and are started as they are.
"""

import os
import shlex
import subprocess

EMULATOR = shlex.split(os.environ.get("PROGRAM_EMULATOR", ""))


def command_line(program, arguments=()):
    """The words that start `program` with `arguments`: text or bytes (a path that is not valid
    UTF-8, say), never both in one command."""
    words = EMULATOR + [program] + list(arguments)
    if any(isinstance(word, bytes) for word in words):
        return [os.fsencode(word) for word in words]
    return words


def run(program, arguments=(), **options):
    """subprocess.run of a built program; `options` are subprocess.run's."""
    return subprocess.run(command_line(program, arguments), **options)


def environment(extra=None, unset=()):
    """This process's environment without the variables named in `unset`, with those of `extra`
    added."""
    env = {name: value for name, value in os.environ.items() if name not in unset}
    env.update(extra or {})
    return env


def capture(program, arguments=(), cwd=None, extra=None, unset=(), **options):
    """run() with both output streams captured, in environment(extra, unset)."""
    return run(program, arguments, cwd=cwd, capture_output=True, env=environment(extra, unset),
               **options)


def make_comparison_file(make_file, directory, path, records, seed, layout=None, mtime=None):
    """make_comparison_file's `records` records of `seed`, in `layout` where it is given, at
    `path` below `directory`, the folders on the way made; `mtime`, where given, is the file's
    modification time."""
    full = os.path.join(directory, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    arguments = ["--records", str(records), "--seed", str(seed)]
    arguments += ["--layout", layout] if layout else []
    run(make_file, arguments + [path], cwd=directory, check=True)
    if mtime is not None:
        os.utime(full, (mtime, mtime))


FAMILY_RUNS = ("2", "5", "25", "50")


def make_family(make_file, directory, name, records, seed, layout=None, more_records=0,
                mtime=None):
    """The four runs of the family `name` below `directory`, NAME2 to NAME50, each folder with its
    my_test_comp_loss.txt: the k-th (from 0) of seed + k, with records + k * more_records
    records."""
    for k, size in enumerate(FAMILY_RUNS):
        make_comparison_file(make_file, directory, f"{name}{size}/my_test_comp_loss.txt",
                             records + k * more_records, seed + k, layout, mtime)
