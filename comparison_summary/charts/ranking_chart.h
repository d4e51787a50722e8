// The ranking of one field's levels as an SVG chart: in ranked order, a horizontal bar of each
// level's Good share in percent, the overall Hoeffding half-width as a band around the share, its
// exact interval as a whisker, and its counts as a label. A level without records is marked as
// such and has no bar.
#pragma once

#include <cstddef>
#include <ostream>

#include "summary.h"
#include "svg_style.h"

// A ranking of more levels than this is condensed: the levels with records first, in ranked order,
// then those without; the chart shows the first and the last rankingEdgeRows of that order, says
// how many it leaves out between them, and stays readable (and of a size a viewer opens) for any
// number of levels.
inline constexpr std::size_t rankingMaxRows = 60;
inline constexpr std::size_t rankingEdgeRows = 25;

void writeRankingChart(std::ostream& out, const RankingSummary& ranking,
                       const ChartOptions& options = {});
