// Writes a comparison file of random, well-formed records, for examples, tests and benchmarks.
//
// usage: make_comparison_file [--records N] [--seed S] [--layout documented|varied|exotic] PATH
//
//   documented  one record a line, exactly as the experiments write them
//   varied      any white space between fields, records over several lines or several to a line,
//               "=>" glued to its neighbours, and reals in every spelling of an ordinary number
//   exotic      varied, plus hexadecimal, infinite and not-a-number reals and integers with a
//               sign or leading zeros
//
// The same seed gives the same file. Records have the scale values 2, 4, 8, 16 and 32 and levels
// within the ranges of every level-ranking program, so one file serves all of them.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "record_generator.h"

namespace {

enum class Layout { documented, varied, exotic };

std::unique_ptr<RecordGenerator> generatorFor(Layout layout, std::uint64_t seed) {
    if (layout == Layout::documented) {
        return std::make_unique<RecordGenerator>(seed);
    }
    const bool exotic = layout == Layout::exotic;
    return std::make_unique<RecordGenerator>(seed, RecordSpelling{exotic, exotic, true, false});
}

// Scale values and levels within the ranges of every level-ranking program, so that one file
// serves all of them; the first loss beats the second more often at higher levels, and some
// losses tie.
RecordValues plausibleValues(RecordGenerator& generator) {
    static const int scales[] = {2, 4, 8, 16, 32};
    const int generation = generator.below(5);
    const int balance = generator.below(3);
    const int initialisation = generator.below(2);
    RecordValues values = {{generator.below(10), generator.below(20), generation, balance,
                            scales[generator.below(5)], generator.below(100), initialisation},
                           {}};
    const float second = static_cast<float>(generator.below(1000000)) / 1000.0f;
    float first = second;
    if (!generator.chance(8)) {
        const int bias = generation * 8 + balance * 5 + initialisation * 6;
        first = second + static_cast<float>(generator.below(2000) - 1000 + bias * 10) / 100.0f;
    }
    values.reals[0] = first;
    values.reals[1] = second;
    values.reals[2] = static_cast<float>(generator.below(100000)) / 100.0f;
    return values;
}

}  // namespace

int main(int argc, char** argv) {
    long long records = 300;
    unsigned long long seed = 1;
    Layout layout = Layout::documented;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--records" && i + 1 < argc) {
            records = std::atoll(argv[++i]);
        } else if (arg == "--seed" && i + 1 < argc) {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--layout" && i + 1 < argc) {
            const std::string name = argv[++i];
            layout = name == "varied"   ? Layout::varied
                     : name == "exotic" ? Layout::exotic
                                        : Layout::documented;
        } else if (path == nullptr && arg[0] != '-') {
            path = argv[i];
        } else {
            std::fprintf(stderr,
                         "usage: make_comparison_file [--records N] [--seed S] "
                         "[--layout documented|varied|exotic] PATH\n");
            return 2;
        }
    }
    if (path == nullptr) {
        std::fprintf(stderr, "make_comparison_file: no output path\n");
        return 2;
    }
    std::FILE* file = std::fopen(path, "w");
    if (file == nullptr) {
        std::fprintf(stderr, "make_comparison_file: %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    const std::unique_ptr<RecordGenerator> generator = generatorFor(layout, seed);
    std::string out;
    for (long long n = 0; n < records; ++n) {
        generator->append(plausibleValues(*generator), out);
        if (out.size() >= (1 << 16) || n + 1 == records) {
            std::fwrite(out.data(), 1, out.size(), file);
            out.clear();
        }
    }
    if (std::fclose(file) != 0) {
        std::fprintf(stderr, "make_comparison_file: %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    return 0;
}
