// The named values of a comparison of two result sets, in the order the CSV, JSON and Markdown
// writers show them.
#pragma once

#include <vector>

#include "columns.h"
#include "comparison.h"

// Of the comparison as a whole.
extern const std::vector<Column<ComparisonSummary>> comparisonColumns;
// Of one level in both sets.
extern const std::vector<Column<LevelComparison>> levelComparisonColumns;
