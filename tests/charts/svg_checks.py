"""Checks of a chart against the summary it was drawn from, shared by the SVG and the page tests.

Each check reads the drawing back from the parsed XML: the scale from the axis line, each bar's
width, each whisker's ends and each label's text, and compares them with the numbers of the
summary, computed here on their own.
"""

import math
import re
import xml.etree.ElementTree as ET

from path_quoting import quoted_path

SVG = "{http://www.w3.org/2000/svg}"

# The charts' monospaced font at its size: a generous width per character, so that an estimate of
# where a label ends errs on the side of finding an overlap.
CHARACTER_WIDTH = 0.62
ASCENT = 0.8
DESCENT = 0.25
# Coordinates carry three decimals.
TOLERANCE = 0.002


class CheckFailure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise CheckFailure(message)


def check_each(items, check_one):
    """check_one(name, item) for each of the named `items`, in the order of their names, a line
    for each; returns the script's exit status, 1 where any failed."""
    failures = 0
    for name, item in sorted(items.items()):
        try:
            check_one(name, item)
            print(f"ok   {name}")
        except (CheckFailure, ET.ParseError) as error:
            failures += 1
            print(f"FAIL {name}: {error}")
    return 1 if failures else 0


def local(tag):
    return tag.rsplit("}", 1)[-1]


def classes(element):
    return element.get("class", "").split()


def find_class(root, tag, name):
    return [e for e in root.iter() if local(e.tag) == tag and name in classes(e)]


def text_of(element):
    return "".join(element.itertext())


def number(value):
    return float(value)


def close(a, b, what):
    expect(abs(a - b) <= TOLERANCE, f"{what}: {a} where {b} was expected")


def is_nan(value):
    return value is None or (isinstance(value, float) and math.isnan(value))


def check_self_contained(svg):
    """No script, no external resource, every url(#id) and href to an id of the chart itself."""
    ids = {e.get("id") for e in svg.iter() if e.get("id")}
    for element in svg.iter():
        name = local(element.tag)
        expect(name not in ("script", "image", "foreignObject", "style", "a", "use"),
               f"<{name}> in a chart")
        for attribute, value in element.attrib.items():
            expect(not local(attribute).startswith("on"), f"event handler {attribute}")
            if local(attribute) == "href":
                expect(value.startswith("#") and value[1:] in ids, f"reference {value}")
            for reference in re.findall(r"url\(([^)]*)\)", value):
                expect(reference.startswith("#") and reference[1:] in ids,
                       f"reference url({reference})")
            expect("http:" not in value and "https:" not in value and "@import" not in value,
                   f"external resource in {attribute}={value!r}")
        if name == "text":
            family = element.get("font-family")
            expect(family in (None, "monospace", "sans-serif", "serif"), f"font {family}")


def text_boxes(svg):
    """Each label's estimated box, from its position, anchor, font size and number of characters."""
    default_size = number(svg.get("font-size", "12"))
    boxes = []
    for element in svg.iter():
        if local(element.tag) != "text":
            continue
        size = number(element.get("font-size", default_size))
        label = text_of(element)
        width = len(label) * CHARACTER_WIDTH * size
        x = number(element.get("x"))
        y = number(element.get("y"))
        anchor = element.get("text-anchor", "start")
        left = x - width / 2 if anchor == "middle" else x - width if anchor == "end" else x
        boxes.append((left, y - ASCENT * size, left + width, y + DESCENT * size, label))
    return boxes


def mark_boxes(svg):
    """The boxes of the marks that stand for numbers: bars, segments and the half-width span."""
    boxes = []
    for element in svg.iter():
        if local(element.tag) == "rect" and {"bar", "segment", "hoeffding-band"} & set(classes(element)):
            x = number(element.get("x"))
            y = number(element.get("y"))
            boxes.append((x, y, x + number(element.get("width")), y + number(element.get("height"))))
    return boxes


def check_no_overlap(svg):
    """No two labels overlap, no label lies on a bar, and every label lies within the chart."""
    width = number(svg.get("width"))
    height = number(svg.get("height"))
    boxes = sorted(text_boxes(svg), key=lambda box: box[1])
    for box in boxes:
        for mark in mark_boxes(svg):
            overlap = box[0] < mark[2] and mark[0] < box[2] and box[1] < mark[3] and mark[1] < box[3]
            expect(not overlap, f"label {box[4]!r} {box[:4]} on a bar {mark}")
    for i, a in enumerate(boxes):
        expect(a[0] >= 0 and a[2] <= width and a[1] >= 0 and a[3] <= height,
               f"label {a[4]!r} outside the chart of {width} x {height}: {a[:4]}")
        for b in boxes[i + 1:]:
            if b[1] >= a[3]:
                break
            overlap = a[0] < b[2] and b[0] < a[2]
            expect(not overlap, f"labels overlap: {a[4]!r} {a[:4]} and {b[4]!r} {b[:4]}")


