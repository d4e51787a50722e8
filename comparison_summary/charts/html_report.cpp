/*
 * Writes the whole page in one pass, straight to the stream: head and style, counts, summary
 * table, a section per family, the outcome tests, the comparison if there is one, and the files
 * read. writeFolderReportHtml() fixes that order, and the helpers before it write closed
 * fragments, so a section that failed leaves the markup around it balanced. Text from the report
 * is escaped once, either by cell() or where it is written, and paths and family names go through
 * quotedPath() first. No state is kept between calls; the only numbering is that of the chart id
 * prefixes.
 */
#include "html_report.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "comparison_section.h"
#include "markup_text.h"
#include "outcome_chart.h"
#include "quoted_path.h"
#include "ranking_chart.h"

namespace {

// Kept small and in the page itself: the page is read offline and printed.
constexpr const char* pageStyle =
    "body{font-family:sans-serif;margin:1.5em;color:#000;background:#fff}"
    "h1{font-size:1.5em}h2{font-size:1.25em;border-bottom:1px solid #888;margin-top:2em}"
    "h3{font-size:1.05em}"
    "table{border-collapse:collapse;margin:0.5em 0 1em}"
    "th,td{border:1px solid #999;padding:0.15em 0.5em;text-align:right}"
    "th{background:#eee}td.text,th.text{text-align:left}"
    "td.suspect{font-weight:bold;color:#D55E00}"
    ".failure{border:2px solid #D55E00;padding:0.5em;font-family:monospace;"
    "white-space:pre-wrap;max-width:70em}"
    // The charts have a view box: they shrink to a narrow window instead of overflowing it.
    ".chart svg{max-width:100%;height:auto}"
    "td.lacking{font-weight:bold}.incomplete{border:2px solid #E69F00;padding:0.5em}";

// Escapes its text, so callers pass it raw: text escaped beforehand would show its references
// literally. The class goes into the attribute as it stands and therefore has to be a plain
// literal; without one the cell is right-aligned by the page style.
std::string cell(const std::string& text, const char* cssClass = nullptr) {
    std::string html = cssClass ? "<td class=\"" + std::string(cssClass) + "\">" : "<td>";
    return html + escapeMarkup(text) + "</td>";
}

// "%.4g" (general) or "%.1f" (fixed) and the like, "n/a" where it is not a number.
std::string formatNumber(double value, std::chars_format format, int precision) {
    // Without this test the text would be "nan". An infinite value is not caught here and goes on
    // to formatDecimal().
    if (std::isnan(value)) {
        return "n/a";
    }
    return formatDecimal(value, format, precision);
}

void writeFailure(std::ostream& out, const SectionFailure& failure) {
    out << "<p class=\"failure\" role=\"alert\">Failed: " << escapeMarkup(describeFailure(failure))
        << "</p>\n";
}

void writeRankingTable(std::ostream& out, const RankingSummary& ranking) {
    // A ranking of exactly rankingMaxRows levels still starts unfolded. The attribute is spelled
    // open="open" because XML knows no attribute without a value.
    const std::size_t levels = ranking.ranked.size();
    // A long ranking's table is folded away: its chart is condensed, and the table is there for
    // whoever wants every level.
    out << "<details" << (levels <= rankingMaxRows ? " open=\"open\"" : "") << "><summary>Table of "
        << formatCount(static_cast<std::int64_t>(levels)) << (levels == 1 ? " level" : " levels")
        << "</summary>\n"
        << "<table class=\"ranking\">\n<thead><tr><th>Pos</th><th>level</th><th>good</th>"
           "<th>records</th><th>share %</th><th>exact low %</th><th>exact high %</th>"
           "<th>Hoeffding \xC2\xB1 %</th></tr></thead>\n<tbody>\n";
    // The position is the place in the ranked order and counts levels without records too, so the
    // first level with a share need not be at position 1.
    std::size_t position = 0;
    for (const LevelSummary& level : ranking.ranked) {
        ++position;
        out << "<tr>" << cell(std::to_string(position)) << cell(std::to_string(level.level))
            << cell(formatCount(level.good)) << cell(formatCount(level.records));
        // A level without records has no share, and the division below would be 0/0. One cell
        // spans the four columns from share to Hoeffding, which keeps the row at the header's
        // eight columns.
        if (level.records == 0) {
            out << "<td class=\"text\" colspan=\"4\">no records</td>";
        } else {
            // Both counts are cast first, as an integer division would give 0 for every share
            // below one. formatPercent() multiplies by 100 itself, so 2 of 3 gives "66.67"; the
            // bounds and the half-width are fractions as well, but formatNumber() does not scale
            // them, hence the factor 100 in those lines.
            out << cell(formatPercent(static_cast<double>(level.good) /
                                      static_cast<double>(level.records)))
                << cell(formatNumber(100.0 * level.exactLow, std::chars_format::general, 4))
                << cell(formatNumber(100.0 * level.exactHigh, std::chars_format::general, 4))
                << cell(formatNumber(100.0 * level.hoeffdingHalfWidth, std::chars_format::general,
                                     4));
        }
        out << "</tr>\n";
    }
    // formatProbability() does not scale either, so delta is multiplied here: 0.05 is shown as 5
    // %. The half-width is shown only with at least one record and a finite value; otherwise words
    // stand in its place.
    out << "</tbody>\n</table>\n</details>\n"
        << "<p>Overall Hoeffding half-width (all " << formatCount(ranking.recordCount)
        << " records, delta " << escapeMarkup(formatProbability(100.0 * ranking.delta)) << " %): "
        << (ranking.recordCount > 0 && std::isfinite(ranking.halfWidth)
                ? "\xC2\xB1" + formatPercent(ranking.halfWidth) + " %"
                : std::string("none without records"))
        << "</p>\n";
}

void writeOutcomeTable(std::ostream& out, const OutcomeSummary& outcome) {
    out << "<table class=\"outcome\">\n<thead><tr><th>scale</th><th>Good</th><th>Bad</th>"
           "<th>Id</th><th>records</th><th>Good %</th><th>Bad %</th><th>Id %</th>"
           "<th>simulated fraction</th><th>configurations</th><th>exact probability</th>"
           "<th>standard error</th><th>standard errors from exact</th></tr></thead>\n<tbody>\n";
    for (const ScaleSummary& scale : outcome.scales) {
        out << "<tr>" << cell(std::to_string(scale.scale)) << cell(formatCount(scale.good))
            << cell(formatCount(scale.bad)) << cell(formatCount(scale.id))
            << cell(formatCount(scale.total));
        // The eight columns after the record count all depend on there being records, so one cell
        // spans them and the row still fills the table's thirteen columns.
        if (scale.total <= 0) {
            out << "<td class=\"text\" colspan=\"8\">no records</td>";
        } else {
            // These three values are percentages already, unlike the fractions of the ranking
            // table, so no factor 100 is applied.
            out << cell(formatNumber(scale.goodPercent, std::chars_format::general, 4))
                << cell(formatNumber(scale.badPercent, std::chars_format::general, 4))
                << cell(formatNumber(scale.idPercent, std::chars_format::general, 4))
                << cell(formatProbability(scale.fraction)) << cell(formatCount(scale.trials))
                << cell(formatProbability(scale.exactProbability))
                << cell(formatProbability(scale.standardError));
            // Marked in words as well as in colour, for a page printed in grey.
            const std::string distance =
                formatNumber(scale.standardErrors, std::chars_format::fixed, 1);
            // The mark follows the flag in the summary and is not worked out again from the
            // distance. A flagged distance of 3.4 reads "3.4 suspect" and takes the class that the
            // style shows bold and coloured.
            out << (scale.suspect ? cell(distance + " suspect", "suspect") : cell(distance));
        }
        out << "</tr>\n";
    }
    out << "</tbody>\n</table>\n";
    // The explanation appears once below the table, however many rows are flagged. For an outcome
    // without scales any_of is false, so there is no note.
    const bool suspect = std::any_of(outcome.scales.begin(), outcome.scales.end(),
                                     [](const ScaleSummary& scale) { return scale.suspect; });
    if (suspect) {
        out << "<p class=\"suspect\">A simulated fraction marked suspect lies more than 3 standard "
               "errors from the exact probability, as chance alone rarely puts it: "
               "the exact probability is the figure to use.</p>\n";
    }
}

// What of the file the test took, and where its random outcomes came from.
void writeOutcomeRecords(std::ostream& out, const OutcomeSummary& outcome) {
    out << "<p class=\"records\">" << formatCount(outcome.file.records) << " records read, "
        << formatCount(outcome.skipped)
        << " skipped: their scale value is none of 2, 4, 8, 16, 32.";
    // With GeneratorKind::rand the sentence is left out; any other kind is named together with its
    // seed.
    if (outcome.generator.kind != GeneratorKind::rand) {
        out << " Outcomes simulated with " << generatorName(outcome.generator.kind) << ", seed "
            << outcome.generator.seed << ".";
    }
    out << "</p>\n";
}

// Counts sections without a result, not causes: one bad file that stops three rankings adds three.
// Families that lack a file are not failures here; the page's opening paragraph counts them
// separately.
std::size_t failureCount(const FolderReport& report) {
    std::size_t failures = 0;
    for (const FamilyReport& family : report.families) {
        for (const RankingSection& section : family.rankings) {
            failures += section.ranking ? 0 : 1;
        }
    }
    for (const OutcomeSection& section : report.outcomes) {
        failures += section.outcome ? 0 : 1;
    }
    return failures;
}

// "line 12: what", or "what" where the failure has no line: the file is named beside it.
std::string failureInFile(const SectionFailure& failure) {
    return (failure.line > 0 ? "line " + std::to_string(failure.line) + ": " : std::string()) +
           failure.what;
}

std::string stateText(const FamilyFile& file) {
    switch (file.state) {
        case FamilyFile::State::read: {
            std::string text = file.records == 0 ? "empty" : "read";
            for (const SectionFailure& failure : file.failures) {
                text += "; a ranking stopped at " + failureInFile(failure);
            }
            return text;
        }
        case FamilyFile::State::failed: {
            std::string text;
            for (const SectionFailure& failure : file.failures) {
                text += (text.empty() ? "failed at " : "; failed at ") + failureInFile(failure);
            }
            return text;
        }
        case FamilyFile::State::missing:
            return "missing";
        // Leaves the switch for the return below it, which also gives the function a result on
        // every path.
        case FamilyFile::State::notRead:
            break;
    }
    return "not read: an earlier file failed";
}

void writeFamilyFiles(std::ostream& out, const FamilyReport& family) {
    out << "<table class=\"family-files\">\n<thead><tr><th class=\"text\">file</th>"
           "<th class=\"text\">state</th><th>records</th></tr></thead>\n<tbody>\n";
    for (const FamilyFile& file : family.files) {
        // Only a file read to its end shows its count. The others show "-", as their 0 would look
        // like an empty file.
        const bool read = file.state == FamilyFile::State::read;
        out << "<tr>" << cell(quotedPath(file.path), "text")
            << cell(stateText(file),
                    file.state == FamilyFile::State::missing ? "text lacking" : "text")
            << cell(read ? formatCount(file.records) : std::string("-")) << "</tr>\n";
    }
    out << "</tbody>\n</table>\n";
}

// The first level with records in ranked order, and the next: the report's own order, with the
// levels without records (ranked first at 1e+06 %) passed over.
const LevelSummary* levelWithRecords(const RankingSummary& ranking, std::size_t skip) {
    // The order of the two conditions matters: skip is lowered only for a level that has records.
    // With record counts 0, 5, 8 and skip 1, the first level is passed over, the second takes skip
    // from 1 to 0, and the third is returned. The pointer refers into the ranking and is valid
    // only as long as that is; it is null when too few levels have records.
    for (const LevelSummary& level : ranking.ranked) {
        if (level.records > 0 && skip-- == 0) {
            return &level;
        }
    }
    return nullptr;
}

// The bounds are fractions: 0.25 and 0.5 give "[25, 50]".
std::string intervalText(const LevelSummary& level) {
    return "[" + formatNumber(100.0 * level.exactLow, std::chars_format::general, 4) + ", " +
           formatNumber(100.0 * level.exactHigh, std::chars_format::general, 4) + "]";
}

// One row per family and field: the best level, its share and exact interval, and whether that
// interval overlaps the second level's (if it does, the data do not tell the two apart).
void writeSummaryTable(std::ostream& out, const FolderReport& report) {
    if (report.families.empty()) {
        return;
    }
    out << "<table class=\"summary\">\n<thead><tr><th class=\"text\">family</th>"
           "<th class=\"text\">field</th><th>best level</th><th>share %</th>"
           "<th>exact interval %</th><th class=\"text\">overlaps the second level's interval</th>"
           "</tr></thead>\n<tbody>\n";
    for (const FamilyReport& family : report.families) {
        // This is a finished cell, already quoted and escaped, repeated at the start of each of
        // the family's rows; it must not go through cell() again.
        const std::string name = cell(quotedPath(family.name), "text");
        // A family that lacks a file gets a single row, whose second cell spans the other five
        // columns, and its rankings are not visited.
        if (!family.complete()) {
            out << "<tr>" << name << "<td class=\"text lacking\" colspan=\"5\">not ranked: lacks "
                << escapeMarkup(lackingText({&family})) << "</td></tr>\n";
            continue;
        }
        for (const RankingSection& section : family.rankings) {
            out << "<tr>" << name << cell(section.field, "text");
            // Null has two meanings here, a failed section or a ranking in which no level has
            // records. The failure is therefore tested first below, so that its reason is shown
            // and not "no level with records".
            const LevelSummary* best =
                section.ranking ? levelWithRecords(*section.ranking, 0) : nullptr;
            if (!section.ranking) {
                out << "<td class=\"text\" colspan=\"4\">failed: "
                    << escapeMarkup(describeFailure(section.failure)) << "</td>";
            } else if (best == nullptr) {
                out << "<td class=\"text\" colspan=\"4\">no level with records</td>";
            } else {
                const LevelSummary* second = levelWithRecords(*section.ranking, 1);
                std::string overlap = "no second level with records";
                if (second != nullptr) {
                    // Two closed intervals overlap when each begins no later than the other ends.
                    // [40, 60] and [55, 70] do, as 40 <= 70 and 55 <= 60; [40, 50] and [55, 70] do
                    // not, as 55 > 50. Intervals that merely touch count as overlapping.
                    const bool overlaps =
                        best->exactLow <= second->exactHigh && second->exactLow <= best->exactHigh;
                    // Gives text such as "yes: level 7 [25, 50]", where the interval is the second
                    // level's; the best level's own is in the cell before it.
                    overlap = std::string(overlaps ? "yes" : "no") + ": level " +
                              std::to_string(second->level) + " " + intervalText(*second);
                }
                // The division needs no test for zero, as levelWithRecords() returns only levels
                // with records.
                out << cell(std::to_string(best->level))
                    << cell(formatPercent(static_cast<double>(best->good) /
                                          static_cast<double>(best->records)))
                    << cell(intervalText(*best)) << cell(overlap, "text");
            }
            out << "</tr>\n";
        }
    }
    out << "</tbody>\n</table>\n";
}

}  // namespace

