// Markdown tables, for pasting into notes and reports: reals with four significant digits, as
// the text report prints its percentages; paths as quotedPath() shows them. In text, a line end
// shows as a space, so that every cell stays in its table, and every character that a renderer
// could read as markup is escaped with a backslash, which it reads back as the character itself:
// a name shows as its bytes and becomes no HTML, entity, link, emphasis or code span where the
// document is rendered (a file named "<img src=x onerror=...>.txt", "_draft_.txt", "`a`.txt").
// What cannot be markup is left as it is, so that the Markdown stays readable as text.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "columns.h"
#include "comparison_columns.h"
#include "number_text.h"
#include "quoted_path.h"
#include "run_failure.h"
#include "shown_title.h"
#include "writers.h"

namespace {

bool isAsciiAlphanumeric(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// What can be markup inside a table's cell or a heading, in CommonMark and in GitHub's tables,
// strikethrough and autolinks: a bar ends the cell; a backslash escapes; "<", "&", "[" and "]"
// begin HTML, an entity or a link ("!" and "(" mean something only after them); "*", "`" and "~"
// make emphasis, a code span or a struck word, and so does "_" except between two letters or
// digits, where it can neither open nor close emphasis (so that my_test_comp_loss.txt stays as
// it is written); "#" closes a heading; a ":" before anything but a space makes "https://..." or
// "mailto:..." a link, and a "." after "www" makes "www.example.org" one. A name that reads as an
// e-mail address is made a link even so: its text stays the name.
bool isMarkup(const std::string& text, std::size_t i) {
    const char next = i + 1 < text.size() ? text[i + 1] : ' ';
    switch (text[i]) {
        case '.':
            // In any case, as some renderers take "WWW." too.
            return i >= 3 && std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i - 3),
                                         text.begin() + static_cast<std::ptrdiff_t>(i),
                                         [](char c) { return c == 'w' || c == 'W'; });
        case '_':
            return i == 0 || !isAsciiAlphanumeric(text[i - 1]) || !isAsciiAlphanumeric(next);
        case ':':
            return next != ' ';
        default:
            return text[i] != '\0' && std::strchr("|\\<&[]*`~#", text[i]) != nullptr;
    }
}

std::string markdownText(const std::string& text) {
    std::string escaped;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            escaped += ' ';
            continue;
        }
        if (isMarkup(text, i)) {
            escaped += '\\';
        }
        escaped += c;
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

void writeLeftOut(std::FILE* out, LeftOut leftOut, const std::string& heading = "Files left out") {
    if (leftOut != nullptr) {
        put(out, "\n## " + heading + "\n\n");
        table(out, failureColumns, *leftOut);
    }
}

}  // namespace

void writeRankingMarkdown(std::FILE* out, const RankingSummary& summary, LeftOut leftOut) {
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
    writeLeftOut(out, leftOut);
}

void writeRankingsMarkdown(std::FILE* out, const std::vector<RankingSummary>& fields,
                           LeftOut leftOut) {
    std::string names;
    for (const RankingSummary& field : fields) {
        names += (names.empty() ? "" : ", ") + field.field;
    }
    std::vector<RankingSummary> shown = fields;
    for (RankingSummary& field : shown) {
        field.title = shownTitle(field);
    }
    put(out,
        "# Rankings of " + markdownText(names) + ": " + markdownText(shown.front().title) + "\n\n");
    table(out, rankingColumns, shown);
    put(out, "\n## Files\n\n");
    table(out, fileColumns, fields.front().files);
    put(out, "\n## Levels\n\n| field | position |");
    std::string rule = "|---|---|";
    for (const auto& column : levelColumns) {
        put(out, std::string(" ") + column.name + " |");
        rule += "---|";
    }
    put(out, "\n" + rule + "\n");
    for (const RankingSummary& field : fields) {
        for (std::size_t p = 0; p < field.ranked.size(); ++p) {
            std::string line =
                "| " + markdownText(field.field) + " | " + std::to_string(p + 1) + " |";
            for (const auto& column : levelColumns) {
                line += " " + markdownCell(column.value(field.ranked[p])) + " |";
            }
            put(out, line + "\n");
        }
    }
    writeLeftOut(out, leftOut);
}

void writeOutcomesMarkdown(std::FILE* out, const std::vector<OutcomeSummary>& files,
                           LeftOut leftOut) {
    put(out, "# Outcome test\n\n## Files\n\n");
    table(out, outcomeFileColumns, files);
    for (const OutcomeSummary& file : files) {
        put(out, "\n## " + markdownText(quotedPath(file.file.path)) + "\n\n");
        table(out, scaleColumns, file.scales);
    }
    writeLeftOut(out, leftOut);
}

void writeComparisonMarkdown(std::FILE* out, const ComparisonSummary& summary, LeftOut leftOutA,
                             LeftOut leftOutB) {
    // Quoted already, and so printable: the table's own quoting leaves them as they are.
    ComparisonSummary shown = summary;
    shown.a.title = shownTitle(summary.a);
    shown.b.title = shownTitle(summary.b);
    put(out, "# Comparison of " + markdownText(summary.field) + ": " + markdownText(shown.a.title) +
                 " (A) and " + markdownText(shown.b.title) + " (B)\n\n");
    table(out, comparisonColumns, std::vector<ComparisonSummary>{shown});
    put(out, "\n## Files of A\n\n");
    table(out, fileColumns, summary.a.files);
    put(out, "\n## Files of B\n\n");
    table(out, fileColumns, summary.b.files);
    put(out, "\n## Levels\n\n");
    table(out, levelComparisonColumns, summary.levels);
    writeLeftOut(out, leftOutA, "Files left out of A");
    writeLeftOut(out, leftOutB, "Files left out of B");
}
