#!/usr/bin/env python3
"""--help and the manual page agree: every option, subcommand, field name and exit status that
one names, the other names too.

usage: check_manual_page.py COMPARISON_SUMMARY MANUAL_PAGE
"""
import re
import sys

import program_runner

summary, page = sys.argv[1:3]
result = program_runner.run(summary, ["--help"], capture_output=True, text=True)
assert result.returncode == 0 and result.stderr == "", result
help_text = result.stdout

# The page as text: hyphens unescaped, font changes and macro names dropped.
roff = open(page, encoding="utf-8").read()
plain = re.sub(r"\\f[BIRP]", "", roff.replace("\\-", "-"))
plain = re.sub(r"^\.[A-Z]+ ?", "", plain, flags=re.MULTILINE)

OPTION = re.compile(r"(?<![\w-])(-C|-h|--[a-z]+)(?![\w-])")
WORDS = ["rank", "outcome", "report", "compare", "seen", "Newcombe", "Fisher", "Holm", "param1", "param2", "generation", "balance", "scale", "param6",
         "initialisation", "auto", "text", "csv", "json", "markdown", "65536", "SIGPIPE",
         "my_test_comp_loss.txt", "standard error", "mt19937", "skipped", "4294967295"]
failures = []
for option in sorted(set(OPTION.findall(help_text)) | set(OPTION.findall(plain))):
    if option not in help_text:
        failures.append(f"{option} is on the manual page but not in --help")
    if option not in plain:
        failures.append(f"{option} is in --help but not on the manual page")
for word in WORDS:
    for name, text in (("--help", help_text), ("the manual page", plain)):
        if word not in text:
            failures.append(f"{word!r} is missing from {name}")
for status in ("0", "2", "255"):
    if not re.search(rf"\b{status}\b", help_text):
        failures.append(f"--help does not name the exit status {status}")
    if not re.search(rf"^\.TP\n\.B {status}$", roff, flags=re.MULTILINE):
        failures.append(f"the manual page does not list the exit status {status}")
if failures:
    print("\n".join(failures))
    sys.exit(1)
print("--help and the manual page agree")
