#!/usr/bin/env python3
"""The EXAMPLES of the manual page run as they stand: each line, in a shell, in a folder laid out
as the examples assume (the bundled examples, with a results folder, two result sets, a few loose
files and two tallies beside them), ends with status 0, writes no diagnostic, and leaves the files
it names with -o, --plot or 2> behind.

Trial counts above 10000 are cut to 10000, so that the lines stay quick under the sanitizers and
an emulator; the options are the same.

usage: check_manual_examples.py COMPARISON_SUMMARY MANUAL_PAGE EXAMPLES_DIR cache|nocache
"""
import glob
import os
import re
import shlex
import shutil
import stat
import subprocess
import sys
import tempfile

import checks
import program_runner
from checks import check

summary, page, examples = (os.path.abspath(path) for path in sys.argv[1:4])
with_cache = sys.argv[4:5] == ["cache"]


def examples_of(page_path):
    """The command lines between .SH EXAMPLES and the .fi that ends them, unescaped."""
    roff = open(page_path, encoding="utf-8").read()
    section = re.search(r"^\.SH EXAMPLES\n\.nf\n(.*?)^\.fi$", roff, re.S | re.M).group(1)
    return [line.replace("\\-", "-") for line in section.splitlines() if line.strip()]


def lay_out(work):
    """The folder the examples run in, and the shell's bin folder and home."""
    folder = os.path.join(work, "examples")
    shutil.copytree(examples, folder)
    for copy in ("results", "before", "after"):
        shutil.copytree(examples, os.path.join(folder, copy))
    for name, source in [("a.txt", "EM2"), ("b.txt", "EM5"), ("old.txt", "HMeans2"),
                         ("new.txt", "HMeans25")]:
        shutil.copy(os.path.join(examples, source, "my_test_comp_loss.txt"),
                    os.path.join(folder, name))
    # The two tallies that the merge of the examples takes: the families' files, the outcome
    # files, spelled as the page of results opens them.
    families = sorted(glob.glob("results/*/my_test_comp_loss.txt", root_dir=folder))
    outcome_files = ["results/my_test_comp_loss.txt", "results/my_test_comp_max_loss.txt"]
    for part, files in enumerate([families, outcome_files]):
        program_runner.run(summary, ["tally", "--quiet", "-o", f"part-{part}.json"] + files,
                           cwd=folder, check=True)
    home = os.path.join(work, "home")
    os.makedirs(os.path.join(home, ".cache"))
    # The shell finds comparison_summary on PATH, under the build's emulator where it has one.
    bin_folder = os.path.join(work, "bin")
    os.makedirs(bin_folder)
    wrapper = os.path.join(bin_folder, "comparison_summary")
    with open(wrapper, "w") as script:
        script.write("#!/bin/sh\nexec " + shlex.join(program_runner.command_line(summary)) +
                     ' "$@"\n')
    os.chmod(wrapper, os.stat(wrapper).st_mode | stat.S_IXUSR)
    return folder, bin_folder, home


def written_files(line):
    """The files a line says it writes: after -o, --plot and 2>."""
    return re.findall(r"(?:^|\s)(?:-o|--plot|2>)\s*(\S+)", line)


lines = examples_of(page)
check(len(lines) >= 10, f"only {len(lines)} examples found on the manual page")
with tempfile.TemporaryDirectory() as work:
    folder, bin_folder, home = lay_out(work)
    env = program_runner.environment(
        {"PATH": bin_folder + os.pathsep + os.environ["PATH"], "HOME": home},
        unset=("COMPARISON_SUMMARY_CACHE", "SOURCE_DATE_EPOCH"))
    for line in lines:
        if "--cache" in line or "cache prune" in line or "cache stats" in line:
            if not with_cache:
                continue
        command = re.sub(r"--trials (\d+)",
                         lambda m: f"--trials {min(int(m.group(1)), 10000)}", line)
        result = subprocess.run(["bash", "-c", command], cwd=folder, env=env,
                                capture_output=True)
        diagnostics = [text for text in result.stderr.decode(errors="replace").splitlines()
                       if text.startswith("comparison_summary: ")]
        check(result.returncode == 0, f"{line}: status {result.returncode}: {diagnostics}")
        check(not diagnostics, f"{line}: diagnostics on standard error: {diagnostics}")
        for name in written_files(line):
            check(os.path.isfile(os.path.join(folder, name)), f"{line}: {name} was not written")
sys.exit(checks.report(f"{len(lines)} examples of the manual page run"))
