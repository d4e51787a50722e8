/*
 * Draws an outcome test as an SVG chart with one stacked bar per scale value, split into Good, Bad
 * and Id. writeOutcomeChart() works from top to bottom: it sizes the chart from the number of
 * scales, then writes titles, legend, grid and axis, and lastly lets writeScaleRow() draw each row
 * at the height it is given. Later elements are painted over earlier ones, so the grid has to come
 * before the bars. The same options must reach the legend and the rows, because the pattern fills
 * are looked up through them.
 */
#include "outcome_chart.h"

#include <string>

#include "markup_text.h"
#include "quoted_path.h"

namespace {

constexpr double chartWidth = 1120;
constexpr double labelLeft = 10;
constexpr double plotLeft = 110;
constexpr double plotWidth = 600;  // 0 % to 100 %
// Comes to 722, just right of the bar's end at 710, which leaves 398 units for the figures beside
// it.
constexpr double figuresLeft = plotLeft + plotWidth + 12;
// Has to hold the bar, from 6 to 26 below the row's top, and the line of counts at 42; a smaller
// value would push the counts towards the next bar.
constexpr double rowHeight = 52;
constexpr double barHeight = 20;
// The title, subtitle and legend stand at fixed heights down to 70, so this must stay above that,
// with room for the grid's start 4 units higher than the rows.
constexpr double headerHeight = 96;
constexpr double footerHeight = 44;
constexpr std::size_t titleCharacters = 110;

// An outcome that did not occur has no segment: a rectangle of no width would still show its
// outline as a stray line.
void writeSegment(std::ostream& out, const char* outcome, double x, double width, double top,
                  const std::string& fill) {
    if (width <= 0) {
        return;
    }
    out << "<rect class=\"segment " << outcome << "\" x=\"" << formatCoordinate(x) << "\" y=\""
        << formatCoordinate(top) << "\" width=\"" << formatCoordinate(width) << "\" height=\""
        << formatCoordinate(barHeight) << "\" fill=\"" << fill << "\" stroke=\""
        << chart_colour::ink << "\" stroke-width=\"0.6\"/>\n";
}

// Needs a total above zero, which writeScaleRow() makes sure of by returning early. Good with 2 of
// 3 gives "Good 2 (66.67 %)".
std::string countAndPercent(const char* name, std::int64_t count, std::int64_t total) {
    return std::string(name) + " " + formatCount(count) + " (" +
           formatPercent(static_cast<double>(count) / static_cast<double>(total)) + " %)";
}

void writeScaleRow(std::ostream& out, const ScaleSummary& scale, const ChartOptions& options,
                   double top) {
    const double barTop = top + 6;
    // Text is placed by its baseline, so a third of the font size is added to the bar's middle to
    // centre the letters on it.
    const double baseline = barTop + barHeight / 2 + chartFontSize / 3;
    out << "<g class=\"scale\" data-scale=\"" << scale.scale << "\">\n";
    writeChartText(out, "scale-label", labelLeft, baseline, "scale " + std::to_string(scale.scale),
                   " font-weight=\"bold\"");
    // Leaves before the divisions by the total. The group opened above has to be closed on this
    // path too, or the markup would be unbalanced.
    if (scale.total <= 0) {
        out << "<rect class=\"no-records-mark\" x=\"" << formatCoordinate(plotLeft) << "\" y=\""
            << formatCoordinate(barTop) << "\" width=\"" << formatCoordinate(plotWidth)
            << "\" height=\"" << formatCoordinate(barHeight) << "\" fill=\"none\" stroke=\""
            << chart_colour::grid << "\" stroke-dasharray=\"4 3\"/>\n";
        writeChartText(out, "no-records", plotLeft + 8, baseline, "no records",
                       " font-style=\"italic\"");
        out << "</g>\n";
        return;
    }
    // Widths from the counts, so that the three segments always fill the bar exactly.
    const double total = static_cast<double>(scale.total);
    // With counts 1, 2 and 1 of 4 the widths are 150, 300 and 150, so the segments start at 110,
    // 260 and 560 and end at 710. This holds as long as the three counts add up to the total.
    const double goodWidth = plotWidth * static_cast<double>(scale.good) / total;
    const double badWidth = plotWidth * static_cast<double>(scale.bad) / total;
    const double idWidth = plotWidth * static_cast<double>(scale.id) / total;
    writeSegment(out, "good", plotLeft, goodWidth, barTop, chart_colour::good);
    writeSegment(out, "bad", plotLeft + goodWidth, badWidth, barTop, patternFill(options, "bad"));
    writeSegment(out, "id", plotLeft + goodWidth + badWidth, idWidth, barTop,
                 patternFill(options, "id"));
    writeChartText(out, "counts", plotLeft, barTop + barHeight + 16,
                   countAndPercent("Good", scale.good, scale.total) + "  " +
                       countAndPercent("Bad", scale.bad, scale.total) + "  " +
                       countAndPercent("Id", scale.id, scale.total) + "  of " +
                       formatCount(scale.total));
    writeChartText(out, "fraction", figuresLeft, baseline - 7,
                   "simulated " + formatProbability(scale.fraction) + " (" +
                       formatCount(scale.trials) + " configurations)");
    writeChartText(out, "probability", figuresLeft, baseline + 9,
                   "exact " + formatProbability(scale.exactProbability));
    out << "</g>\n";
}

}  // namespace

