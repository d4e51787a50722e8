/*
 * Turns a simulated fraction's distance from its probability into standard errors.
 */
#include "simulation_error.h"

#include <cmath>
#include <limits>

double simulatedFractionStandardError(double probability, long long trials) {
    if (trials < 1) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return std::sqrt(probability * (1.0 - probability) / static_cast<double>(trials));
}

double standardErrorsFromProbability(double fraction, double probability, double standardError) {
    // Tested before dividing: at probability 0 or 1 the standard error is 0, and 0 / 0 would give
    // NaN.
    if (fraction == probability) {
        return 0.0;
    }
    return std::fabs(fraction - probability) / standardError;
}
