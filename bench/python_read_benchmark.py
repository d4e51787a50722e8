#!/usr/bin/python3
"""How fast comparison_summary.read_records() reads a file, against the command's reading of the
same file (`comparison_summary rank`) and against pandas.read_csv(sep=r"\\s+").

Each round times every contender once, in turn; the table gives the median of the rounds, in
seconds and in records per second, and each one's time over read_records()'s. The rank runs read
the integers a ranking converts (scale and generation), so read_records() is timed with those two
fields as well as with all ten. pandas reads only the documented layout (one record a line), and
reads its reals as float64.

usage: python_read_benchmark.py COMPARISON_SUMMARY FILE [ROUNDS]
       (with the package on PYTHONPATH: build/release/python, say)
"""
import statistics
import subprocess
import sys
import time

import comparison_summary

summary, path = sys.argv[1:3]
rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5


def timed(run):
    start = time.perf_counter()
    run()
    return time.perf_counter() - start


def command(*jobs):
    arguments = [summary, "--quiet", *jobs, "rank", "--field", "generation", "--levels", "auto",
                 path]
    return lambda: subprocess.run(arguments, check=True, stdout=subprocess.DEVNULL)


def pandas_read():
    import pandas
    pandas.read_csv(path, sep=r"\s+", header=None)


records = len(comparison_summary.read_records(path, fields=["scale"])["scale"])
contenders = {
    "read_records, all ten fields": lambda: comparison_summary.read_records(path),
    "read_records, scale and generation":
        lambda: comparison_summary.read_records(path, fields=["scale", "generation"]),
    "comparison_summary rank --jobs 1": command("--jobs", "1"),
    "comparison_summary rank (one job per core)": command(),
    "pandas.read_csv(sep=r'\\s+')": pandas_read,
}
if "--no-pandas" in sys.argv:
    del contenders["pandas.read_csv(sep=r'\\s+')"]
times = {name: [] for name in contenders}
for _ in range(rounds):
    for name, run in contenders.items():
        times[name].append(timed(run))

base = statistics.median(times["read_records, scale and generation"])
print(f"{path}: {records} records, median of {rounds} rounds")
print("| reading | s | records/s | time / read_records (2 fields) |")
print("|---|---|---|---|")
for name, spent in times.items():
    median = statistics.median(spent)
    print(f"| {name} | {median:.3f} | {records / median:,.0f} | {median / base:.2f}x |")