def axis_of(svg):
    axis = find_class(svg, "line", "axis")
    expect(len(axis) == 1, "one axis line")
    left = number(axis[0].get("x1"))
    return left, number(axis[0].get("x2")) - left


def shown_positions(ranked, max_rows=60, edge_rows=25):
    """The positions a chart shows, in its order: all of them, or, condensed, the levels with
    records first and then those without, the first and last edge_rows of that order."""
    count = len(ranked)
    if count <= max_rows:
        return list(range(1, count + 1))
    order = [p for p in range(1, count + 1) if ranked[p - 1]["records"] > 0] + [
        p for p in range(1, count + 1) if ranked[p - 1]["records"] == 0]
    return order[:edge_rows] + order[-edge_rows:]


def check_shown_title(svg, title, limit=110):
    """The title as shown: whole, or cut to `limit` characters with an ellipsis."""
    shown = [text_of(e) for e in find_class(svg, "text", "title")]
    expected = title if len(title) <= limit else title[:limit - 1] + "\u2026"
    expect(shown == [expected], f"shown title {shown} for {title!r}")


# The name of chart_samples' ranking_every_byte.svg: every byte value, then sequences that are
# not UTF-8.
EVERY_BYTE = b"bytes" + bytes(range(256)) + b"\xE2\x82 \xC0\xBC \xED\xA0\x80 end"

def counted(count, noun):
    """"1 level", "2 levels": a count and what it counts."""
    return f"{count:,} {noun}" + ("" if count == 1 else "s")


