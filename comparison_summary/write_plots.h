// The charts that --plot asks for, each written whole to its own SVG file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "output_file.h"
#include "summary.h"

std::optional<OutputFailure> writeRankingPlot(const std::string& path,
                                              const RankingSummary& ranking);

// One chart per file tested: with one file, at `path`; with several, the n-th (from 1) at `path`
// with "-n" before its extension (plot.svg: plot-1.svg, plot-2.svg, ...), in the order of the
// files. Every chart is complete before the first replaces its file, so that a chart that cannot
// be written leaves all of them as they were.
std::optional<OutputFailure> writeOutcomePlots(const std::string& path,
                                               const std::vector<OutcomeSummary>& files);

// The paths of the charts of `count` files, as above.
std::vector<std::string> outcomePlotPaths(const std::string& path, std::size_t count);

// The path of the n-th of several outcome charts, as above.
std::string numberedPlotPath(const std::string& path, std::size_t number);
