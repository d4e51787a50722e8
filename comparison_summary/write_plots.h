// The charts that --plot asks for, each written whole to its own SVG file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "output_file.h"
#include "summary.h"

std::optional<OutputFailure> writeRankingPlot(const std::string& path,
                                              const RankingSummary& ranking);

// The chart of each file tested at its path in `paths`. Every chart is complete before the first
// replaces its file, so that a chart that cannot be written leaves all of them as they were.
std::optional<OutputFailure> writeOutcomePlots(const std::vector<std::string>& paths,
                                               const std::vector<OutcomeSummary>& files);

// The paths of the charts of `count` input files: with one file, `path`; with several, the n-th
// (from 1) at `path` with "-n" before its extension (plot.svg: plot-1.svg, plot-2.svg, ...), in
// the order of the files. A file left out keeps its number, so that n always names the n-th file.
std::vector<std::string> outcomePlotPaths(const std::string& path, std::size_t count);

// The path of the n-th of several outcome charts, as above.
std::string numberedPlotPath(const std::string& path, std::size_t number);
