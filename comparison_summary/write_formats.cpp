/*
 * Sends each kind of summary to the writer of the format asked for. The lists of files left out go
 * along to the CSV, JSON and Markdown writers, while the text writers do not take them;
 * writeLeftOutText() prints such a list as text in a call of its own. The switches have no
 * default, so a new Format needs a case in each or it writes nothing.
 */
#include "run_failure.h"
#include "writers.h"

void writeRanking(Format format, std::FILE* out, const RankingSummary& summary, LeftOut leftOut) {
    switch (format) {
        case Format::text:
            writeRankingText(out, summary);
            break;
        case Format::csv:
            writeRankingCsv(out, summary, leftOut);
            break;
        case Format::json:
            writeRankingJson(out, summary, leftOut);
            break;
        case Format::markdown:
            writeRankingMarkdown(out, summary, leftOut);
            break;
    }
}

void writeRankings(Format format, std::FILE* out, const std::vector<RankingSummary>& fields,
                   LeftOut leftOut) {
    // A single field takes the form of a plain ranking: in CSV, its level rows then leave out the
    // field's name, which the rows of several fields need to be told apart. The list must not be
    // empty, as writeRankingsCsv() reads its first element.
    if (fields.size() == 1) {
        writeRanking(format, out, fields.front(), leftOut);
        return;
    }
    switch (format) {
        case Format::text:
            for (const RankingSummary& field : fields) {
                writeRankingText(out, field);
            }
            break;
        case Format::csv:
            writeRankingsCsv(out, fields, leftOut);
            break;
        case Format::json:
            writeRankingsJson(out, fields, leftOut);
            break;
        case Format::markdown:
            writeRankingsMarkdown(out, fields, leftOut);
            break;
    }
}

// One line a file, the path shown as the diagnostic on standard error shows it.
void writeLeftOutText(std::FILE* out, const std::vector<FileFailure>& leftOut,
                      const char* heading) {
    // The heading and count are printed for an empty list too, as "heading: 0".
    std::fprintf(out, "%s: %zu\n", heading, leftOut.size());
    for (const FileFailure& failure : leftOut) {
        std::fprintf(out, "%s\n", diagnosticText(failure.path, failure.line, failure.what).c_str());
    }
}

void writeOutcomes(Format format, std::FILE* out, const std::vector<OutcomeSummary>& files,
                   LeftOut leftOut) {
    switch (format) {
        case Format::csv:
            writeOutcomesCsv(out, files, leftOut);
            break;
        case Format::json:
            writeOutcomesJson(out, files, leftOut);
            break;
        case Format::markdown:
            writeOutcomesMarkdown(out, files, leftOut);
            break;
        case Format::text:
            break;  // printed as the simulation goes (outcomeSummary)
    }
}

// Each side has its own list of files left out, kept apart so that a writer can tell them by side,
// as the CSV rows do with "a" and "b".
void writeComparison(Format format, std::FILE* out, const ComparisonSummary& summary,
                     LeftOut leftOutA, LeftOut leftOutB) {
    switch (format) {
        case Format::text:
            writeComparisonText(out, summary);
            break;
        case Format::csv:
            writeComparisonCsv(out, summary, leftOutA, leftOutB);
            break;
        case Format::json:
            writeComparisonJson(out, summary, leftOutA, leftOutB);
            break;
        case Format::markdown:
            writeComparisonMarkdown(out, summary, leftOutA, leftOutB);
            break;
    }
}
