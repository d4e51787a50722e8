// The outcome test of one file as an SVG chart: for each scale value a stacked bar of its Good,
// Bad and Id shares, labelled with the counts, the simulated fraction and the exact probability.
// A scale value without records is marked as such and has no bar.
#pragma once

#include <ostream>

#include "summary.h"
#include "svg_style.h"

void writeOutcomeChart(std::ostream& out, const OutcomeSummary& outcome,
                       const ChartOptions& options = {});
