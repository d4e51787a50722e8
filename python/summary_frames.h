// The summaries of comparison_summary as pandas DataFrames: the rows its CSV writes, a column for
// each of its columns, the figures of the whole in DataFrame.attrs.
#pragma once

#include <pybind11/pybind11.h>

#include "summary.h"

// The levels in ranked order: position, then the level columns of the CSV. attrs holds the
// ranking's own columns (title, field, records, half_width, delta) and "files", a list of
// {"path", "records"}.
pybind11::object rankingFrame(const RankingSummary& summary);

// One row a scale value, 2 to 32, with the scale columns of the CSV; attrs holds the file's own
// columns (path, records, skipped, generator, seed).
pybind11::object outcomeFrame(const OutcomeSummary& summary);
