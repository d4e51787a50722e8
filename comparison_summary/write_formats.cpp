#include "writers.h"

void writeRanking(Format format, std::FILE* out, const RankingSummary& summary) {
    switch (format) {
        case Format::text:
            writeRankingText(out, summary);
            break;
        case Format::csv:
            writeRankingCsv(out, summary);
            break;
        case Format::json:
            writeRankingJson(out, summary);
            break;
        case Format::markdown:
            writeRankingMarkdown(out, summary);
            break;
    }
}

void writeOutcomes(Format format, std::FILE* out, const std::vector<OutcomeSummary>& files) {
    switch (format) {
        case Format::csv:
            writeOutcomesCsv(out, files);
            break;
        case Format::json:
            writeOutcomesJson(out, files);
            break;
        case Format::markdown:
            writeOutcomesMarkdown(out, files);
            break;
        case Format::text:
            break;  // printed as the simulation goes (outcomeSummary)
    }
}

void writeComparison(Format format, std::FILE* out, const ComparisonSummary& summary) {
    switch (format) {
        case Format::text:
            writeComparisonText(out, summary);
            break;
        case Format::csv:
            writeComparisonCsv(out, summary);
            break;
        case Format::json:
            writeComparisonJson(out, summary);
            break;
        case Format::markdown:
            writeComparisonMarkdown(out, summary);
            break;
    }
}
