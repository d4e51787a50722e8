"""The page of a results folder that chart_samples wrote, parsed as XML (the page is XHTML-compatible
markup) and by Python's HTML parser, and compared with the report in samples.json: every section
in its place, each chart checked as the charts are, each failure shown where its chart would be,
and every name shown as text.

usage: check_page.py SAMPLES_DIR
"""

import html.parser
import json
import math
import os
import sys
import xml.etree.ElementTree as ET

import svg_checks
from svg_checks import expect, find_class, local, text_of

AWKWARD = "a<b&\"c'"


class TagCounter(html.parser.HTMLParser):
    """Counts start tags as a browser's tokenizer sees them, to catch markup the XML view hides."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tags = {}
        self.text = []

    def handle_starttag(self, tag, attrs):
        self.tags[tag] = self.tags.get(tag, 0) + 1

    def handle_data(self, data):
        self.text.append(data)


def children(element, tag):
    return [e for e in element if local(e.tag) == tag]


def check_table_rows(table, expected_rows, where):
    body = [e for e in table.iter() if local(e.tag) == "tbody"]
    expect(len(body) == 1, f"{where}: one table body")
    rows = [[text_of(cell) for cell in children(row, "td")] for row in children(body[0], "tr")]
    expect(rows == expected_rows, f"{where}: table rows\n{rows[:3]}\nexpected\n{expected_rows[:3]}")


def ranking_rows(ranking):
    rows = []
    for position, level in enumerate(ranking["ranked"], start=1):
        row = [str(position), str(level["level"]), f"{level['good']:,}", f"{level['records']:,}"]
        if level["records"] == 0:
            row.append("no records")
        else:
            row.append(f"{100 * level['good'] / level['records']:.4g}")
            row += ["n/a" if svg_checks.is_nan(level[key]) else f"{100 * level[key]:.4g}"
                    for key in ("exactLow", "exactHigh", "hoeffdingHalfWidth")]
        rows.append(row)
    return rows


def outcome_rows(outcome):
    rows = []
    for scale in outcome["scales"]:
        total = scale["total"]
        row = [str(scale["scale"])] + [f"{scale[k]:,}" for k in ("good", "bad", "id")]
        row.append(f"{total:,}")
        if total == 0:
            row.append("no records")
        else:
            row += [f"{100 * scale[k] / total:.4g}" for k in ("good", "bad", "id")]
            row += [svg_checks.probability_text(scale["fraction"]), f"{scale['trials']:,}",
                    svg_checks.probability_text(scale["exactProbability"])]
            p = scale["exactProbability"]
            row.append(svg_checks.probability_text(
                None if svg_checks.is_nan(p) else (p * (1 - p) / scale["trials"]) ** 0.5))
            distance = standard_errors(scale)
            row.append("n/a" if math.isnan(distance) else f"{distance:.1f}" +
                       (" suspect" if distance > 3 else ""))
        rows.append(row)
    return rows


def and_list(names):
    return names[0] if len(names) == 1 else ", ".join(names[:-1]) + " and " + names[-1]


def state_text(file):
    """What the page says of one file of a family."""
    def where(failure):
        return (f"line {failure['line']}: " if failure["line"] > 0 else "") + failure["what"]
    if file["state"] == "read":
        return ("empty" if file["records"] == 0 else "read") + "".join(
            "; a ranking stopped at " + where(f) for f in file["failures"])
    if file["state"] == "failed":
        return "; ".join("failed at " + where(f) for f in file["failures"])
    return {"missing": "missing", "not read": "not read: an earlier file failed"}[file["state"]]


def percent(value):
    return "n/a" if svg_checks.is_nan(value) else f"{100 * value:.4g}"


def summary_rows(page):
    """Per family and field: the first level with records in ranked order, its share and exact
    interval, and whether that interval meets the next such level's."""
    rows = []
    for family in page["families"]:
        lacking = [f["path"] for f in family["files"] if f["state"] == "missing"]
        if lacking:
            rows.append([family["name"], "not ranked: lacks " + and_list(lacking)])
            continue
        for section in family["sections"]:
            row = [family["name"], section["field"]]
            if "failure" in section:
                rows.append(row + ["failed: " + section["failure"]])
                continue
            levels = [level for level in section["ranking"]["ranked"] if level["records"] > 0]
            if not levels:
                rows.append(row + ["no level with records"])
                continue
            best = levels[0]
            interval = f"[{percent(best['exactLow'])}, {percent(best['exactHigh'])}]"
            row += [str(best["level"]), f"{100 * (best['good'] / best['records']):.4g}", interval]
            if len(levels) == 1:
                row.append("no second level with records")
            else:
                second = levels[1]
                meets = best["exactLow"] <= second["exactHigh"] and \
                    second["exactLow"] <= best["exactHigh"]
                row.append(("yes" if meets else "no") + f": level {second['level']} "
                           f"[{percent(second['exactLow'])}, {percent(second['exactHigh'])}]")
            rows.append(row)
    return rows


