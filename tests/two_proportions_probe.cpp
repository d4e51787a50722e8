// The figures of two shares compared, for a test in Python to hold against its own computation.
// Each line of standard input is "table GOOD_A RECORDS_A GOOD_B RECORDS_B", "wide" and the same
// counts, or "holm P...", and gives one line of output: for a table, the Wilson interval of A, of
// B, the difference interval and Fisher's p-value; for wide, the p-value by the computation for
// tables of any size, whatever the table's size; for holm, the adjusted values. Every real in
// full ("nan" for none).
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "two_proportions.h"

namespace {

void print(const std::vector<double>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::printf("%s%.17g", i == 0 ? "" : " ", values[i]);
    }
    std::printf("\n");
}

}  // namespace

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "table") {
            std::int64_t goodA = 0, recordsA = 0, goodB = 0, recordsB = 0;
            words >> goodA >> recordsA >> goodB >> recordsB;
            const ShareInterval a = wilsonInterval(goodA, recordsA);
            const ShareInterval b = wilsonInterval(goodB, recordsB);
            const ShareInterval d = newcombeDifference(goodA, recordsA, goodB, recordsB);
            print({a.low, a.high, b.low, b.high, d.low, d.high,
                   fisherExactTwoSided(goodA, recordsA, goodB, recordsB)});
        } else if (kind == "wide") {
            std::int64_t goodA = 0, recordsA = 0, goodB = 0, recordsB = 0;
            words >> goodA >> recordsA >> goodB >> recordsB;
            print({fisherExactTwoSidedWide(goodA, recordsA, goodB, recordsB)});
        } else if (kind == "holm") {
            std::vector<double> p;
            for (std::string word; words >> word;) {
                p.push_back(std::stod(word));
            }
            print(holmAdjusted(p));
        } else {
            std::fprintf(stderr, "two_proportions_probe: unknown line '%s'\n", line.c_str());
            return 2;
        }
    }
    return 0;
}
