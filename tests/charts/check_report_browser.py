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
        screenshot = os.path.join(work, "report.png")
        status, _, log = check_browser.run_chromium(
            binary, os.path.join(work, "profile"),
            [f"--screenshot={screenshot}", "--window-size=1280,1600", "--hide-scrollbars", url])
        if status != 0 or not os.path.exists(screenshot):
            print(log)
            problems.append(f"chromium failed with exit status {status}")
        else:
            check_browser.check_log(log, problems, "report")
            check_browser.check_screenshot(screenshot, problems, "report")

        status, dom, log = check_browser.run_chromium(binary, os.path.join(work, "profile-dom"),
                                                      ["--dump-dom", url])
        if status != 0:
            print(log)
            problems.append(f"chromium --dump-dom failed with exit status {status}")
        check_browser.check_log(log, problems, "report DOM")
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
    for problem in problems:
        print("FAIL " + problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
