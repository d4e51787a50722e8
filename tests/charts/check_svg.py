"""Every chart that chart_samples drew, parsed with Python's XML parser and compared with its
summary in samples.json.

usage: check_svg.py SAMPLES_DIR
"""

import json
import os
import sys
import xml.etree.ElementTree as ET

import svg_checks

AWKWARD = "a<b&\"c'"


def check_file(directory, name, summary):
    path = os.path.join(directory, name)
    with open(path, "rb") as f:
        raw = f.read()
    svg_checks.expect(raw.startswith(b'<?xml version="1.0" encoding="UTF-8"?>\n<svg '),
                      "a standalone chart starts with its declaration")
    svg = ET.fromstring(raw)
    svg_checks.expect(svg.tag == svg_checks.SVG + "svg", "the root is an SVG element")
    if summary["kind"] == "ranking":
        svg_checks.check_ranking(svg, summary)
    else:
        svg_checks.check_outcome(svg, summary)
    # The awkward name is in the chart as text, escaped, and nowhere as markup.
    if AWKWARD in summary.get("title", summary.get("path", "")):
        svg_checks.expect(b"a<b" not in raw and b"a&lt;b&amp;&quot;c&#39;" in raw,
                          f"{name}: the name is not escaped")
        shown = [svg_checks.text_of(e) for e in svg.iter() if AWKWARD in svg_checks.text_of(e)]
        svg_checks.expect(shown, f"{name}: the name does not show as text")
    height = svg_checks.number(svg.get("height"))
    svg_checks.expect(height <= 2000, f"{name}: {height} high; a chart must stay viewable")


def main():
    directory = sys.argv[1]
    with open(os.path.join(directory, "samples.json")) as f:
        charts = json.load(f)["charts"]
    svg_checks.expect(any(len(c.get("ranked", [])) == 65536 for c in charts.values()),
                      "the samples hold a ranking of 65,536 levels")
    return svg_checks.check_each(charts,
                                 lambda name, summary: check_file(directory, name, summary))


if __name__ == "__main__":
    sys.exit(main())
