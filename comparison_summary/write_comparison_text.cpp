// A comparison in words, one line a level. Six significant digits (%g), as the --detail lines
// print theirs; the machine formats give every digit.
#include <cmath>
#include <string>

#include "shown_title.h"
#include "writers.h"

namespace {

// "A Good 338 of 636 = 53.1447 % (Pos 3)"; without records, "A no records"; the position only
// where the set's ranking has the level.
std::string sideText(const char* side, std::int64_t good, std::int64_t records, double share,
                     double position) {
    char text[160];
    if (records > 0) {
        std::snprintf(text, sizeof text, "%s Good %lld of %lld = %g %%", side,
                      static_cast<long long>(good), static_cast<long long>(records), 100.0 * share);
    } else {
        std::snprintf(text, sizeof text, "%s no records", side);
    }
    std::string result = text;
    if (!std::isnan(position)) {
        result += " (Pos " + std::to_string(static_cast<long long>(position)) + ")";
    }
    return result;
}

}  // namespace

void writeComparisonText(std::FILE* out, const ComparisonSummary& summary) {
    std::fprintf(out, "Comparison of variable [%s] (delta = %g)\n", summary.field.c_str(),
                 summary.delta);
    // The paths as every diagnostic shows them, so that a heading stays one line.
    std::fprintf(out, "A: %s: %lld values\n", shownTitle(summary.a).c_str(),
                 static_cast<long long>(summary.a.recordCount));
    std::fprintf(out, "B: %s: %lld values\n", shownTitle(summary.b).c_str(),
                 static_cast<long long>(summary.b.recordCount));
    for (const LevelComparison& level : summary.levels) {
        const std::string a =
            sideText("A", level.goodA, level.recordsA, level.shareA, level.positionA);
        const std::string b =
            sideText("B", level.goodB, level.recordsB, level.shareB, level.positionB);
        std::fprintf(out, "Level %d: %s, %s", level.level, a.c_str(), b.c_str());
        if (level.recordsA > 0 && level.recordsB > 0) {
            std::fprintf(out,
                         ": B - A = %g %%, interval [%g %%, %g %%], Fisher p = %g, Holm p = %g\n",
                         100.0 * level.difference, 100.0 * level.differenceLow,
                         100.0 * level.differenceHigh, level.pValue, level.pHolm);
        } else {
            std::fprintf(out, ": no difference, no test\n");
        }
    }
}
