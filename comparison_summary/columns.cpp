/*
 * Defines the tables that pair each column name with a function reading that value from a summary
 * part. A writer walks a table and calls each function on one part, so the order of the entries is
 * the order of the output. The functions only fetch and wrap stored values, and what they wrap
 * decides which alternative of the cell the writer meets.
 */
#include "columns.h"

#include <cmath>

namespace {

// Takes any of the integer fields as std::int64_t first, so that the cell holds the integer
// alternative whatever the field's own width.
Cell count(std::int64_t value) {
    return value;
}

}  // namespace

// The lambdas capture nothing, which lets them convert to the plain function pointers in Column.
// The extern declarations in the header give these const tables external linkage. They are filled
// at start-up, so the initialiser of a global in another source file must not rely on them.
const std::vector<Column<FileRead>> fileColumns = {
    {"path", [](const FileRead& f) { return Cell(f.path); }},
    {"records", [](const FileRead& f) { return count(f.records); }},
};

// `delta` is the one value here wrapped as a float, which lets a writer tell a setting from a
// computed double such as the half-width.
const std::vector<Column<RankingSummary>> rankingColumns = {
    {"title", [](const RankingSummary& r) { return Cell(r.title); }},
    {"field", [](const RankingSummary& r) { return Cell(r.field); }},
    {"records", [](const RankingSummary& r) { return count(r.recordCount); }},
    {"half_width", [](const RankingSummary& r) { return Cell(r.halfWidth); }},
    // Widened from its single-precision setting, so narrowing it back is exact.
    {"delta", [](const RankingSummary& r) { return Cell(static_cast<float>(r.delta)); }},
};

// The half-width here is the level's own; the one in the table above belongs to the ranking as a
// whole.
const std::vector<Column<LevelSummary>> levelColumns = {
    {"level", [](const LevelSummary& l) { return count(l.level); }},
    {"records", [](const LevelSummary& l) { return count(l.records); }},
    {"good", [](const LevelSummary& l) { return count(l.good); }},
    {"share", [](const LevelSummary& l) { return Cell(l.share); }},
    {"hoeffding_half_width", [](const LevelSummary& l) { return Cell(l.hoeffdingHalfWidth); }},
    {"exact_low", [](const LevelSummary& l) { return Cell(l.exactLow); }},
    {"exact_high", [](const LevelSummary& l) { return Cell(l.exactHigh); }},
};

// One row per file: the path and the records come from the nested file part, the rest from the
// outcome itself.
const std::vector<Column<OutcomeSummary>> outcomeFileColumns = {
    {"path", [](const OutcomeSummary& o) { return Cell(o.file.path); }},
    {"records", [](const OutcomeSummary& o) { return count(o.file.records); }},
    {"skipped", [](const OutcomeSummary& o) { return count(o.skipped); }},
    {"generator", [](const OutcomeSummary& o) { return Cell(generatorName(o.generator.kind)); }},
    // rand() is never seeded: no seed to give.
    {"seed",
     [](const OutcomeSummary& o) {
         // Both branches give a Cell, so the column is there for either generator: a seed of 5 for
         // mt19937 is the count 5, while rand() gives a NaN real.
         return o.generator.kind == GeneratorKind::rand ? Cell(std::nan(""))
                                                        : count(o.generator.seed);
     }},
};

// Counts and reals are mixed, so each entry picks its wrapper: `total` and `trials` stay integers,
// the percentages and errors are doubles, and `suspect` goes through Flag to become a yes or no
// rather than a number.
const std::vector<Column<ScaleSummary>> scaleColumns = {
    {"scale", [](const ScaleSummary& s) { return count(s.scale); }},
    {"total", [](const ScaleSummary& s) { return count(s.total); }},
    {"good", [](const ScaleSummary& s) { return count(s.good); }},
    {"bad", [](const ScaleSummary& s) { return count(s.bad); }},
    {"id", [](const ScaleSummary& s) { return count(s.id); }},
    {"good_percent", [](const ScaleSummary& s) { return Cell(s.goodPercent); }},
    {"bad_percent", [](const ScaleSummary& s) { return Cell(s.badPercent); }},
    {"id_percent", [](const ScaleSummary& s) { return Cell(s.idPercent); }},
    {"observed_ratio", [](const ScaleSummary& s) { return Cell(s.observedRatio); }},
    {"fraction", [](const ScaleSummary& s) { return Cell(s.fraction); }},
    {"trials", [](const ScaleSummary& s) { return count(s.trials); }},
    {"exact_probability", [](const ScaleSummary& s) { return Cell(s.exactProbability); }},
    {"standard_error", [](const ScaleSummary& s) { return Cell(s.standardError); }},
    {"standard_errors", [](const ScaleSummary& s) { return Cell(s.standardErrors); }},
    {"suspect", [](const ScaleSummary& s) { return Cell(Flag{s.suspect}); }},
};
