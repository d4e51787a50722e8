// The four formats of a summary. Each writes one whole document to `out`.
#pragma once

#include <cstdio>
#include <vector>

#include "command_line.h"
#include "comparison.h"
#include "summary.h"

// The fixed programs' text report, byte for byte.
void writeRankingText(std::FILE* out, const RankingSummary& summary);

// The figures that --detail adds after a text report: per level, and per scale value of each
// file. They follow the report, so the report itself stays byte for byte the fixed programs'.
void writeRankingDetail(std::FILE* out, const RankingSummary& summary);
void writeOutcomesDetail(std::FILE* out, const std::vector<OutcomeSummary>& files);

// CSV (RFC 4180 quoting, CRLF line ends), JSON and Markdown.
void writeRanking(Format format, std::FILE* out, const RankingSummary& summary);
void writeOutcomes(Format format, std::FILE* out, const std::vector<OutcomeSummary>& files);

// The formats one by one.
void writeRankingCsv(std::FILE* out, const RankingSummary& summary);
void writeRankingJson(std::FILE* out, const RankingSummary& summary);
void writeRankingMarkdown(std::FILE* out, const RankingSummary& summary);
void writeOutcomesCsv(std::FILE* out, const std::vector<OutcomeSummary>& files);
void writeOutcomesJson(std::FILE* out, const std::vector<OutcomeSummary>& files);
void writeOutcomesMarkdown(std::FILE* out, const std::vector<OutcomeSummary>& files);

// A comparison of two result sets, level by level, in each format.
void writeComparison(Format format, std::FILE* out, const ComparisonSummary& summary);
void writeComparisonText(std::FILE* out, const ComparisonSummary& summary);
void writeComparisonCsv(std::FILE* out, const ComparisonSummary& summary);
void writeComparisonJson(std::FILE* out, const ComparisonSummary& summary);
void writeComparisonMarkdown(std::FILE* out, const ComparisonSummary& summary);
