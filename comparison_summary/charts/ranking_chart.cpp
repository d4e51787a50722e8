/*
 * Draws a ranking as an SVG document written straight to the stream, from top to bottom. The main
 * function fixes the order of the rows and the total height before it opens the chart, since the
 * height stands in the opening tag. It then writes the titles, the scale, a row for each shown
 * level, the overall half-width and the key. SVG paints later elements over earlier ones, so the
 * grid has to come before the bars. The same chart options must reach the opening call and each
 * patterned shape, as both build the pattern ids from them.
 */
#include "ranking_chart.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "markup_text.h"
#include "shown_title.h"

namespace {

// The layout, in SVG units. The label columns are wide enough for the longest label they can
// hold (a 32-bit level and position; counts up to 10^15), so nothing runs into the bars.
constexpr double chartWidth = 1240;
constexpr double labelLeft = 10;
constexpr double plotLeft = 250;
constexpr double plotWidth = 460;  // 0 % to 100 %
// 250 + 460 + 12 = 722, which leaves 518 of the 1240 units for the counts label: 69 characters at
// 7.5 units each.
constexpr double countsLeft = plotLeft + plotWidth + 12;
constexpr double rowHeight = 22;
constexpr double barHeight = 14;
// Holds the title, the subtitle, the condensed notice, the column titles and the tick figures,
// whose baselines lie at 26, 46, 64, 84 and 104, and the axis line at 112. A further line here
// needs a larger height.
constexpr double headerHeight = 118;
constexpr double footerHeight = 96;
// The title is set at size 16, where a character takes 7.5 * 16 / 12 = 10 units: 110 characters
// are 1100 units, within the chart's 1240.
constexpr std::size_t titleCharacters = 110;

// Maps a share from 0 to 1 to its x: 0.25 gives 250 + 460 * 0.25 = 365. A value outside the range
// lands on the nearer end of the scale, so bands and whiskers cannot leave the plot. Callers test
// values that may be NaN or infinite before they pass them.
double xOf(double fraction) {
    return plotLeft + plotWidth * std::clamp(fraction, 0.0, 1.0);
}

// `halfWidth` is the overall Hoeffding half-width, drawn as a band around the level's share; NaN
// for none.
void writeLevelRow(std::ostream& out, const LevelSummary& level, std::size_t position, double top,
                   double halfWidth, const ChartOptions& options) {
    const double middle = top + rowHeight / 2;
    // A third of the font size below the middle, 4 units, so that the text looks centred on the
    // bar: a row at 118 has its middle at 129 and its baseline at 133.
    const double baseline = middle + chartFontSize / 3;
    out << "<g class=\"level\" data-position=\"" << position << "\" data-level=\"" << level.level
        << "\">\n";
    writeChartText(out, "level-label", labelLeft, baseline,
                   "#" + formatCount(static_cast<std::int64_t>(position)) + "  level " +
                       std::to_string(level.level));
    if (level.records == 0) {
        // No share to draw: a bar here would be the 1e+06 % of the text report.
        out << "<rect class=\"no-records-mark\" x=\"" << formatCoordinate(plotLeft) << "\" y=\""
            << formatCoordinate(middle - barHeight / 2) << "\" width=\""
            << formatCoordinate(plotWidth) << "\" height=\"" << formatCoordinate(barHeight)
            << "\" fill=\"none\" stroke=\"" << chart_colour::grid
            << "\" stroke-dasharray=\"4 3\"/>\n";
        writeChartText(out, "no-records", plotLeft + 8, baseline, "no records",
                       " font-style=\"italic\"");
        writeChartText(out, "counts", countsLeft, baseline, "0/0");
        out << "</g>\n";
        return;
    }
    // The return above keeps the divisor from being 0. The conversions come before the division,
    // which would otherwise drop the fraction: 3 of 4 gives 0.75 and a bar 345 units wide.
    const double share = static_cast<double>(level.good) / static_cast<double>(level.records);
    out << "<rect class=\"bar\" x=\"" << formatCoordinate(plotLeft) << "\" y=\""
        << formatCoordinate(middle - barHeight / 2) << "\" width=\""
        << formatCoordinate(xOf(share) - plotLeft) << "\" height=\"" << formatCoordinate(barHeight)
        << "\" fill=\"" << chart_colour::good << "\"/>\n";
    if (std::isfinite(halfWidth)) {
        // Over the bar's end, half see-through, so that the bar's end still shows inside it.
        const double left = xOf(share - halfWidth);
        // The width is the difference of the two clamped ends, not twice the half-width, so a band
        // near an end of the scale is cut there. A share of 0.95 with a half-width of 0.1 runs
        // from 641 to 710: 69 units, not 92.
        out << "<rect class=\"hoeffding-band\" x=\"" << formatCoordinate(left) << "\" y=\""
            << formatCoordinate(middle - barHeight / 2 - 2) << "\" width=\""
            << formatCoordinate(xOf(share + halfWidth) - left) << "\" height=\""
            << formatCoordinate(barHeight + 4) << "\" fill=\"" << patternFill(options, "span")
            << "\" fill-opacity=\"0.55\" stroke=\"" << chart_colour::span
            << "\" stroke-width=\"1\"/>\n";
    }
    std::string label = formatCount(level.good) + "/" + formatCount(level.records) + "  " +
                        formatPercent(share) + " %";
    // Both ends must be finite, or the row gets neither the whisker nor the bracketed figures; the
    // counts and the share are still written.
    if (std::isfinite(level.exactLow) && std::isfinite(level.exactHigh)) {
        const double low = xOf(level.exactLow);
        const double high = xOf(level.exactHigh);
        const double capTop = middle - barHeight / 2 - 3;
        const double capBottom = middle + barHeight / 2 + 3;
        // A thin dark line along the bar's middle: it reads on the blue of the bar and on the white
        // beside it, and leaves the bar one piece. The caps reach past the bar's edges, so that
        // each end shows also where it lies on the bar.
        out << "<path class=\"whisker\" d=\"M" << formatCoordinate(low) << ' '
            << formatCoordinate(capTop) << "V" << formatCoordinate(capBottom) << "M"
            << formatCoordinate(low) << ' ' << formatCoordinate(middle) << "H"
            << formatCoordinate(high) << "M" << formatCoordinate(high) << ' '
            << formatCoordinate(capTop) << "V" << formatCoordinate(capBottom)
            << "\" fill=\"none\" stroke=\"" << chart_colour::ink
            << "\" stroke-width=\"1\" stroke-linecap=\"butt\"/>\n";
        label +=
            "  [" + formatPercent(level.exactLow) + ", " + formatPercent(level.exactHigh) + "]";
    }
    writeChartText(out, "counts", countsLeft, baseline, label);
    out << "</g>\n";
}

}  // namespace