def standard_errors(scale):
    """How many standard errors the simulated fraction lies from the exact probability."""
    p, fraction = scale["exactProbability"], scale["fraction"]
    if svg_checks.is_nan(p) or svg_checks.is_nan(fraction):
        return math.nan
    if fraction == p:
        return 0.0
    error = math.sqrt(p * (1 - p) / scale["trials"])
    return math.inf if error == 0 else abs(fraction - p) / error


def check_outcome_notes(section, outcome, where):
    """The records read and skipped, the generator where it is not rand(), and the note under the
    table where a fraction is suspect."""
    notes = {" ".join(p.get("class", "").split()): text_of(p) for p in children(section, "p")}
    records = (f"{outcome['records']:,} records read, {outcome['skipped']:,} skipped: their scale "
               "value is none of 2, 4, 8, 16, 32.")
    if outcome.get("generator", "rand") != "rand":
        records += f" Outcomes simulated with {outcome['generator']}, seed {outcome['seed']}."
    expect(notes.get("records") == records,
           f"{where}: records note {notes.get('records')!r}, expected {records!r}")
    suspect = any(standard_errors(scale) > 3 for scale in outcome["scales"])
    expect(("suspect" in notes) == suspect, f"{where}: the note on suspect fractions")


def check_section(section, heading, content, kind, where):
    """One section: its heading, then its chart and table, or its failure and nothing else."""
    headings = children(section, "h3")
    expect(len(headings) == 1 and text_of(headings[0]) == heading,
           f"{where}: heading {[text_of(h) for h in headings]}, expected {heading!r}")
    svgs = [e for e in section.iter() if local(e.tag) == "svg"]
    failures = find_class(section, "p", "failure")
    if "failure" in content:
        expect(not svgs and not [e for e in section.iter() if local(e.tag) == "table"],
               f"{where}: a chart or table in a failed section")
        expect(len(failures) == 1 and text_of(failures[0]) == "Failed: " + content["failure"],
               f"{where}: failure {[text_of(f) for f in failures]}")
        return 1
    expect(not failures, f"{where}: a failure in a complete section")
    expect(len(svgs) == 1, f"{where}: one chart")
    tables = [e for e in section.iter() if local(e.tag) == "table"]
    expect(len(tables) == 1, f"{where}: one table")
    if kind == "ranking":
        svg_checks.check_ranking(svgs[0], content["ranking"])
        check_table_rows(tables[0], ranking_rows(content["ranking"]), where)
        closing = [text_of(p) for p in children(section, "p")]
        hw = content["ranking"]["halfWidth"]
        shown = f"\u00b1{100 * hw:.4g} %" if content["ranking"]["recordCount"] else "none"
        expect(any(p.endswith(shown) or shown in p for p in closing),
               f"{where}: overall half-width {closing}")
    else:
        svg_checks.check_outcome(svgs[0], content["outcome"])
        check_table_rows(tables[0], outcome_rows(content["outcome"]), where)
        check_outcome_notes(section, content["outcome"], where)
    return 0