def check_ranking(svg, summary):
    check_self_contained(svg)
    check_no_overlap(svg)
    plot_left, plot_width = axis_of(svg)
    title = f"{summary['title']}: ranking of {summary['field']}"
    titles = [e for e in svg if local(e.tag) == "title"]
    if summary.get("everyByte"):
        title = f"{quoted_path(EVERY_BYTE)}: ranking of {summary['field']}"
        expect(len(titles) == 1 and text_of(titles[0]) == title,
               f"every byte: title {text_of(titles[0])!r}, expected {title!r}")
    else:
        expect(len(titles) == 1 and text_of(titles[0]) == title, f"title {title!r}")
    if not summary.get("everyByte"):
        check_shown_title(svg, title)

    ranked = summary["ranked"]
    subtitle = [text_of(e) for e in find_class(svg, "text", "subtitle")]
    expected = (f"{counted(len(ranked), 'level')}, {counted(summary['recordCount'], 'record')} "
                f"in {counted(summary['files'], 'file')}")
    expect(subtitle == [expected], f"subtitle {subtitle}, expected {expected!r}")
    rows = find_class(svg, "g", "level")
    positions = [int(row.get("data-position")) for row in rows]
    expect(positions == shown_positions(ranked), f"positions shown {positions[:3]}...")
    for row, position in zip(rows, positions):
        level = ranked[position - 1]
        where = f"{summary['title']} position {position}"
        expect(int(row.get("data-level")) == level["level"], f"{where}: level")
        label = [text_of(e) for e in find_class(row, "text", "level-label")]
        expect(label == [f"#{position:,}  level {level['level']}"], f"{where}: label {label}")
        counts = [text_of(e) for e in find_class(row, "text", "counts")]
        bars = find_class(row, "rect", "bar")
        whiskers = find_class(row, "path", "whisker")
        if level["records"] == 0:
            expect(not bars and not whiskers, f"{where}: a bar for a level without records")
            expect([text_of(e) for e in find_class(row, "text", "no-records")] == ["no records"],
                   f"{where}: not marked as without records")
            expect(counts == ["0/0"], f"{where}: counts {counts}")
            continue
        share = level["good"] / level["records"]
        low, high = level["exactLow"], level["exactHigh"]
        expect(len(bars) == 1, f"{where}: one bar")
        close(number(bars[0].get("x")), plot_left, f"{where}: bar start")
        close(number(bars[0].get("width")), share * plot_width, f"{where}: bar width")
        # Nothing light is drawn over the bar: it stays one piece.
        for element in row.iter():
            expect(element.get("stroke", "").upper() not in ("#FFFFFF", "WHITE"),
                   f"{where}: a white line across the bar")
        # The overall half-width as a band around the share, within the scale.
        half_width = summary["halfWidth"]
        bands = find_class(row, "rect", "hoeffding-band")
        if summary["recordCount"] > 0 and not is_nan(half_width) and math.isfinite(half_width):
            expect(len(bands) == 1, f"{where}: one Hoeffding band")
            left = max(0.0, share - half_width)
            right = min(1.0, share + half_width)
            close(number(bands[0].get("x")), plot_left + left * plot_width, f"{where}: band start")
            close(number(bands[0].get("width")), (right - left) * plot_width, f"{where}: band width")
        else:
            expect(not bands, f"{where}: a band without a half-width")
        expected = f"{level['good']:,}/{level['records']:,}  {100 * share:.4g} %"
        if is_nan(low) or is_nan(high):
            # No interval known: no whisker, and the label says no interval.
            expect(not whiskers, f"{where}: a whisker without an interval")
            expect(counts == [expected], f"{where}: counts {counts}, expected {expected!r}")
            continue
        expect(len(whiskers) == 1, f"{where}: one whisker")
        ends = [float(v) for v in re.findall(r"-?\d+(?:\.\d+)?", whiskers[0].get("d"))]
        expect(len(ends) == 9, f"{where}: whisker path {whiskers[0].get('d')}")
        close(ends[0], plot_left + low * plot_width, f"{where}: whisker low end")
        close(ends[3], plot_left + low * plot_width, f"{where}: whisker low end")
        close(ends[5], plot_left + high * plot_width, f"{where}: whisker high end")
        close(ends[6], plot_left + high * plot_width, f"{where}: whisker high end")
        bar_top = number(bars[0].get("y"))
        bar_bottom = bar_top + number(bars[0].get("height"))
        expect(bar_top < ends[4] < bar_bottom, f"{where}: whisker beside its bar")
        # The caps reach past the bar, so that both ends show on the background too.
        expect(ends[1] < bar_top and ends[2] > bar_bottom and ends[7] < bar_top
               and ends[8] > bar_bottom, f"{where}: whisker caps within the bar only")
        expect(number(whiskers[0].get("stroke-width", "1")) <= 1.5,
               f"{where}: a heavy whisker splits the bar")
        expected += f"  [{100 * low:.4g}, {100 * high:.4g}]"
        expect(counts == [expected], f"{where}: counts {counts}, expected {expected!r}")

    half_width = summary["halfWidth"]
    expect(not find_class(svg, "rect", "hoeffding-span"), "the half-width drawn from 0")
    span_label = [text_of(e) for e in find_class(svg, "text", "hoeffding-label")]
    expect(len(span_label) == 1, "one Hoeffding label")
    expect(f"all {summary['recordCount']:,} records" in span_label[0], "records in the label")
    if summary["recordCount"] == 0:
        expect(span_label[0].startswith("none without records"),
               f"a half-width without records: {span_label}")
    else:
        expect(span_label[0].startswith(f"\u00b1{100 * half_width:.4g} %"),
               f"Hoeffding label {span_label}")
        expect((half_width > 1) == ("off the scale" in span_label[0]),
               f"a span beyond the scale not said: {span_label}")

    condensed = [text_of(e) for e in find_class(svg, "text", "condensed")]
    omitted = [text_of(e) for e in find_class(svg, "text", "omitted")]
    count = len(ranked)
    if count > 60:
        expect(len(condensed) == 1 and f"{count - 50:,} levels omitted" in condensed[0],
               f"condensing not said: {condensed}")
        expect(len(omitted) == 1 and f"{count - 50:,} levels omitted" in omitted[0],
               f"omitted row {omitted}")
    else:
        expect(not condensed and not omitted, "a short ranking condensed")


# The Okabe-Ito palette, which people who do not tell red from green tell apart, and greys.
OKABE_ITO = {"#000000", "#E69F00", "#56B4E9", "#009E73", "#F0E442", "#0072B2", "#D55E00",
             "#CC79A7"}


def luminance(colour):
    """Relative luminance of "#RRGGBB", as a printer in black and white would render it."""
    def linear(channel):
        c = int(channel, 16) / 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(colour[i:i + 2]) for i in (1, 3, 5))
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def fill_look(svg, fill):
    """A fill as colour and hatching: a plain colour, or a pattern's ground and its lines."""
    if not fill.startswith("url(#"):
        return fill.upper(), ()
    pattern = [e for e in svg.iter() if e.get("id") == fill[5:-1]]
    expect(len(pattern) == 1, f"pattern {fill}")
    ground = [e.get("fill").upper() for e in pattern[0] if local(e.tag) == "rect"]
    lines = tuple((pattern[0].get("patternTransform"), len([e for e in pattern[0]
                                                            if local(e.tag) == "line"])))
    return ground[0], lines


