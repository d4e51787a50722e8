"""The page of a results folder in a real browser: headless chromium renders it, and the test
checks that it rendered (a screenshot that is not blank and shows the charts' colours), that the
DOM holds the expected number of charts, and that the browser logged no console message (the page
has no script, so any message is an error: a resource it tried to fetch, markup it rejected).
Two charts of their own files are rendered and checked the same way.

Exits 77 (ctest's skip) when chromium is not installed.

usage: check_browser.py SAMPLES_DIR
"""

import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

SKIP = 77
# The Okabe-Ito blue of the Good bars and segments.
GOOD_BLUE = (0x00, 0x72, 0xB2)


def chromium():
    for candidate in (shutil.which("chromium"), "/usr/bin/chromium"):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    return None


def run_chromium(binary, profile, arguments):
    command = [binary, "--headless", "--disable-gpu", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               f"--user-data-dir={profile}", "--enable-logging=stderr", "--v=0"]
    if os.geteuid() == 0:
        command.append("--no-sandbox")
    result = subprocess.run(command + arguments, capture_output=True, timeout=90)
    return result.returncode, result.stdout.decode("utf-8", "replace"), result.stderr.decode(
        "utf-8", "replace")


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def decode_png(data):
    """The pixels of an 8-bit RGB or RGBA PNG as a list of rows of bytes, unfiltered."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    position = 8
    idat = []
    width = height = channels = None
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        chunk = data[position + 8:position + 8 + length]
        position += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunk)
            if depth != 8 or colour not in (2, 6) or interlace != 0:
                raise ValueError(f"unexpected PNG format: depth {depth}, colour type {colour}")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat.append(chunk)
        elif kind == b"IEND":
            break
    raw = zlib.decompress(b"".join(idat))
    stride = width * channels
    rows = []
    previous = bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        line = bytearray(raw[start + 1:start + 1 + stride])
        if kind == 1:
            for i in range(channels, stride):
                line[i] = (line[i] + line[i - channels]) & 0xFF
        elif kind == 2:
            line = bytearray((a + b) & 0xFF for a, b in zip(line, previous))
        elif kind == 3:
            for i in range(stride):
                left = line[i - channels] if i >= channels else 0
                line[i] = (line[i] + ((left + previous[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                left = line[i - channels] if i >= channels else 0
                upper_left = previous[i - channels] if i >= channels else 0
                line[i] = (line[i] + paeth(left, previous[i], upper_left)) & 0xFF
        elif kind != 0:
            raise ValueError(f"unknown PNG filter {kind}")
        rows.append(bytes(line))
        previous = line
    return width, height, channels, rows


def check_screenshot(path, problems, what):
    with open(path, "rb") as f:
        width, height, channels, rows = decode_png(f.read())
    pixels = set()
    white = 0
    for row in rows:
        for i in range(0, len(row), channels):
            pixel = row[i:i + 3]
            pixels.add(pixel)
            white += pixel == b"\xff\xff\xff"
    total = width * height
    print(f"{what}: screenshot {width} x {height}, {len(pixels)} distinct colours, "
          f"{100 * (total - white) / total:.1f} % not white")
    if len(pixels) < 16:
        problems.append(f"{what}: the screenshot looks blank: {len(pixels)} distinct colours")
    if total - white < total // 100:
        problems.append(f"{what}: the screenshot is nearly all white")
    if bytes(GOOD_BLUE) not in pixels:
        problems.append(f"{what}: no bar in the screenshot (its blue is missing)")


def check_log(log, problems, what):
    for line in log.splitlines():
        if "CONSOLE" in line or "net::ERR" in line or "Failed to load" in line:
            problems.append(f"{what}: console: {line}")


def check_screenshot_of(binary, profile, url, size, screenshot, problems, what):
    """Chromium's screenshot of `url` at `size` (WIDTH,HEIGHT) in the file `screenshot`: the run,
    its log and the picture checked."""
    status, _, log = run_chromium(binary, profile, [f"--screenshot={screenshot}",
                                                    f"--window-size={size}", "--hide-scrollbars",
                                                    url])
    if status != 0 or not os.path.exists(screenshot):
        print(log)
        problems.append(f"{what}: chromium failed with exit status {status}")
        return
    check_log(log, problems, what)
    check_screenshot(screenshot, problems, what)


def dom_of(binary, profile, url, problems, what):
    """The DOM of `url` as chromium builds it, the run and its log checked."""
    status, dom, log = run_chromium(binary, profile, ["--dump-dom", url])
    if status != 0:
        print(log)
        problems.append(f"chromium --dump-dom failed with exit status {status}")
    check_log(log, problems, what)
    return dom


def report_problems(problems):
    """Prints the problems; returns the script's exit status."""
    for problem in problems:
        print("FAIL " + problem)
    return 1 if problems else 0


def main():
    directory = sys.argv[1]
    page = os.path.join(directory, "report.html")
    binary = chromium()
    if binary is None:
        print("chromium is not installed: skipped")
        return SKIP
    with open(os.path.join(directory, "samples.json")) as f:
        report = json.load(f)["pages"]["report.html"]
    sections = [s for f in report["families"] for s in f["sections"]] + report["outcomes"]
    charts = sum("failure" not in s for s in sections)

    problems = []
    with tempfile.TemporaryDirectory() as work:
        renders = [("report.html", "1280,1600"), ("ranking_many_levels.svg", "1240,1400"),
                   ("outcome_loss.svg", "1120,460")]
        for number, (name, size) in enumerate(renders):
            url = "file://" + os.path.abspath(os.path.join(directory, name))
            check_screenshot_of(binary, os.path.join(work, f"profile-{number}"), url, size,
                                os.path.join(work, f"{number}.png"), problems, name)
        dom = dom_of(binary, os.path.join(work, "profile-dom"), "file://" + os.path.abspath(page),
                     problems, "report.html DOM")

    svg_count = dom.count("<svg")
    print(f"DOM: {svg_count} charts, {charts} expected")
    if svg_count != charts:
        problems.append(f"the DOM holds {svg_count} charts, {charts} expected")
    if dom.count('class="failure"') != len(sections) - charts:
        problems.append("the DOM does not show every failure")
    return report_problems(problems)


if __name__ == "__main__":
    sys.exit(main())
