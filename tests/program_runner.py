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
