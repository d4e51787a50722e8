// Markdown tables, for pasting into notes and reports: reals with four significant digits, as
// the text report prints its percentages; paths as quotedPath() shows them. In text, a bar and a
// backslash are escaped and a line end shows as a space, so that every cell stays in its table.
#include <string>

#include "columns.h"
#include "comparison_columns.h"
#include "number_text.h"
#include "quoted_path.h"
#include "run_failure.h"
#include "shown_title.h"
#include "writers.h"

namespace {

std::string markdownText(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        if (c == '|' || c == '\\') {
            escaped += '\\';
            escaped += c;
        } else if (c == '\n' || c == '\r') {
            escaped += ' ';
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// Every text cell is a path (the files' tables) or, in the ranking's row, a name: a family's
// name is a folder's, the field's is one of seven words.
std::string markdownCell(const Cell& cell) {
    if (const auto* count = std::get_if<std::int64_t>(&cell)) {
        return std::to_string(*count);
    }
    if (const auto* real = std::get_if<double>(&cell)) {
        return readingText(*real);
    }
    if (const auto* setting = std::get_if<float>(&cell)) {
        return readingText(*setting);
    }
    if (const auto* flag = std::get_if<Flag>(&cell)) {
        return flag->value ? "true" : "false";
    }
    return markdownText(quotedPath(std::get<std::string>(cell)));
}

void put(std::FILE* out, const std::string& text) {
    writeOutput(out, text.data(), text.size());
}

// A table with one row per part; with `numbered`, a first column "position" counts the rows.
template <typename Part>
void table(std::FILE* out, const std::vector<Column<Part>>& columns, const std::vector<Part>& parts,
           bool numbered = false) {
    std::string header = numbered ? "| position |" : "|";
    std::string rule = numbered ? "|---|" : "|";
    for (const auto& column : columns) {
        header += std::string(" ") + column.name + " |";
        rule += "---|";
    }
    put(out, header + "\n" + rule + "\n");
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string line = numbered ? "| " + std::to_string(i + 1) + " |" : "|";
        for (const auto& column : columns) {
            line += " " + markdownCell(column.value(parts[i])) + " |";
        }
        put(out, line + "\n");
    }
}

}  // namespace

void writeRankingMarkdown(std::FILE* out, const RankingSummary& summary) {
    // Quoted already, and so printable: the table's own quoting leaves it as it is.
    RankingSummary shown = summary;
    shown.title = shownTitle(summary);
    put(out,
        "# Ranking of " + markdownText(summary.field) + ": " + markdownText(shown.title) + "\n\n");
    table(out, rankingColumns, std::vector<RankingSummary>{shown});
    put(out, "\n## Files\n\n");
    table(out, fileColumns, summary.files);
    put(out, "\n## Levels\n\n");
    table(out, levelColumns, summary.ranked, true);
}

void writeOutcomesMarkdown(std::FILE* out, const std::vector<OutcomeSummary>& files) {
    put(out, "# Outcome test\n\n## Files\n\n");
    table(out, outcomeFileColumns, files);
    for (const OutcomeSummary& file : files) {
        put(out, "\n## " + markdownText(quotedPath(file.file.path)) + "\n\n");
        table(out, scaleColumns, file.scales);
    }
}

void writeComparisonMarkdown(std::FILE* out, const ComparisonSummary& summary) {
    put(out, "# Comparison of " + markdownText(summary.field) + ": " +
                 markdownText(summary.a.title) + " (A) and " + markdownText(summary.b.title) +
                 " (B)\n\n");
    table(out, comparisonColumns, std::vector<ComparisonSummary>{summary});
    put(out, "\n## Files of A\n\n");
    table(out, fileColumns, summary.a.files);
    put(out, "\n## Files of B\n\n");
    table(out, fileColumns, summary.b.files);
    put(out, "\n## Levels\n\n");
    table(out, levelComparisonColumns, summary.levels);
}
