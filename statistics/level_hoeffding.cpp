#include "level_hoeffding.h"

#include <cmath>
#include <limits>

double levelHoeffdingHalfWidth(std::int64_t records, double errorProbability) {
    if (records <= 0) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    // The same operations in the same order as the ranking report's bound.
    const double r = 1.0 / (2.0 * static_cast<double>(records));
    return std::sqrt(std::log(2.0 / errorProbability) * r);
}
