#!/usr/bin/env python3
"""The files that the Slurm jobs of tools/slurm/summarise_on_slurm.sh write in OUT_DIR themselves
(their logs and exit statuses): a symbolic link put at one of those names while the jobs wait in
the queue (OUT_DIR shared with a group that may write it) is replaced, never written through, so
the file it leads to stays as it was. Runs without a cluster: sbatch is a stand-in that runs each
job at once, after putting the links in place.

usage: check_slurm_job_files.py COMPARISON_SUMMARY MAKE_COMPARISON_FILE SCRIPT
"""
import os
import shutil
import subprocess
import sys
import tempfile

import checks
import program_runner
from checks import check

summary, make_file, script = (os.path.abspath(path) for path in sys.argv[1:4])

# sbatch as the scripts call it: options, then the batch script and its arguments. Each job runs
# at once, in --chdir, each task of an --array in turn; before the first job, the links named in
# PLANT (OUT_DIR being the script's second argument) are put in OUT_DIR, leading to PLANT_TARGET.
STAND_IN_SBATCH = r'''#!/usr/bin/env python3
import os, subprocess, sys
arguments = sys.argv[1:]
options = {}
while arguments and arguments[0].startswith("--"):
    name, _, value = arguments.pop(0)[2:].partition("=")
    options[name] = value
job_script, job_arguments = arguments[0], arguments[1:]
out = os.path.join(options["chdir"], job_arguments[1])
for name in os.environ["PLANT"].split():
    if not os.path.lexists(os.path.join(out, name)):
        os.symlink(os.environ["PLANT_TARGET"], os.path.join(out, name))
first, _, last = options.get("array", "0-0").partition("-")
for task in range(int(first), int(last or first) + 1):
    environment = dict(os.environ, SLURM_ARRAY_TASK_ID=str(task))
    subprocess.run(["bash", job_script] + job_arguments, cwd=options["chdir"], env=environment)
print("4242;cluster" if "array" in options else "4243;cluster")
'''


def main():
    work = tempfile.mkdtemp(prefix="slurm-job-files-")
    try:
        results = os.path.join(work, "results")
        os.makedirs(results)
        program_runner.make_family(make_file, results, "EM", 200, 1)
        bin_dir = os.path.join(work, "bin")
        os.makedirs(bin_dir)
        with open(os.path.join(bin_dir, "sbatch"), "w") as f:
            f.write(STAND_IN_SBATCH)
        with open(os.path.join(bin_dir, "squeue"), "w") as f:
            f.write("#!/bin/sh\nexit 1\n")
        for name in ("sbatch", "squeue"):
            os.chmod(os.path.join(bin_dir, name), 0o755)
        thesis = os.path.join(work, "thesis.tex")
        with open(thesis, "w") as f:
            f.write("mine\n")
        planted = ["task-0.log", "task-0.status", "task-1.status", "reduce.log", "reduce.status"]
        environment = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"],
                           COMPARISON_SUMMARY=summary, PLANT=" ".join(planted),
                           PLANT_TARGET=thesis)
        found = subprocess.run(["bash", script, "results", "out", "2"], cwd=work, env=environment,
                               capture_output=True)
        check(found.returncode == 0 and found.stdout == b"array 4242 (2 tasks)\nreduce 4243\n",
              f"summarise_on_slurm.sh: {found}")
        with open(thesis) as f:
            check(f.read() == "mine\n", "a file that a link in OUT_DIR leads to was written")
        out = os.path.join(work, "out")
        for name in planted:
            path = os.path.join(out, name)
            check(not os.path.islink(path) and os.path.isfile(path), f"{name}: not written anew")
        for name in ("task-0.status", "task-1.status", "reduce.status"):
            with open(os.path.join(out, name)) as f:
                check(f.read() == "0\n", f"{name}: not the status 0")
        check(os.path.isfile(os.path.join(out, "report.html")), "no page")
    finally:
        shutil.rmtree(work)
    return checks.report("the jobs' own files are replaced, never written through a link")


if __name__ == "__main__":
    sys.exit(main())
