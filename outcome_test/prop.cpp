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
    const int trials = trialCount();
    std::fflush(stdout);
    int counted = 0;
    if (drawCount > 0) {
        for (int trial = 0; trial < trials; ++trial) {
            std::int64_t good = 0;
            std::int64_t bad = 0;
            draws.draw(drawCount, good, bad);
            // The quotient is formed as the caller formed observedRatio, so equal proportions
            // compare equal; a NaN ratio makes every comparison false.
            if (bad >= 1 && static_cast<double>(good) / static_cast<double>(bad) >= observedRatio) {
                ++counted;
            }
        }
    }
    return static_cast<double>(counted) / static_cast<double>(trials);
}

double prop(std::int64_t drawCount, double observedRatio) {
    return propWith(processDraws(), drawCount, observedRatio);
}
