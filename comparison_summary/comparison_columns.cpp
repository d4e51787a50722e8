#include "comparison_columns.h"

#include <cmath>

namespace {

Cell count(std::int64_t value) {
    return value;
}

// A position is a whole number, or NaN (no such level in that set's ranking), which the formats
// write as they write any figure that cannot be had.
Cell position(double value) {
    return std::isnan(value) ? Cell(value) : count(static_cast<std::int64_t>(value));
}

}  // namespace

const std::vector<Column<ComparisonSummary>> comparisonColumns = {
    {"field", [](const ComparisonSummary& c) { return Cell(c.field); }},
    // Widened from its single-precision setting, so narrowing it back is exact.
    {"delta", [](const ComparisonSummary& c) { return Cell(static_cast<float>(c.delta)); }},
    {"title_a", [](const ComparisonSummary& c) { return Cell(c.a.title); }},
    {"records_a", [](const ComparisonSummary& c) { return count(c.a.recordCount); }},
    {"title_b", [](const ComparisonSummary& c) { return Cell(c.b.title); }},
    {"records_b", [](const ComparisonSummary& c) { return count(c.b.recordCount); }},
};

const std::vector<Column<LevelComparison>> levelComparisonColumns = {
    {"level", [](const LevelComparison& l) { return count(l.level); }},
    {"records_a", [](const LevelComparison& l) { return count(l.recordsA); }},
    {"good_a", [](const LevelComparison& l) { return count(l.goodA); }},
    {"share_a", [](const LevelComparison& l) { return Cell(l.shareA); }},
    {"records_b", [](const LevelComparison& l) { return count(l.recordsB); }},
    {"good_b", [](const LevelComparison& l) { return count(l.goodB); }},
    {"share_b", [](const LevelComparison& l) { return Cell(l.shareB); }},
    {"difference", [](const LevelComparison& l) { return Cell(l.difference); }},
    {"difference_low", [](const LevelComparison& l) { return Cell(l.differenceLow); }},
    {"difference_high", [](const LevelComparison& l) { return Cell(l.differenceHigh); }},
    {"p_value", [](const LevelComparison& l) { return Cell(l.pValue); }},
    {"p_holm", [](const LevelComparison& l) { return Cell(l.pHolm); }},
    {"position_a", [](const LevelComparison& l) { return position(l.positionA); }},
    {"position_b", [](const LevelComparison& l) { return position(l.positionB); }},
};