// Works in two passes: the first settles which levels are shown and how many rows they take, the
// second writes. The number of rows enters both the height of the chart and the end of the grid
// lines, so the row loops must advance by exactly that many.
void writeRankingChart(std::ostream& out, const RankingSummary& ranking,
                       const ChartOptions& options) {
    const std::size_t levels = ranking.ranked.size();
    const bool condensed = levels > rankingMaxRows;
    // The ranking puts the levels without records first (at the report's 1e+06 %); a condensed
    // chart would spend its rows on them, so it shows the levels with records first.
    std::vector<std::size_t> order;
    // Uncondensed, this takes each index and `order` is simply 0, 1, 2 and so on. Condensed, it
    // takes the levels with records and the next loop appends the rest, so in both cases `order`
    // ends with one entry per level and keeps the ranked order within each group.
    for (std::size_t i = 0; i < levels; ++i) {
        if (!condensed || ranking.ranked[i].records > 0) {
            order.push_back(i);
        }
    }
    for (std::size_t i = 0; condensed && i < levels; ++i) {
        if (ranking.ranked[i].records == 0) {
            order.push_back(i);
        }
    }
    const std::size_t shownFirst = condensed ? rankingEdgeRows : levels;
    const std::size_t shownLast = condensed ? rankingEdgeRows : 0;
    // Cannot wrap below zero: a condensed ranking has at least 61 levels, so 61 - 25 - 25 = 11 is
    // the smallest result, and the two ends never overlap. Uncondensed, it is 0.
    const std::size_t omitted = levels - shownFirst - shownLast;
    // The extra row is the line that tells how many levels are left out, so a condensed chart has
    // 25 + 25 + 1 = 51 rows.
    const std::size_t rows = shownFirst + shownLast + (condensed ? 1 : 0);
    // An empty ranking still gets the height of one row, where "no levels" is written: 118 + 22 +
    // 96 = 236. Condensed, it is 118 + 22 * 51 + 96 = 1336 for any number of levels.
    const double height = headerHeight +
                          rowHeight * static_cast<double>(std::max<std::size_t>(rows, 1)) +
                          footerHeight;

    // The whole title goes into the <title> element; only the drawn one is shortened.
    const std::string title = shownTitle(ranking) + ": ranking of " + ranking.field;
    beginChart(out, options, chartWidth, height, title);
    writeChartText(out, "title", labelLeft, 26, shortenText(title, titleCharacters),
                   " font-size=\"16\" font-weight=\"bold\"");
    std::string subtitle = formatCount(static_cast<std::int64_t>(levels)) +
                           (levels == 1 ? " level, " : " levels, ") +
                           formatCount(ranking.recordCount) +
                           (ranking.recordCount == 1 ? " record in " : " records in ") +
                           formatCount(static_cast<std::int64_t>(ranking.files.size())) +
                           (ranking.files.size() == 1 ? " file" : " files");
    writeChartText(out, "subtitle", labelLeft, 46, subtitle);
    if (condensed) {
        writeChartText(
            out, "condensed", labelLeft, 64,
            "Condensed: the levels with records first, in ranked order; " +
                formatCount(static_cast<std::int64_t>(shownFirst)) + " shown at each end, " +
                formatCount(static_cast<std::int64_t>(omitted)) + " levels omitted between them.",
            " font-weight=\"bold\"");
    }

    // The scale: a tick and a grid line every 25 %, across the rows.
    const double rowsTop = headerHeight;
    // Uses the same minimum of one row as the height above; the two must agree, or the footer
    // would not fit below the rows.
    const double rowsBottom =
        rowsTop + rowHeight * static_cast<double>(std::max<std::size_t>(rows, 1));
    writeChartText(out, "axis-title", plotLeft, 84,
                   "Good share, % (bar); exact interval (whisker)");
    out << "<line class=\"axis\" x1=\"" << formatCoordinate(plotLeft) << "\" x2=\""
        << formatCoordinate(plotLeft + plotWidth) << "\" y1=\"" << formatCoordinate(rowsTop - 6)
        << "\" y2=\"" << formatCoordinate(rowsTop - 6) << "\" stroke=\"" << chart_colour::ink
        << "\"/>\n";
    // Counts in whole percent, so that the last step is exactly 100. The lines fall at 250, 365,
    // 480, 595 and 710.
    for (int percent = 0; percent <= 100; percent += 25) {
        const double x = xOf(percent / 100.0);
        out << "<line class=\"grid\" x1=\"" << formatCoordinate(x) << "\" x2=\""
            << formatCoordinate(x) << "\" y1=\"" << formatCoordinate(rowsTop - 10) << "\" y2=\""
            << formatCoordinate(rowsBottom) << "\" stroke=\"" << chart_colour::grid
            << "\" stroke-dasharray=\"2 3\"/>\n";
        writeChartText(out, "tick", x, rowsTop - 14, std::to_string(percent),
                       " text-anchor=\"middle\"");
    }
    writeChartText(out, "counts-title", countsLeft, 84, "good/records  share  [exact interval]");

    if (levels == 0) {
        writeChartText(out, "no-levels", plotLeft + 8, rowsTop + rowHeight / 2 + chartFontSize / 3,
                       "no levels", " font-style=\"italic\"");
    }
    const bool hasHalfWidth = ranking.recordCount > 0 && std::isfinite(ranking.halfWidth);
    // NaN tells writeLevelRow to leave the band out, so one test here decides for the rows and for
    // the figure below them.
    const double bandHalfWidth =
        hasHalfWidth ? ranking.halfWidth : std::numeric_limits<double>::quiet_NaN();
    double top = rowsTop;
    // `shown` counts along `order`, while `i` is the place in the full ranking. The label uses i +
    // 1, so a level keeps its true position when the chart is condensed: if the first three levels
    // have no records, the first row reads "#4". Each call moves `top` down one row, so calls must
    // follow the order on the page.
    const auto row = [&](std::size_t shown) {
        const std::size_t i = order[shown];
        writeLevelRow(out, ranking.ranked[i], i + 1, top, bandHalfWidth, options);
        top += rowHeight;
    };
    for (std::size_t k = 0; k < shownFirst; ++k) {
        row(k);
    }
    if (condensed) {
        // The escapes are the UTF-8 bytes of an ellipsis, in keeping with the encoding the XML
        // declaration names.
        writeChartText(out, "omitted", plotLeft + plotWidth / 2,
                       top + rowHeight / 2 + chartFontSize / 3,
                       "\xE2\x80\xA6 " + formatCount(static_cast<std::int64_t>(omitted)) +
                           " levels omitted \xE2\x80\xA6",
                       " text-anchor=\"middle\" font-style=\"italic\"");
        top += rowHeight;
        // The tail of `order`: with 61 levels, entries 36 to 60. If 25 or more levels lack
        // records, these rows are all empty ones.
        for (std::size_t k = levels - shownLast; k < levels; ++k) {
            row(k);
        }
    }

    // The overall half-width is drawn as a band around each share above; here its figure.
    const double spanTop = rowsBottom + 16;
    const double spanBaseline = spanTop + 5 + chartFontSize / 3;
    writeChartText(out, "hoeffding-title", labelLeft, spanBaseline, "Overall Hoeffding half-width");
    // Without records there is no half-width (the formula gives infinity): no band, and it says so.
    std::string spanLabel = "none without records";
    if (hasHalfWidth) {
        spanLabel = "\xC2\xB1" + formatPercent(ranking.halfWidth) + " %";
        // The half-width is a fraction, so above 1 it exceeds the whole scale: the band of each
        // share is clamped at both ends and fills the plot.
        if (ranking.halfWidth > 1) {
            spanLabel += " (off the scale)";
        }
    }
    spanLabel += ", all " + formatCount(ranking.recordCount) + " records, delta " +
                 formatProbability(100.0 * ranking.delta) + " %";
    writeChartText(out, "hoeffding-label", countsLeft, spanBaseline, spanLabel);

    // The key: each mark beside what it stands for.
    const double keyTop = spanTop + 30;
    const double keyMiddle = keyTop + 5;
    const double keyBaseline = keyMiddle + chartFontSize / 3;
    double x = labelLeft;
    // Writes at the running `x`, then moves it past the text and a gap of 24 units: "Good share"
    // takes 10 * 7.5 + 24 = 99. The width comes from the number of bytes, so a non-ASCII text
    // would reserve too much room.
    const auto keyText = [&](const std::string& text) {
        writeChartText(out, "key", x, keyBaseline, text);
        x += chartCharacterWidth * static_cast<double>(text.size()) + 24;
    };
    out << "<rect class=\"key-bar\" x=\"" << formatCoordinate(x) << "\" y=\""
        << formatCoordinate(keyTop) << "\" width=\"24\" height=\"10\" fill=\"" << chart_colour::good
        << "\"/>\n";
    // 24 units for the mark and 6 before its text; the other marks of the key keep the same step.
    x += 30;
    keyText("Good share");
    // Lower-case path commands are relative: each cap runs 12 units down from keyTop - 1, which
    // centres it on the line at keyTop + 5.
    out << "<path class=\"key-whisker\" d=\"M" << formatCoordinate(x) << ' '
        << formatCoordinate(keyTop - 1) << "v12M" << formatCoordinate(x) << ' '
        << formatCoordinate(keyMiddle) << "h24M" << formatCoordinate(x + 24) << ' '
        << formatCoordinate(keyTop - 1) << "v12\" fill=\"none\" stroke=\"" << chart_colour::ink
        << "\" stroke-width=\"1\"/>\n";
    x += 30;
    keyText("exact interval, confidence " + formatProbability(100.0 - 100.0 * ranking.delta) +
            " %");
    out << "<rect class=\"key-span\" x=\"" << formatCoordinate(x) << "\" y=\""
        << formatCoordinate(keyTop) << "\" width=\"24\" height=\"10\" fill=\""
        << patternFill(options, "span") << "\" fill-opacity=\"0.55\" stroke=\""
        << chart_colour::span << "\" stroke-width=\"1\"/>\n";
    x += 30;
    keyText("overall half-width around the share");
    out << "<rect class=\"key-empty\" x=\"" << formatCoordinate(x) << "\" y=\""
        << formatCoordinate(keyTop) << "\" width=\"24\" height=\"10\" fill=\"none\" stroke=\""
        << chart_colour::grid << "\" stroke-dasharray=\"4 3\"/>\n";
    x += 30;
    keyText("level without records");
    endChart(out);
}
