// The named values of each part of a summary, in the order the CSV, JSON and Markdown writers
// show them. Every writer walks these tables, so a new figure is one line here and appears in
// all three formats.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "summary.h"

// A yes or no. In a struct of its own, so that no text or number turns into one unseen.
struct Flag {
    bool value;
};

// One value: a count, a computed real (NaN and infinities allowed; NaN also where a part has no
// such value), a single-precision setting, a text or a yes or no.
using Cell = std::variant<std::int64_t, double, float, std::string, Flag>;

template <typename Part>
struct Column {
    const char* name;
    Cell (*value)(const Part&);
};

// Of a file that was read.
extern const std::vector<Column<FileRead>> fileColumns;
// Of a ranking as a whole.
extern const std::vector<Column<RankingSummary>> rankingColumns;
// Of one level of a ranking; the writers put its position in the ranking before these.
extern const std::vector<Column<LevelSummary>> levelColumns;
// Of a file of an outcome test: the file read, the records it skipped and the generator.
extern const std::vector<Column<OutcomeSummary>> outcomeFileColumns;
// Of one scale value of an outcome test.
extern const std::vector<Column<ScaleSummary>> scaleColumns;
