#!/usr/bin/python3
"""examples/dask_tally.py, on a LocalCluster of four worker processes on the loopback, prints the
ranking of `comparison_summary rank` over the same files, every digit; its cluster listens on
127.0.0.1 only, and is gone when it ends.

usage: check_dask_example.py DASK_TALLY_PY COMPARISON_SUMMARY EXAMPLES_DIR
"""
import json
import os
import pathlib
import re
import subprocess
import sys
import time

import pandas

import checks
from checks import check

example, summary, examples = sys.argv[1:4]


# Users start it by its path, as the example's documentation shows; here it runs on the
# interpreter the module was built for, which its #! line need not name.
check(os.access(example, os.X_OK), f"{example} is not executable")

paths = sorted(str(path) for path in pathlib.Path(examples).rglob("*.txt"))
for field, levels in [("generation", []), ("param1", ["--levels", "auto"])]:
    # In a process group of its own, so that any process of the cluster left behind shows.
    process = subprocess.Popen([sys.executable, example, examples, "--field", field, *levels,
                                "--workers", "4"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True, start_new_session=True)
    stdout, stderr = process.communicate(timeout=240)
    run = subprocess.CompletedProcess(process.args, process.returncode, stdout, stderr)
    # multiprocessing's helper processes end as soon as they see the example gone.
    left = subprocess.run(["ps", "-o", "pid=,args=", "-g", str(process.pid)],
                          capture_output=True, text=True).stdout
    for _ in range(100):
        if not left.strip():
            break
        time.sleep(0.1)
        left = subprocess.run(["ps", "-o", "pid=,args=", "-g", str(process.pid)],
                              capture_output=True, text=True).stdout
    check(not left.strip(), f"{field}: processes of the cluster outlive the example:\n{left}")
    if left.strip():
        os.killpg(process.pid, 9)
    check(run.returncode == 0, f"{field}: status {run.returncode}: {run.stderr[-2000:]}")
    addresses = re.findall(r"tcp://([0-9.]+):\d+", run.stderr)
    check(len(addresses) == 5 and set(addresses) == {"127.0.0.1"},
          f"{field}: the scheduler and four workers on the loopback: {addresses}")
    expected = json.loads(subprocess.run(
        [summary, "--quiet", "--format", "json", "rank", "--field", field, *levels, *paths],
        capture_output=True, check=True).stdout)
    frame = pandas.DataFrame(expected["levels"]).astype(
        {"share": float, "hoeffding_half_width": float, "exact_low": float, "exact_high": float})
    text = (f"{field}: {expected['records']} records in {len(expected['files'])} files, "
            f"half-width {expected['half_width']!r}\n" +
            frame.to_string(index=False, float_format=repr) + "\n")
    check(run.stdout == text, f"{field}: printed\n{run.stdout}\nthe command's\n{text}")

sys.exit(checks.report())
