#!/usr/bin/python3
"""Tallies the comparison files of a folder on a Dask cluster and prints a ranking of them: each
file tallied by a task of its own, the tallies added up in a tree of +, the ranking computed from
the sum. The figures are those of `comparison_summary rank --field FIELD FILE...` over the same
files in the same order.

usage: dask_tally.py FOLDER [--field NAME] [--levels L|auto] [--workers N] [--scheduler ADDRESS]

FOLDER's files named *.txt, at any depth, are read in the order of their paths. Without
--scheduler, a distributed.LocalCluster of N worker processes (default 4) runs on this machine,
reachable on the loopback only, and is closed at the end.
"""
import argparse
import pathlib
import sys

import distributed


# The tasks are plain Python functions: Dask pickles them, and a function of the compiled module
# does not pickle. A Tally does: it travels between the workers as its JSON document.
def tally_file(path):
    import comparison_summary

    # One thread a task: the cluster already reads a file per worker at the same time.
    return comparison_summary.tally([path], jobs=1)


def add(left, right):
    return left + right


def tally_on(client, paths):
    """The tally of `paths`, a file per task, summed pairwise in their order."""
    level = client.map(tally_file, paths)
    while len(level) > 1:
        pairs = [client.submit(add, level[i], level[i + 1]) for i in range(0, len(level) - 1, 2)]
        level = pairs + level[len(level) - len(level) % 2:]
    return level[0].result()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folder", type=pathlib.Path)
    parser.add_argument("--field", default="generation")
    parser.add_argument("--levels", default=None)
    parser.add_argument("--workers", type=int, default=4)
    parser.add_argument("--scheduler", default=None)
    arguments = parser.parse_args()
    levels = arguments.levels
    if levels is not None and levels != "auto":
        levels = int(levels)

    paths = sorted(str(path) for path in arguments.folder.rglob("*.txt") if path.is_file())
    if not paths:
        sys.exit(f"dask_tally.py: {arguments.folder}: no .txt files")

    if arguments.scheduler is not None:
        with distributed.Client(arguments.scheduler) as client:
            tally = tally_on(client, paths)
    else:
        # Left to itself, a LocalCluster listens on every address, and so do the dashboards.
        with distributed.LocalCluster(n_workers=arguments.workers, threads_per_worker=1,
                                      processes=True, host="127.0.0.1",
                                      dashboard_address="127.0.0.1:0",
                                      worker_dashboard_address="127.0.0.1:0") as cluster, \
                distributed.Client(cluster) as client:
            print(f"scheduler {cluster.scheduler_address}, workers "
                  f"{' '.join(sorted(cluster.workers[w].worker_address for w in cluster.workers))}",
                  file=sys.stderr)
            tally = tally_on(client, paths)

    ranking = tally.rank(arguments.field, levels)
    attrs = ranking.attrs
    print(f"{attrs['field']}: {attrs['records']} records in {len(attrs['files'])} files, "
          f"half-width {attrs['half_width']!r}")
    # Every digit, so that the figures read back exactly.
    print(ranking.to_string(index=False, float_format=repr))


if __name__ == "__main__":
    main()
