// Writes a comparison file of random, well-formed records, for examples, tests and benchmarks.
//
// usage: make_comparison_file [--records N] [--seed S] [--layout documented|varied|exotic] PATH
//        make_comparison_file --help
//
//   documented  one record a line, exactly as the experiments write them
//   varied      any white space between fields, records over several lines or several to a line,
//               "=>" glued to its neighbours, and reals in every spelling of an ordinary number
//   exotic      varied, plus hexadecimal, infinite and not-a-number reals and integers with a
//               sign or leading zeros
//
// The same seed gives the same file. Records have the scale values 2, 4, 8, 16 and 32 and levels
// within the ranges of every level-ranking program, so one file serves all of them.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command_line_mistakes.h"
#include "output_file.h"
#include "quoted_path.h"
#include "record_generator.h"
#include "run_failure.h"
#include "usage_errors.h"
#include "whole_number.h"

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

constexpr const char* usageText =
    "usage: make_comparison_file [--records N] [--seed S] [--layout documented|varied|exotic] "
    "PATH\n"
    "\n"
    "Writes N (default 300) random, well-formed comparison records to PATH; the same seed\n"
    "(default 1) gives the same file.\n"
    "\n"
    "  --records N   how many records: a whole number, 0 or more\n"
    "  --seed S      the seed of the generator: a whole number, 0 or more\n"
    "  --layout L    documented: one record a line, as the experiments write them (default);\n"
    "                varied: any white space, records across lines, reals in every ordinary\n"
    "                spelling; exotic: varied, plus hexadecimal, infinite and NaN reals and\n"
    "                integers with a sign or leading zeros\n"
    "  --help        this text\n"
    "\n"
    "Exit status: 0 written; 1 PATH or this text could not be written, or memory ran out (one\n"
    "line on standard error says why, and a file that was at PATH stays as it was); 2 a usage\n"
    "error.\n";

constexpr const char* program = "make_comparison_file";

int usageError(const std::string& what) {
    return printUsageError(program, what);
}

// The status of a file or a help text that could not be written.
constexpr int writeFailureStatus = 1;

int writeFailure(const OutputFailure& failure) {
    std::fprintf(stderr, "%s: %s: %s\n", program, quotedPath(failure.path).c_str(),
                 failure.what.c_str());
    return writeFailureStatus;
}

// A whole number of 0 or more, all of `text`.
bool readCount(const std::string& text, unsigned long long& value) {
    const std::optional<std::uint64_t> count =
        wholeNumber(text, std::numeric_limits<unsigned long long>::max());
    value = count.value_or(0);
    return count.has_value();
}

int makeFile(int argc, char** argv) {
    std::string recordsText = "300";
    std::string seedText = "1";
    std::string layoutName = "documented";
    std::vector<std::string> paths;
    CLI::App app("make_comparison_file", "make_comparison_file");
    app.set_help_flag("-h,--help");
    app.add_option("--records", recordsText)->allow_extra_args(false);
    app.add_option("--seed", seedText)->allow_extra_args(false);
    app.add_option("--layout", layoutName)->allow_extra_args(false);
    app.add_option("PATH", paths);
    const std::vector<std::string> words = commandWords(app, argc, argv);
    try {
        app.parse(std::vector<std::string>(words.rbegin(), words.rend()));
    } catch (const CLI::CallForHelp&) {
        const auto failure = writeWholeFile("-", usageText);
        return failure ? writeFailure(*failure) : 0;
    } catch (const CLI::ParseError& error) {
        return usageError(describeMistake(app, words, error));
    }
    unsigned long long records = 0;
    unsigned long long seed = 0;
    if (!readCount(recordsText, records)) {
        return usageError("--records: expected a whole number, 0 or more, found '" + recordsText +
                          "'");
    }
    if (!readCount(seedText, seed)) {
        return usageError("--seed: expected a whole number, 0 or more, found '" + seedText + "'");
    }
    Layout layout;
    if (layoutName == "documented") {
        layout = Layout::documented;
    } else if (layoutName == "varied") {
        layout = Layout::varied;
    } else if (layoutName == "exotic") {
        layout = Layout::exotic;
    } else {
        return usageError(
            unknownChoice("--layout", "layout", layoutName, {"documented", "varied", "exotic"}));
    }
    if (paths.empty()) {
        return usageError("no output path");
    }
    if (paths.size() > 1) {
        return usageError("one output path, not " + std::to_string(paths.size()));
    }
    // A file that was there stays as it was unless the new one is written whole.
    OutputFile file(paths.front());
    const std::unique_ptr<RecordGenerator> generator = generatorFor(layout, seed);
    std::string out;
    for (unsigned long long n = 0; n < records; ++n) {
        generator->append(plausibleValues(*generator), out);
        if (out.size() >= (1 << 16) || n + 1 == records) {
            file.write(out);
            out.clear();
        }
    }
    const auto failure = file.commit();
    return failure ? writeFailure(*failure) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Memory that runs out fails the writing: a file that was at PATH stays as it was.
    try {
        return makeFile(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", program, exceptionReason(error).c_str());
        return writeFailureStatus;
    }
}
