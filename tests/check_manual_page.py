#!/usr/bin/env python3
"""--help and the manual page agree: every option, subcommand, field name and exit status that
one names, the other names too.

usage: check_manual_page.py COMPARISON_SUMMARY MANUAL_PAGE
"""
import re
import sys

import checks
import program_runner
from checks import check

summary, page = sys.argv[1:3]
result = program_runner.run(summary, ["--help"], capture_output=True, text=True)
assert result.returncode == 0 and result.stderr == "", result
help_text = result.stdout

# The page as text: hyphens unescaped, font changes and macro names dropped.
roff = open(page, encoding="utf-8").read()
plain = re.sub(r"\\f[BIRP]", "", roff.replace("\\-", "-"))
plain = re.sub(r"^\.[A-Z]+ ?", "", plain, flags=re.MULTILINE)

# Option names with their hyphens: --keep-going is not --keep.
OPTION = re.compile(r"(?<![\w-])(-C|-h|-o|--[a-z]+(?:-[a-z]+)*)(?![\w-])")
WORDS = ["rank", "outcome", "report", "compare", "seen", "Newcombe", "Fisher", "Holm", "param1", "param2", "generation", "balance", "scale", "param6",
         "initialisation", "auto", "text", "csv", "json", "markdown", "65536", "SIGPIPE",
         "my_test_comp_loss.txt", "standard error", "mt19937", "skipped", "4294967295"]
for option in sorted(set(OPTION.findall(help_text)) | set(OPTION.findall(plain))):
    check(option in help_text, f"{option} is on the manual page but not in --help")
    check(option in plain, f"{option} is in --help but not on the manual page")
    # And the program knows it, at the top or in a subcommand.
    alone = program_runner.run(summary, [option], capture_output=True, text=True)
    check("unknown option" not in alone.stderr, f"{option} is documented but unknown: "
          f"{alone.stderr!r}")
for word in WORDS:
    for name, text in (("--help", help_text), ("the manual page", plain)):
        check(word in text, f"{word!r} is missing from {name}")
for status in ("0", "2", "255"):
    check(re.search(rf"\b{status}\b", help_text),
          f"--help does not name the exit status {status}")
    check(re.search(rf"^\.TP\n\.B {status}$", roff, flags=re.MULTILINE),
          f"the manual page does not list the exit status {status}")
sys.exit(checks.report("--help and the manual page agree"))