void writeOutcomeChart(std::ostream& out, const OutcomeSummary& outcome,
                       const ChartOptions& options) {
    const std::size_t rows = outcome.scales.size();
    // Without scales the height of one row is kept for the message: 96 + 52 + 44 = 192.
    const double height =
        headerHeight + rowHeight * static_cast<double>(rows == 0 ? 1 : rows) + footerHeight;
    // beginChart() gets the full title; only the visible line is shortened.
    const std::string title = quotedPath(outcome.file.path) + ": outcome test";
    beginChart(out, options, chartWidth, height, title);
    writeChartText(out, "title", labelLeft, 26, shortenText(title, titleCharacters),
                   " font-size=\"16\" font-weight=\"bold\"");
    // The records skipped are among those read but in no bar: said, so that the bars add up.
    std::string subtitle =
        formatCount(outcome.file.records) + (outcome.file.records == 1 ? " record" : " records");
    if (outcome.skipped > 0) {
        subtitle +=
            ", " + formatCount(outcome.skipped) + " skipped (scale value none of 2, 4, 8, 16, 32)";
    }
    writeChartText(out, "subtitle", labelLeft, 46,
                   subtitle + "; shares of Good, Bad and Id per scale value");

    // The legend: each outcome's swatch, with its fill as in the bars.
    const struct {
        // The fills come from the same colour and the same patternFill() calls as the bars, so a
        // change to one has to be made in the other.
        const char* name;
        std::string fill;
    } swatches[] = {{"Good", chart_colour::good},
                    {"Bad", patternFill(options, "bad")},
                    {"Id", patternFill(options, "id")}};
    // The swatches stand at 10, 110 and 210, and x is left at 310 for the explanation after them.
    double x = labelLeft;
    for (const auto& swatch : swatches) {
        out << "<rect class=\"legend-swatch\" x=\"" << formatCoordinate(x) << "\" y=\"58\" "
            << "width=\"24\" height=\"12\" fill=\"" << swatch.fill << "\" stroke=\""
            << chart_colour::ink << "\" stroke-width=\"0.6\"/>\n";
        writeChartText(out, "legend", x + 30, 68, swatch.name);
        x += 100;
    }
    writeChartText(out, "legend", x, 68,
                   "dashed box: scale value without records; right: the simulated fraction and the "
                   "exact probability");

    const double rowsTop = headerHeight;
    // Counts the rows as the chart's height does, so exactly the footer remains below for the tick
    // labels.
    const double rowsBottom = rowsTop + rowHeight * static_cast<double>(rows == 0 ? 1 : rows);
    // Lines fall at 110, 260, 410, 560 and 710, the last on the bar's end.
    for (int percent = 0; percent <= 100; percent += 25) {
        const double gridX = plotLeft + plotWidth * percent / 100.0;
        out << "<line class=\"grid\" x1=\"" << formatCoordinate(gridX) << "\" x2=\""
            << formatCoordinate(gridX) << "\" y1=\"" << formatCoordinate(rowsTop - 4) << "\" y2=\""
            << formatCoordinate(rowsBottom) << "\" stroke=\"" << chart_colour::grid
            << "\" stroke-dasharray=\"2 3\"/>\n";
        writeChartText(out, "tick", gridX, rowsBottom + 16, std::to_string(percent) + " %",
                       " text-anchor=\"middle\"");
    }
    out << "<line class=\"axis\" x1=\"" << formatCoordinate(plotLeft) << "\" x2=\""
        << formatCoordinate(plotLeft + plotWidth) << "\" y1=\"" << formatCoordinate(rowsBottom)
        << "\" y2=\"" << formatCoordinate(rowsBottom) << "\" stroke=\"" << chart_colour::ink
        << "\"/>\n";
    if (rows == 0) {
        writeChartText(out, "no-scales", plotLeft + 8, rowsTop + 24, "no scale values",
                       " font-style=\"italic\"");
    }
    double top = rowsTop;
    for (const ScaleSummary& scale : outcome.scales) {
        writeScaleRow(out, scale, options, top);
        top += rowHeight;
    }
    endChart(out);
}
