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

// After a text report of a run with --keep-going: the files left out, "Files left out: N" (or
// the heading given) and one diagnostic a line.
void writeLeftOutText(std::FILE* out, const std::vector<FileFailure>& leftOut,
                      const char* heading = "Files left out");

// The files left out by a run with --keep-going, for the documents below; null without it, and
// then a document says nothing of them.
using LeftOut = const std::vector<FileFailure>*;

// CSV (RFC 4180 quoting, CRLF line ends), JSON and Markdown. One field's ranking is one document;
// several fields ranked from one reading share one document, with the files once.
void writeRanking(Format format, std::FILE* out, const RankingSummary& summary,
                  LeftOut leftOut = nullptr);
void writeRankings(Format format, std::FILE* out, const std::vector<RankingSummary>& fields,
                   LeftOut leftOut = nullptr);
void writeOutcomes(Format format, std::FILE* out, const std::vector<OutcomeSummary>& files,
                   LeftOut leftOut = nullptr);

// The formats one by one.
void writeRankingCsv(std::FILE* out, const RankingSummary& summary, LeftOut leftOut = nullptr);
void writeRankingJson(std::FILE* out, const RankingSummary& summary, LeftOut leftOut = nullptr);
void writeRankingMarkdown(std::FILE* out, const RankingSummary& summary, LeftOut leftOut = nullptr);
void writeRankingsCsv(std::FILE* out, const std::vector<RankingSummary>& fields, LeftOut leftOut);
void writeRankingsJson(std::FILE* out, const std::vector<RankingSummary>& fields, LeftOut leftOut);
void writeRankingsMarkdown(std::FILE* out, const std::vector<RankingSummary>& fields,
                           LeftOut leftOut);
void writeOutcomesCsv(std::FILE* out, const std::vector<OutcomeSummary>& files,
                      LeftOut leftOut = nullptr);
void writeOutcomesJson(std::FILE* out, const std::vector<OutcomeSummary>& files,
                       LeftOut leftOut = nullptr);
void writeOutcomesMarkdown(std::FILE* out, const std::vector<OutcomeSummary>& files,
                           LeftOut leftOut = nullptr);

// A comparison of two result sets, level by level, in each format; with the files left out of
// each set (JSON failures_a and failures_b, CSV failure rows with their side, a Markdown table for
// each set). The text's lists follow it, as a ranking's do.
void writeComparison(Format format, std::FILE* out, const ComparisonSummary& summary,
                     LeftOut leftOutA = nullptr, LeftOut leftOutB = nullptr);
void writeComparisonText(std::FILE* out, const ComparisonSummary& summary);
void writeComparisonCsv(std::FILE* out, const ComparisonSummary& summary, LeftOut leftOutA,
                        LeftOut leftOutB);
void writeComparisonJson(std::FILE* out, const ComparisonSummary& summary, LeftOut leftOutA,
                         LeftOut leftOutB);
void writeComparisonMarkdown(std::FILE* out, const ComparisonSummary& summary, LeftOut leftOutA,
                             LeftOut leftOutB);
