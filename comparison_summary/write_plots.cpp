/*
 * Renders each chart as SVG in memory first, so that a stream failure throws before its file is
 * opened. A ranking chart then goes out in one call, while outcome charts pass through three
 * rounds: write, finish, commit. Their paths are made beforehand, by numbering one given path.
 */
#include "write_plots.h"

#include <memory>
#include <sstream>

#include "outcome_chart.h"
#include "ranking_chart.h"

std::optional<OutputFailure> writeRankingPlot(const std::string& path,
                                              const RankingSummary& ranking) {
    std::ostringstream svg;
    svg.exceptions(std::ios::badbit);  // no memory: a failure, not a chart cut short
    writeRankingChart(svg, ranking);
    return writeWholeFile(path, svg.str());
}

std::string numberedPlotPath(const std::string& path, std::size_t number) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // A dot in a folder's name or at the start of the file's name begins no extension: for number
    // 2, "out.d/plot" gives "out.d/plot-2" and ".svg" gives ".svg-2".
    const bool hasExtension =
        dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1);
    const std::string suffix = "-" + std::to_string(number);
    return hasExtension ? path.substr(0, dot) + suffix + path.substr(dot) : path + suffix;
}

std::vector<std::string> outcomePlotPaths(const std::string& path, std::size_t count) {
    if (count == 1) {
        return {path};
    }
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < count; ++i) {
        paths.push_back(numberedPlotPath(path, i + 1));
    }
    return paths;
}

std::optional<OutputFailure> writeOutcomePlots(const std::vector<std::string>& paths,
                                               const std::vector<OutcomeSummary>& files) {
    std::vector<std::unique_ptr<OutputFile>> charts;
    // `paths` must hold at least as many entries as `files`, in the same order: the index is not
    // checked.
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::ostringstream svg;
        svg.exceptions(std::ios::badbit);
        writeOutcomeChart(svg, files[i]);
        charts.push_back(std::make_unique<OutputFile>(paths[i]));
        charts.back()->write(svg.str());
    }
    for (const std::unique_ptr<OutputFile>& chart : charts) {
        if (auto failure = chart->finish()) {
            return failure;
        }
    }
    // A failed commit ends the round, so the charts after it are not committed.
    for (const std::unique_ptr<OutputFile>& chart : charts) {
        if (auto failure = chart->commit()) {
            return failure;
        }
    }
    return std::nullopt;
}
