"""`report DIR_A --against DIR_B`, read back with Python's XML parser: for each family both
folders hold and each field, the page's table of the comparison holds what `compare --family
NAME DIR_A DIR_B --format json` gives, as the page rounds it; a family of one folder only is
named as such; a file that fails in B fails only its comparison, which shows the failure, and is
said on standard error with status 255; a family that lacks a file in either folder is not
compared, and the page says what it lacks.

usage: check_report_against.py COMPARISON_SUMMARY EXAMPLES_DIR
"""

import json
import os
import shutil
import sys
import tempfile
import xml.etree.ElementTree as ET

import checks
import program_runner
from checks import check

command, examples = sys.argv[1:3]
XHTML = "{http://www.w3.org/1999/xhtml}"


def run(arguments, cwd):
    return program_runner.run(command, arguments, cwd=cwd, capture_output=True, text=True)


def percent(fraction):
    return "n/a" if fraction is None else "%.4g" % (100 * fraction)


def probability(p):
    return "n/a" if p is None else "%.4g" % p


def expected_rows(document):
    return [[str(level["level"]), f"{level['good_a']:,}", f"{level['records_a']:,}",
             percent(level["share_a"]), f"{level['good_b']:,}", f"{level['records_b']:,}",
             percent(level["share_b"]), percent(level["difference"]),
             percent(level["difference_low"]), percent(level["difference_high"]),
             probability(level["p_value"]), probability(level["p_holm"]),
             "n/a" if level["position_a"] is None else str(level["position_a"]),
             "n/a" if level["position_b"] is None else str(level["position_b"])]
            for level in document["levels"]]


with tempfile.TemporaryDirectory() as scratch:
    folder_a = os.path.join(scratch, "A")
    folder_b = os.path.join(scratch, "B")
    for family in ("EM", "HMeans", "KMeans"):
        for size in ("2", "5", "25", "50"):
            shutil.copytree(os.path.join(examples, f"{family}{size}"),
                            os.path.join(folder_a, f"{family}{size}"))
    # B: EM holds KMeans's records, HMeans its own with a broken record in HMeans25, and a
    # family of its own; KMeans is only in A.
    for size in ("2", "5", "25", "50"):
        for family, source in (("EM", "KMeans"), ("HMeans", "HMeans"), ("Solo", "EM")):
            os.makedirs(os.path.join(folder_b, f"{family}{size}"))
            shutil.copy(os.path.join(examples, f"{source}{size}", "my_test_comp_loss.txt"),
                        os.path.join(folder_b, f"{family}{size}"))
    # A family in both whose name holds a tab: named as every other part of the page names it.
    for folder in (folder_a, folder_b):
        for size in ("2", "5", "25", "50"):
            os.makedirs(os.path.join(folder, f"Odd\t{size}"))
            shutil.copy(os.path.join(examples, f"EM{size}", "my_test_comp_loss.txt"),
                        os.path.join(folder, f"Odd\t{size}"))
    # Families in both folders that lack a file in one of them: not ranked there, so not compared.
    for family, lacking in (("Part", os.path.join(folder_b, "Part50")),
                            ("Half", os.path.join(folder_a, "Half2"))):
        for folder in (folder_a, folder_b):
            for size in ("2", "5", "25", "50"):
                shutil.copytree(os.path.join(examples, f"EM{size}"),
                                os.path.join(folder, f"{family}{size}"))
        os.remove(os.path.join(lacking, "my_test_comp_loss.txt"))
    with open(os.path.join(folder_b, "HMeans25", "my_test_comp_loss.txt"), "a") as broken:
        broken.write("1 2 3 1 8 0 1 -> 1 2 3\n")

    page_path = os.path.join(scratch, "page.html")
    result = run(["report", "A", "--against", "B", "-o", page_path], scratch)
    check(result.returncode == 255, f"report --against: status {result.returncode}")
    broken_line = sum(1 for _ in open(os.path.join(folder_b, "HMeans25",
                                                   "my_test_comp_loss.txt")))
    diagnostic = (f"comparison_summary: B/HMeans25/my_test_comp_loss.txt:{broken_line}: "
                  "expected \"=>\" after initialisation, found \"->\"\n")
    check(result.stderr == diagnostic, f"report --against: standard error {result.stderr!r}")

    page = ET.parse(page_path).getroot()
    sections = [s for s in page.iter(f"{XHTML}section") if s.get("class") == "comparison"]
    check(len(sections) == 1, f"{len(sections)} comparison sections")
    section = sections[0]
    texts = ["".join(p.itertext()) for p in section.findall(f"{XHTML}p")]
    check("Only in A: KMeans." in texts, f"families of A only: {texts}")
    check("Only in B: Solo." in texts, f"families of B only: {texts}")
    families = [s for s in section.iter(f"{XHTML}section") if s.get("class") == "family-comparison"]
    check(["".join(s.find(f"{XHTML}h3").itertext()) for s in families] ==
          ["Family EM", "Family HMeans", "Family Half", 'Family "Odd\\t"', "Family Part"],
          f"the families compared: {[''.join(s.find(f'{XHTML}h3').itertext()) for s in families]}")
    for family, lacking in ((families[2], "A/Half2/my_test_comp_loss.txt"),
                            (families[4], "B/Part50/my_test_comp_loss.txt")):
        said = ["".join(p.itertext()) for p in family.findall(f"{XHTML}p")]
        check(said == [f"Not compared: the family lacks {lacking}."] and
              family.find(f"{XHTML}h4") is None, f"a family that lacks {lacking}: {said}")
    families = [families[0], families[1], families[3]]
    for family, name in zip(families, ("EM", "HMeans", "Odd\t")):
        children = list(family)
        for field in ("generation", "balance", "initialisation"):
            heading = next(i for i, e in enumerate(children)
                           if e.tag == f"{XHTML}h4" and e.text == field)
            shown = children[heading + 1]
            if name == "HMeans":
                check(shown.get("class") == "failure" and
                      "".join(shown.itertext()) == "Failed: " + diagnostic[len("comparison_summary: "):-1],
                      f"HMeans {field}: {''.join(shown.itertext())!r}")
                continue
            document = json.loads(run(["compare", "--field", field, "--family", name, "A", "B",
                                       "--format", "json", "--quiet"], scratch).stdout)
            rows = [["".join(td.itertext()) for td in tr.findall(f"{XHTML}td")]
                    for tr in shown.find(f"{XHTML}tbody").findall(f"{XHTML}tr")]
            check(rows == expected_rows(document),
                  f"{name} {field}: page {rows}, compare {expected_rows(document)}")

sys.exit(checks.report("ok"))
