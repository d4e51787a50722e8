#include "write_plots.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "outcome_chart.h"
#include "ranking_chart.h"

std::optional<InputFailure> writeWholeFile(const std::string& path, const std::string& contents) {
    std::FILE* const file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return InputFailure{path, 0, std::string("cannot write: ") + std::strerror(errno)};
    }
    const bool written = std::fwrite(contents.data(), 1, contents.size(), file) == contents.size();
    // A full disk may only show when the buffer goes out, at the close.
    const int writeError = written ? 0 : errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        return InputFailure{
            path, 0, std::string("cannot write: ") + std::strerror(written ? errno : writeError)};
    }
    return std::nullopt;
}

std::optional<InputFailure> writeRankingPlot(const std::string& path,
                                             const RankingSummary& ranking) {
    std::ostringstream svg;
    writeRankingChart(svg, ranking);
    return writeWholeFile(path, svg.str());
}

std::string numberedPlotPath(const std::string& path, std::size_t number) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    const bool hasExtension =
        dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1);
    const std::string suffix = "-" + std::to_string(number);
    return hasExtension ? path.substr(0, dot) + suffix + path.substr(dot) : path + suffix;
}

std::optional<InputFailure> writeOutcomePlots(const std::string& path,
                                              const std::vector<OutcomeSummary>& files) {
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::ostringstream svg;
        writeOutcomeChart(svg, files[i]);
        const std::string chartPath = files.size() == 1 ? path : numberedPlotPath(path, i + 1);
        if (auto failure = writeWholeFile(chartPath, svg.str())) {
            return failure;
        }
    }
    return std::nullopt;
}
