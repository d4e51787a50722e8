/*
 * Turns a count of favourable configurations into a fraction: the shorter forms fill in the trial
 * count and the process's draw source, and the longest one draws.
 */
#include "prop.h"

#include <cmath>
#include <cstdio>

#include "draw_source.h"
#include "settings.h"

int trialCount() {
    const double alphaQuotient = 50.0 / static_cast<double>(alpha);
    const double deltaQuotient = 2.0 / static_cast<double>(delta);
    return static_cast<int>(std::sqrt(std::log(deltaQuotient) * alphaQuotient));
}

double propWith(DrawSource& draws, std::int64_t drawCount, double observedRatio) {
    return propWith(draws, drawCount, observedRatio, trialCount());
}

double propWith(DrawSource& draws, std::int64_t drawCount, double observedRatio, int trials) {
    std::fflush(stdout);
    // This moves the source on, so the order of calls affects their results.
    const int counted = draws.countFavourable(drawCount, trials, observedRatio);
    return static_cast<double>(counted) / static_cast<double>(trials);
}

double prop(std::int64_t drawCount, double observedRatio) {
    return propWith(processDraws(), drawCount, observedRatio);
}