def check_page(directory, name, page):
    with open(os.path.join(directory, name), "rb") as f:
        raw = f.read()
    expect(raw.startswith(b"<!DOCTYPE html>\n"), "the page starts with its document type")
    root = ET.fromstring(raw)
    body = children(root, "body")
    expect(local(root.tag) == "html" and len(body) == 1, "an html element with one body")
    body = body[0]

    # Self-contained: nothing to run, nothing to fetch.
    for element in root.iter():
        tag = local(element.tag)
        expect(tag not in ("script", "link", "iframe", "img", "object", "embed", "base"),
               f"<{tag}> in the page")
        for attribute, value in element.attrib.items():
            expect(not local(attribute).startswith("on"), f"event handler {attribute}")
            expect(local(attribute) not in ("src", "srcset"), f"{attribute} in the page")
            expect("http:" not in value and "https:" not in value,
                   f"external resource {attribute}={value!r}")
    for style in (e for e in root.iter() if local(e.tag) == "style"):
        expect("url(" not in style.text and "@import" not in style.text, "external style")
    ids = [e.get("id") for e in root.iter() if e.get("id")]
    expect(len(ids) == len(set(ids)), "every id once in the page")

    # The HTML tokenizer sees the same elements: no name turned into markup.
    counter = TagCounter()
    counter.feed(raw.decode("utf-8"))
    sections = sum(len(f["sections"]) for f in page["families"]) + len(page["outcomes"])
    failed = sum("failure" in s for f in page["families"] for s in f["sections"]) + sum(
        "failure" in s for s in page["outcomes"])
    expect(counter.tags.get("svg", 0) == sections - failed, f"svg elements {counter.tags}")
    expect("script" not in counter.tags, "script in the page")

    directory_shown = "Results of " + page["folderName"]
    heading = children(body, "h1")
    expect([text_of(h) for h in heading] == [directory_shown], f"page heading {directory_shown!r}")
    title = [text_of(e) for head in children(root, "head") for e in children(head, "title")]
    expect(title == [directory_shown], f"page title {title}")
    overview = text_of(find_class(body, "p", "overview")[0])
    expect(f"{failed} sections failed" in overview, f"failures not said: {overview!r}")

    made = find_class(body, "p", "made")
    if "madeAt" in page:
        expected = f"Made {page['madeAt']}; the run took {page['seconds']:.3f} s."
        expect([text_of(p) for p in made] == [expected], f"time of the page {made}")
    else:
        expect(not made and b"UTC" not in raw, "a time on a page that was not asked for one")

    summary = find_class(body, "table", "summary")
    expect(len(summary) == 1, "one summary table")
    check_table_rows(summary[0], summary_rows(page), "summary")

    families = find_class(body, "section", "family")
    expect(len(families) == len(page["families"]), "one section per family")
    seen_failures = 0
    for element, family in zip(families, page["families"]):
        headings = children(element, "h2")
        expect([text_of(h) for h in headings] == ["Family " + family["name"]],
               f"family heading {[text_of(h) for h in headings]}")
        files = find_class(element, "table", "family-files")
        expect(len(files) == 1, f"{family['name']}: the table of its files")
        check_table_rows(files[0], [[f["path"], state_text(f), f"{f['records']:,}"
                                     if f["state"] == "read" else "-"] for f in family["files"]],
                         f"{family['name']}: files")
        lacking = [f["path"] for f in family["files"] if f["state"] == "missing"]
        said = [text_of(p) for p in find_class(element, "p", "incomplete")]
        expect(said == ([f"Not ranked: the family lacks {and_list(lacking)}."] if lacking else []),
               f"{family['name']}: what it lacks: {said}")
        sections = find_class(element, "section", "ranking-section")
        expect(len(sections) == len(family["sections"]), f"{family['name']}: sections")
        for section, content in zip(sections, family["sections"]):
            seen_failures += check_section(section, "Ranking of " + content["field"], content,
                                           "ranking", f"{family['name']} {content['field']}")
    outcomes = find_class(body, "section", "outcome-section")
    expect(len(outcomes) == len(page["outcomes"]), "one section per outcome file")
    for section, content in zip(outcomes, page["outcomes"]):
        seen_failures += check_section(section, content["path"], content, "outcome",
                                       content["path"])
    expect(seen_failures == failed, "every failure shown")

    files = find_class(body, "table", "files")
    expect(len(files) == 1, "the table of files read")
    check_table_rows(files[0], [[f["path"], f"{f['records']:,}"] for f in page["files"]],
                     "files read")
    run = text_of(find_class(body, "p", "run")[0])
    records = sum(f["records"] for f in page["files"])
    expected = f"{records:,} records in {len(page['files'])} files."
    expect(run == expected, f"run line {run!r}, expected {expected!r}")

    # The awkward names are escaped in the markup and show as text.
    expect(b"a<b" not in raw, "an unescaped name in the page")
    shown = "".join(counter.text)
    expect(shown.count(AWKWARD) >= 4, "the awkward names do not show as text")


def main():
    directory = sys.argv[1]
    with open(os.path.join(directory, "samples.json")) as f:
        pages = json.load(f)["pages"]
    return svg_checks.check_each(pages, lambda name, page: check_page(directory, name, page))


if __name__ == "__main__":
    sys.exit(main())