void writeFolderReportHtml(std::ostream& out, const FolderReport& report) {
    // Quoted and escaped once, then inserted unchanged in both the title and the heading.
    const std::string folder = escapeMarkup(quotedPath(report.folderName));
    out << "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\">\n<head>\n"
        << "<meta charset=\"utf-8\"/>\n<title>Results of " << folder << "</title>\n"
        << "<style>" << pageStyle << "</style>\n</head>\n<body>\n"
        << "<h1>Results of " << folder << "</h1>\n";
    const std::size_t failures = failureCount(report);
    // Counted apart from the failures, so that the paragraph can tell "lacks a file" from
    // "failed"; either clause is left out when its count is zero.
    std::size_t incomplete = 0;
    for (const FamilyReport& family : report.families) {
        incomplete += family.complete() ? 0 : 1;
    }
    out << "<p class=\"overview\">"
        << formatCount(static_cast<std::int64_t>(report.families.size()))
        << (report.families.size() == 1 ? " family, " : " families, ")
        << formatCount(static_cast<std::int64_t>(report.outcomes.size()))
        << (report.outcomes.size() == 1 ? " outcome file" : " outcome files");
    if (incomplete > 0) {
        out << "; <strong>" << incomplete << (incomplete == 1 ? " family lacks" : " families lack")
            << " a file</strong> and " << (incomplete == 1 ? "is" : "are") << " not ranked";
    }
    if (failures > 0) {
        out << "; <strong>" << failures << (failures == 1 ? " section" : " sections")
            << " failed</strong>, shown where " << (failures == 1 ? "its chart" : "their charts")
            << " would be";
    }
    out << ".</p>\n";
    // An empty time hides the duration as well, whatever seconds holds; otherwise the page would
    // differ from run to run.
    if (!report.madeAt.empty()) {
        out << "<p class=\"made\">Made " << escapeMarkup(report.madeAt);
        // Covers the NaN that stands for "not shown" as well as an infinite value.
        if (std::isfinite(report.seconds)) {
            out << "; the run took " << formatNumber(report.seconds, std::chars_format::fixed, 3)
                << " s";
        }
        out << ".</p>\n";
    }
    writeSummaryTable(out, report);

    // Counts from 1 over all families, ranked or not, and serves only the chart ids. A number is
    // used because a family name comes from the file system and may hold characters that do not
    // suit an id.
    std::size_t familyIndex = 0;
    for (const FamilyReport& family : report.families) {
        ++familyIndex;
        out << "<section class=\"family\">\n<h2>Family " << escapeMarkup(quotedPath(family.name))
            << "</h2>\n";
        writeFamilyFiles(out, family);
        // The table of files has been written by now, so an incomplete family still shows which of
        // its files exist.
        if (!family.complete()) {
            out << "<p class=\"incomplete\">Not ranked: the family lacks "
                << escapeMarkup(lackingText({&family})) << ".</p>\n";
        }
        for (const RankingSection& section : family.rankings) {
            out << "<section class=\"ranking-section\">\n<h3>Ranking of "
                << escapeMarkup(section.field) << "</h3>\n";
            if (!section.ranking) {
                writeFailure(out, section.failure);
            } else {
                ChartOptions options;
                options.standalone = false;
                // The prefix has to differ for every chart, since ids are shared by the whole
                // page. The number separates the families and the field separates the rankings
                // within one, as in "family2-balance".
                options.idPrefix = "family" + std::to_string(familyIndex) + "-" + section.field;
                out << "<div class=\"chart\">\n";
                writeRankingChart(out, *section.ranking, options);
                out << "</div>\n";
                writeRankingTable(out, *section.ranking);
            }
            out << "</section>\n";
        }
        out << "</section>\n";
    }

    out << "<section class=\"outcomes\">\n<h2>Outcome tests</h2>\n";
    // The section and its heading are there even without outcome files, so that their absence is
    // stated.
    if (report.outcomes.empty()) {
        out << "<p>No outcome file in this folder.</p>\n";
    }
    std::size_t outcomeIndex = 0;
    for (const OutcomeSection& section : report.outcomes) {
        ++outcomeIndex;
        out << "<section class=\"outcome-section\">\n<h3>" << escapeMarkup(quotedPath(section.path))
            << "</h3>\n";
        if (!section.outcome) {
            writeFailure(out, section.failure);
        } else {
            ChartOptions options;
            options.standalone = false;
            // Gives "outcome1", "outcome2" and so on, which cannot meet the prefixes of the
            // ranking charts, as those begin with "family".
            options.idPrefix = "outcome" + std::to_string(outcomeIndex);
            writeOutcomeRecords(out, *section.outcome);
            out << "<div class=\"chart\">\n";
            writeOutcomeChart(out, *section.outcome, options);
            out << "</div>\n";
            writeOutcomeTable(out, *section.outcome);
        }
        out << "</section>\n";
    }
    out << "</section>\n";

    if (report.comparison) {
        writeComparisonSection(out, *report.comparison);
    }

    out << "<section class=\"files\">\n<h2>Files read</h2>\n<table class=\"files\">\n"
        << "<thead><tr><th class=\"text\">file</th><th>records</th></tr></thead>\n<tbody>\n";
    // Summed from the rows as they are written, so the total below always agrees with the table.
    // It relies on the list naming each file once; a repeated file would be counted twice.
    std::int64_t records = 0;
    for (const FileRead& file : report.files) {
        out << "<tr>" << cell(quotedPath(file.path), "text") << cell(formatCount(file.records))
            << "</tr>\n";
        records += file.records;
    }
    out << "</tbody>\n</table>\n<p class=\"run\">" << formatCount(records) << " records in "
        << formatCount(static_cast<std::int64_t>(report.files.size()))
        << (report.files.size() == 1 ? " file" : " files")
        << ".</p>\n</section>\n</body>\n</html>\n";
}
