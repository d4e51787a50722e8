#!/usr/bin/python3
"""`pip install --no-index --no-build-isolation .` of a copy of the sources installs the package
into a fresh virtual environment made by `/usr/bin/python3 -m venv --system-site-packages`; there
it imports, reads a file, and shows its documentation and type hints.

usage: check_pip_install.py SOURCE_DIR
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

import checks
from checks import check

source = pathlib.Path(sys.argv[1])

with tempfile.TemporaryDirectory() as folder:
    folder = pathlib.Path(folder)
    # A copy, so that the build leaves nothing in the sources, as from a fresh clone.
    copy = folder / "source"
    shutil.copytree(source, copy, ignore=shutil.ignore_patterns(
        ".git", "build", "bench-data", "install", "__pycache__", "*.egg-info"))
    environment = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    environment.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", "6")
    venv = folder / "venv"
    subprocess.run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", str(venv)],
                   check=True, env=environment)
    install = subprocess.run([str(venv / "bin" / "pip"), "install", "--no-index",
                              "--no-build-isolation", str(copy)], env=environment, cwd=folder,
                             capture_output=True, text=True)
    check(install.returncode == 0, f"pip install: status {install.returncode}:\n"
                                   f"{install.stdout[-3000:]}\n{install.stderr[-3000:]}")
    example = source / "examples" / "my_test_comp_loss.txt"
    script = f"""
import pathlib, sys, pydoc
import comparison_summary as cs
package = pathlib.Path(cs.__file__).parent
print(package.resolve().is_relative_to(pathlib.Path(sys.prefix).resolve()))
print(sorted(p.name for p in package.iterdir() if not p.name.startswith("__pycache__")))
records = cs.read_records({str(example)!r})
print(len(records["scale"]), records["firstLoss"].dtype)
print(cs.tally([{str(example)!r}]).outcome({str(example)!r}).attrs["records"])
print("bit for bit" in pydoc.render_doc(cs.read_records))
"""
    run = subprocess.run([str(venv / "bin" / "python"), "-c", script], env=environment,
                         cwd=folder, capture_output=True, text=True)
    check(run.returncode == 0, f"import: status {run.returncode}: {run.stderr[-3000:]}")
    lines = run.stdout.splitlines()
    if len(lines) == 5:
        check(lines[0] == "True", "the package is not in the virtual environment")
        check("__init__.pyi" in lines[1] and "py.typed" in lines[1] and "__init__.py" in lines[1]
              and any(name.startswith("_native.") for name in lines[1].split("'")),
              f"the package holds {lines[1]}")
        check(lines[2] == "400 float32", f"read_records in the environment: {lines[2]}")
        check(lines[3] == "400", f"a tally in the environment: {lines[3]}")
        check(lines[4] == "True", "help() does not show read_records' documentation")
    else:
        check(False, f"the script printed {run.stdout!r}")
    check(not list(source.glob("python/*.egg-info")), "the build wrote into the sources")

sys.exit(checks.report())
