/*
 * Runs one ranking program from its variant: tallies the four files, ranks the levels and prints
 * the report, with notices and report both going to standard output. An input failure ends the run
 * before any of the report is printed.
 */
#include <vector>

#include "level_ranking.h"
#include "ranking_variant.h"
#include "run_failure.h"
#include "settings.h"

namespace {

int rankLevelsOf(const RankingVariant& variant) {
    const std::vector<std::string> paths(std::begin(variant.inputPaths),
                                         std::end(variant.inputPaths));
    // The flags left out stay false, so a level outside 0 to levelCount - 1 is a failure.
    const LevelField level = {variant.levelField, variant.variableName, variant.levelCount};
    LevelTally tally;
    if (const auto failure = tallyLevels(paths, level, stdout, openComparisonFileQuietly, tally)) {
        stopRun(variant.programName, failure->path, failure->line, failure->what);
    }
    const double confidence = static_cast<double>(delta);
    printRankingReport(stdout, variant.variableName, tally.recordCount, rankLevels(tally),
                       confidence, hoeffdingHalfWidth(tally.recordCount, confidence));
    return finishOutput(variant.programName);
}

}  // namespace

int runLevelRanking(const RankingVariant& variant) {
    try {
        return rankLevelsOf(variant);
    } catch (const std::exception& error) {
        return stopOnException(variant.programName, error);
    }
}
