// The charts that --plot asks for, each written whole to its own SVG file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "input_failure.h"
#include "summary.h"

// Writes `contents` to `path`, replacing the file; returns what went wrong if it could not.
std::optional<InputFailure> writeWholeFile(const std::string& path, const std::string& contents);

std::optional<InputFailure> writeRankingPlot(const std::string& path,
                                             const RankingSummary& ranking);

// One chart per file tested: with one file, at `path`; with several, the n-th (from 1) at `path`
// with "-n" before its extension (plot.svg: plot-1.svg, plot-2.svg, ...), in the order of the
// files. Stops at the first chart that cannot be written.
std::optional<InputFailure> writeOutcomePlots(const std::string& path,
                                              const std::vector<OutcomeSummary>& files);

// The path of the n-th of several outcome charts, as above.
std::string numberedPlotPath(const std::string& path, std::size_t number);