def check_outcome_fills(svg):
    """Good, Bad and Id tell apart in colour, in grey and by their hatching."""
    looks = {}
    for outcome in ("good", "bad", "id"):
        segments = [e for e in find_class(svg, "rect", "segment") if outcome in classes(e)]
        fills = {e.get("fill") for e in segments}
        expect(len(fills) <= 1, f"{outcome} drawn in several fills")
        if fills:
            looks[outcome] = fill_look(svg, fills.pop())
    for outcome, (colour, _) in looks.items():
        expect(colour in OKABE_ITO or colour[1:3] == colour[3:5] == colour[5:7],
               f"{outcome} colour {colour} is neither Okabe-Ito nor grey")
    greys = sorted(luminance(colour) for colour, _ in looks.values())
    expect(all(b - a >= 0.15 for a, b in zip(greys, greys[1:])),
           f"outcome fills too alike in grey: {greys}")
    hatchings = [hatching for _, hatching in looks.values()]
    expect(len(set(hatchings)) == len(hatchings), f"outcome hatchings alike: {hatchings}")


def probability_text(value):
    return "n/a" if is_nan(value) else "%.4g" % value


def check_outcome(svg, summary):
    check_self_contained(svg)
    check_no_overlap(svg)
    check_outcome_fills(svg)
    plot_left, plot_width = axis_of(svg)
    title = f"{summary['path']}: outcome test"
    titles = [e for e in svg if local(e.tag) == "title"]
    expect(len(titles) == 1 and text_of(titles[0]) == title, f"title {title!r}")
    check_shown_title(svg, title)

    subtitle = [text_of(e) for e in find_class(svg, "text", "subtitle")]
    expected = counted(summary["records"], "record")
    if summary["skipped"] > 0:
        expected += (f", {summary['skipped']:,} skipped (scale value none of 2, 4, 8, 16, 32)")
    expected += "; shares of Good, Bad and Id per scale value"
    expect(subtitle == [expected], f"subtitle {subtitle}, expected {expected!r}")

    rows = find_class(svg, "g", "scale")
    expect([int(r.get("data-scale")) for r in rows] == [s["scale"] for s in summary["scales"]],
           "one row per scale value, in order")
    for row, scale in zip(rows, summary["scales"]):
        where = f"{summary['path']} scale {scale['scale']}"
        segments = find_class(row, "rect", "segment")
        total = scale["total"]
        if total == 0:
            expect(not segments, f"{where}: segments for a scale value without records")
            expect([text_of(e) for e in find_class(row, "text", "no-records")] == ["no records"],
                   f"{where}: not marked as without records")
            continue
        x = plot_left
        for outcome in ("good", "bad", "id"):
            drawn = [s for s in segments if outcome in classes(s)]
            width = scale[outcome] / total * plot_width
            if scale[outcome] == 0:
                expect(not drawn, f"{where}: a {outcome} segment for no records")
                continue
            expect(len(drawn) == 1, f"{where}: one {outcome} segment")
            close(number(drawn[0].get("x")), x, f"{where}: {outcome} start")
            close(number(drawn[0].get("width")), width, f"{where}: {outcome} width")
            x += width
        close(x, plot_left + plot_width, f"{where}: the segments fill the bar")
        parts = [f"{name} {scale[key]:,} ({100 * scale[key] / total:.4g} %)"
                 for name, key in (("Good", "good"), ("Bad", "bad"), ("Id", "id"))]
        expected = "  ".join(parts) + f"  of {total:,}"
        counts = [text_of(e) for e in find_class(row, "text", "counts")]
        expect(counts == [expected], f"{where}: counts {counts}, expected {expected!r}")
        fraction = [text_of(e) for e in find_class(row, "text", "fraction")]
        expected = f"simulated {probability_text(scale['fraction'])} ({scale['trials']:,} configurations)"
        expect(fraction == [expected], f"{where}: fraction {fraction}, expected {expected!r}")
        probability = [text_of(e) for e in find_class(row, "text", "probability")]
        expected = f"exact {probability_text(scale['exactProbability'])}"
        expect(probability == [expected], f"{where}: probability {probability}")
