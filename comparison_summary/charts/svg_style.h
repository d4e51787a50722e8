// What every chart shares: its options, its colours and hatchings, and how an <svg> element starts.
//
// The colours are from the Okabe-Ito palette, which people who do not tell red from green still
// tell apart; each also has its own hatching and a distinct grey, so that a chart printed in black
// and white still reads. Hatchings are patterns in the chart's own <defs>: nothing outside the
// file is referred to.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

struct ChartOptions {
    // A chart of its own file begins with the XML declaration; one inside an HTML page does not.
    bool standalone = true;
    // Prefix of the ids of the chart's patterns, so that several charts in one page do not share
    // ids.
    std::string idPrefix = "chart";
};

namespace chart_colour {
inline constexpr const char* good = "#0072B2";  // blue: dark grey in print
inline constexpr const char* bad = "#E69F00";   // orange: middle grey, and hatched
inline constexpr const char* id = "#CCCCCC";    // light grey, and cross-hatched
inline constexpr const char* span = "#CC79A7";  // reddish purple, hatched the other way
inline constexpr const char* ink = "#000000";
inline constexpr const char* grid = "#BBBBBB";
}  // namespace chart_colour

// The font of every label: a generic family, so that no font has to be fetched, and monospaced,
// so that the layout can reserve the width a label needs from its number of characters.
inline constexpr const char* chartFont = "monospace";
inline constexpr double chartFontSize = 12;
// Width of one character of chartFont at chartFontSize, with room to spare for wide fonts.
inline constexpr double chartCharacterWidth = 7.5;

// Writes the opening <svg> tag of a chart of the given size, a <title> (for tools that show one)
// and the <defs> with the hatchings, whose ids are idPrefix + "-bad", "-id" and "-span".
void beginChart(std::ostream& out, const ChartOptions& options, double width, double height,
                std::string_view title);

void endChart(std::ostream& out);

// A <text> element of class `cssClass` at (x, y), its text escaped; `attributes` are written as
// they are, for the caller's fixed styling.
void writeChartText(std::ostream& out, const char* cssClass, double x, double y,
                    const std::string& text, const char* attributes = "");

// `fill` attribute value of a hatching.
std::string patternFill(const ChartOptions& options, std::string_view name);
