"""The page that `comparison_summary report examples` writes, rendered by headless chromium: the
screenshot is not blank and shows the bars' blue, the DOM holds one chart per ranking and outcome
test of the bundled examples, and the browser logged no console message.

Exits 77 (ctest's skip) when chromium is not installed.

usage: check_report_browser.py COMPARISON_SUMMARY EXAMPLES_DIR
"""

import os
import sys
import tempfile

import check_browser
import program_runner

# Three families of three fields, and the two outcome files.
EXPECTED_CHARTS = 3 * 3 + 2


def main():
    command, examples = sys.argv[1:3]
    binary = check_browser.chromium()
    if binary is None:
        print("chromium is not installed: skipped")
        return check_browser.SKIP
    problems = []
    with tempfile.TemporaryDirectory() as work:
        page = os.path.join(work, "report.html")
        result = program_runner.run(command, ["report", os.path.basename(examples), "-o", page],
                                    cwd=os.path.dirname(os.path.abspath(examples)),
                                    capture_output=True)
        if result.returncode != 0:
            print(result.stderr.decode())
            return 1
        url = "file://" + page
        check_browser.check_screenshot_of(binary, os.path.join(work, "profile"), url, "1280,1600",
                                          os.path.join(work, "report.png"), problems, "report")
        dom = check_browser.dom_of(binary, os.path.join(work, "profile-dom"), url, problems,
                                   "report DOM")
        charts = dom.count("<svg")
        print(f"DOM: {charts} charts, {EXPECTED_CHARTS} expected")
        if charts != EXPECTED_CHARTS:
            problems.append(f"the DOM holds {charts} charts, {EXPECTED_CHARTS} expected")
        if 'class="failure"' in dom:
            problems.append("a failure on the page of the examples")
        # The summary of the nine rankings, and the overall half-width as a band on each level.
        summary = dom.split('<table class="summary">', 1)[-1].split("</table>", 1)[0]
        if summary.count("<tr>") != 1 + 3 * 3:
            problems.append(f"the summary table has {summary.count('<tr>')} rows")
        bands = dom.count('class="hoeffding-band"')
        if bands != 3 * (5 + 3 + 2):
            problems.append(f"{bands} Hoeffding bands, one per level of the nine rankings expected")
        if "Made " in dom or "UTC" in dom:
            problems.append("a time on a page that was not asked for one")
    return check_browser.report_problems(problems)


if __name__ == "__main__":
    sys.exit(main())
