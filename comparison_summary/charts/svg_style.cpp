/*
 * Writes the parts of an SVG document that do not depend on the data: the opening tag with its
 * hatchings and background, the text elements and the closing tag. A caller opens the chart,
 * writes its shapes and texts, then closes it. A shape refers to a hatching by an id built from
 * the options' prefix, so one chart needs the same options throughout.
 */
#include "svg_style.h"

#include "markup_text.h"

namespace {

// A pattern tile of `colour` crossed by black lines at `angle` degrees, one every 6 units; with
// `crossed`, also at right angles to them.
void writeHatching(std::ostream& out, const ChartOptions& options, std::string_view name,
                   const char* colour, int angle, bool crossed) {
    // This id and the one in patternFill must be built alike, or the fill would refer to nothing.
    out << "<pattern id=\"" << escapeMarkup(options.idPrefix) << '-' << name
        << "\" patternUnits=\"userSpaceOnUse\" width=\"6\" height=\"6\" "
           "patternTransform=\"rotate("
        << angle << ")\">"
        << "<rect width=\"6\" height=\"6\" fill=\"" << colour << "\"/>"
        << "<line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"6\" stroke=\"" << chart_colour::ink
        << "\" stroke-width=\"1.2\"/>";
    if (crossed) {
        out << "<line x1=\"0\" y1=\"0\" x2=\"6\" y2=\"0\" stroke=\"" << chart_colour::ink
            << "\" stroke-width=\"0.8\"/>";
    }
    out << "</pattern>";
}

}  // namespace

void beginChart(std::ostream& out, const ChartOptions& options, double width, double height,
                std::string_view title) {
    if (options.standalone) {
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    }
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << formatCoordinate(width)
        << "\" height=\"" << formatCoordinate(height) << "\" viewBox=\"0 0 "
        << formatCoordinate(width) << ' ' << formatCoordinate(height) << "\" font-family=\""
        << chartFont << "\" font-size=\"" << formatCoordinate(chartFontSize) << "\">\n"
        << "<title>" << escapeMarkup(title) << "</title>\n<defs>";
    // All three are defined whatever the chart uses. A new name for patternFill needs its
    // definition here.
    writeHatching(out, options, "bad", chart_colour::bad, 45, false);
    writeHatching(out, options, "id", chart_colour::id, 0, true);
    writeHatching(out, options, "span", chart_colour::span, -45, false);
    out << "</defs>\n"
        // An opaque background, so that a viewer's dark theme does not put black text on black.
        << "<rect class=\"background\" width=\"100%\" height=\"100%\" fill=\"#FFFFFF\"/>\n";
}

void endChart(std::ostream& out) {
    out << "</svg>\n";
}

// `attributes` follows the closing quote of y directly, so a non-empty value must begin with a
// space, as in " font-weight=\"bold\"".
void writeChartText(std::ostream& out, const char* cssClass, double x, double y,
                    const std::string& text, const char* attributes) {
    out << "<text class=\"" << cssClass << "\" x=\"" << formatCoordinate(x) << "\" y=\""
        << formatCoordinate(y) << '"' << attributes << '>' << escapeMarkup(text) << "</text>\n";
}

// With the default prefix, "span" gives "url(#chart-span)". The prefix is already escaped, so the
// result goes into an attribute as it is.
std::string patternFill(const ChartOptions& options, std::string_view name) {
    return "url(#" + escapeMarkup(options.idPrefix) + "-" + std::string(name) + ")";
}
