// The figures of --detail, in words a reader can take in beside the report. Six significant
// digits (%g) as the report prints its fraction; the machine formats give every digit.
#include <cmath>
#include <string>

#include "writers.h"

void writeRankingDetail(std::FILE* out, const RankingSummary& summary) {
    std::fprintf(out, "\nPer level, each from its own records (delta = %g):\n", summary.delta);
    for (std::size_t p = 0; p < summary.ranked.size(); ++p) {
        const LevelSummary& level = summary.ranked[p];
        if (level.records == 0) {
            // The report ranks it at 1e+06 %; it has no share to bound.
            std::fprintf(out, "Pos %zu: [%d] no records: no share, no interval\n", p + 1,
                         level.level);
            continue;
        }
        std::fprintf(out,
                     "Pos %zu: [%d] Good %lld of %lld = %g %%, Hoeffding half-width %g %%, exact "
                     "interval [%g %%, %g %%]\n",
                     p + 1, level.level, static_cast<long long>(level.good),
                     static_cast<long long>(level.records), 100.0 * level.share,
                     100.0 * level.hoeffdingHalfWidth, 100.0 * level.exactLow,
                     100.0 * level.exactHigh);
    }
}

void writeOutcomesDetail(std::FILE* out, const std::vector<OutcomeSummary>& files) {
    for (const OutcomeSummary& file : files) {
        // rand() needs no mention: its fractions are the report's.
        std::string draws;
        if (file.generator.kind != GeneratorKind::rand) {
            draws = std::string("; draws from ") + generatorName(file.generator.kind) + ", seed " +
                    std::to_string(file.generator.seed);
        }
        std::fprintf(out,
                     "Detail of %s (H0: each outcome Good, Bad or Id with probability 1/3%s):\n",
                     file.file.path.c_str(), draws.c_str());
        std::fprintf(out,
                     "%lld records read, %lld skipped: their scale value is none of 2, 4, 8, 16, "
                     "32\n",
                     static_cast<long long>(file.file.records),
                     static_cast<long long>(file.skipped));
        for (const ScaleSummary& scale : file.scales) {
            std::fprintf(out,
                         "%d: exact probability %g; simulated fraction %g of %d trials; standard "
                         "error %g",
                         scale.scale, scale.exactProbability, scale.fraction, scale.trials,
                         scale.standardError);
            if (scale.suspect) {
                std::fprintf(out, " (%.1f standard errors from the exact probability)",
                             scale.standardErrors);
            }
            std::fputs("\n", out);
        }
        std::fputs("\n", out);
    }
}
