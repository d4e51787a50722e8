/*
 * Writes the comparison of two folders as HTML, from the outside in: a heading and legend, the
 * families found in one folder only, then a subsection per shared family with a table, or a
 * failure message, per field. Text that comes from the data is escaped just before it is written,
 * and figures that are NaN are shown by the small helpers as "n/a".
 */
#include "comparison_section.h"

#include <cmath>
#include <string>

#include "markup_text.h"
#include "quoted_path.h"

namespace {

// Escapes its argument, so callers pass plain text; markup handed in would show up literally in
// the table.
std::string cell(const std::string& text) {
    return "<td>" + escapeMarkup(text) + "</td>";
}

// A share or a difference in percent, as the page writes percentages; "n/a" where there is none.
std::string percent(double fraction) {
    return std::isnan(fraction) ? std::string("n/a") : formatPercent(fraction);
}

// A position is a whole number kept in a double so that NaN can mean "not ranked". The NaN test
// has to come before the cast, because converting NaN to an integer is undefined; 3.0 prints as
// "3".
std::string position(double value) {
    return std::isnan(value) ? std::string("n/a") : std::to_string(static_cast<long>(value));
}

// Names of families and folders as the rest of the page shows them: quoted where a byte of them
// is not printable UTF-8, so that no two names show alike.
std::string familyList(const std::vector<std::string>& names) {
    // The result is quoted but not yet escaped for markup: the caller does that once for the whole
    // list.
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + quotedPath(name);
    }
    return text;
}

// The header cells and the row cells are matched by order alone, so a column added, moved or
// removed in one must change in the other. In the header, the space after \x92 also ends the hex
// escape; an A directly behind it would be read as another hex digit.
void writeComparisonTable(std::ostream& out, const ComparisonSummary& comparison) {
    out << "<table class=\"comparison\">\n<thead><tr><th>level</th><th>A good</th>"
           "<th>A records</th><th>A share %</th><th>B good</th><th>B records</th>"
           "<th>B share %</th><th>B \xE2\x88\x92 A %</th><th>interval low %</th>"
           "<th>interval high %</th><th>Fisher p</th><th>Holm p</th><th>A Pos</th>"
           "<th>B Pos</th></tr></thead>\n<tbody>\n";
    for (const LevelComparison& level : comparison.levels) {
        out << "<tr>" << cell(std::to_string(level.level)) << cell(formatCount(level.goodA))
            << cell(formatCount(level.recordsA)) << cell(percent(level.shareA))
            << cell(formatCount(level.goodB)) << cell(formatCount(level.recordsB))
            << cell(percent(level.shareB)) << cell(percent(level.difference))
            << cell(percent(level.differenceLow)) << cell(percent(level.differenceHigh))
            << cell(formatProbability(level.pValue)) << cell(formatProbability(level.pHolm))
            << cell(position(level.positionA)) << cell(position(level.positionB)) << "</tr>\n";
    }
    out << "</tbody>\n</table>\n";
}

}  // namespace

// Names pass through quotedPath first and escapeMarkup last, so that characters added by the
// quoting are escaped as well.
void writeComparisonSection(std::ostream& out, const FolderComparison& comparison) {
    out << "<section class=\"comparison\">\n<h2>Compared with "
        << escapeMarkup(quotedPath(comparison.directoryB)) << "</h2>\n"
        << "<p>A is " << escapeMarkup(quotedPath(comparison.directoryA)) << ", B is "
        << escapeMarkup(quotedPath(comparison.directoryB))
        << ". Per level: the difference of the Good shares B \xE2\x88\x92 A with Newcombe's "
           "interval at confidence 1 \xE2\x88\x92 delta, Fisher's exact test (two-sided) and "
           "Holm's adjustment over the levels with records in both, and the level's position "
           "in each folder's ranking.</p>\n";
    if (!comparison.onlyInA.empty()) {
        out << "<p>Only in A: " << escapeMarkup(familyList(comparison.onlyInA)) << ".</p>\n";
    }
    if (!comparison.onlyInB.empty()) {
        out << "<p>Only in B: " << escapeMarkup(familyList(comparison.onlyInB)) << ".</p>\n";
    }
    if (comparison.families.empty()) {
        out << "<p>No family is in both folders.</p>\n";
    }
    for (const FamilyComparison& family : comparison.families) {
        out << "<section class=\"family-comparison\">\n<h3>Family "
            << escapeMarkup(quotedPath(family.name)) << "</h3>\n";
        // This note does not end the family's section: the loop below still runs, and writes
        // nothing where the family has no fields.
        if (!family.lacking.empty()) {
            out << "<p class=\"incomplete\">Not compared: the family lacks "
                << escapeMarkup(family.lacking) << ".</p>\n";
        }
        for (const FieldComparison& field : family.fields) {
            out << "<h4>" << escapeMarkup(field.field) << "</h4>\n";
            // The optional is tested before it is dereferenced below. A failed field gets its
            // message in place of a table, and the fields after it are still written.
            if (!field.comparison) {
                out << "<p class=\"failure\" role=\"alert\">Failed: " << escapeMarkup(field.failure)
                    << "</p>\n";
            } else {
                writeComparisonTable(out, *field.comparison);
            }
        }
        out << "</section>\n";
    }
    out << "</section>\n";
}
