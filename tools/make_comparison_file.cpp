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
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

enum class Layout { documented, varied, exotic };

struct Writer {
    std::mt19937_64 random;
    Layout layout;
    std::string out;

    int below(int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); }
    bool chance(int percent) { return below(100) < percent; }

    void space(bool needed) {
        if (layout == Layout::documented) {
            return;
        }
        static const char* const runs[] = {" ",      "\t", "  ", "\t ",      "\n",   "\r\n",
                                           " \t\t ", "\v", "\f", "\n\n  \t", " \r\n"};
        if (!needed && chance(30)) {
            return;
        }
        out += runs[below(sizeof runs / sizeof runs[0])];
    }

    void integer(int value) {
        char text[32];
        if (layout == Layout::exotic && chance(20)) {
            std::snprintf(text, sizeof text, value >= 0 ? "+%0*d" : "%0*d", 1 + below(4), value);
        } else {
            std::snprintf(text, sizeof text, "%d", value);
        }
        out += text;
    }

    void real(float value) {
        char text[64];
        const int form =
            layout == Layout::documented ? 0 : below(layout == Layout::exotic ? 12 : 8);
        switch (form) {
            case 1:
                std::snprintf(text, sizeof text, "%e", value);
                break;
            case 2:
                std::snprintf(text, sizeof text, "%.9g", value);
                break;
            case 3:
                std::snprintf(text, sizeof text, "%.0f", value);
                break;
            case 4:
                std::snprintf(text, sizeof text, "%+.3E", value);
                break;
            case 5:
                std::snprintf(text, sizeof text, "%.17f", static_cast<double>(value) * 1.0000001);
                break;
            case 6:
                std::snprintf(text, sizeof text, "%.12g", value * 1e-30);
                break;
            case 7:
                std::snprintf(text, sizeof text, "%.25g", static_cast<double>(value) * 1e30);
                break;
            case 8:
                std::snprintf(text, sizeof text, "%a", value);
                break;
            case 9:
                std::snprintf(text, sizeof text, "%s", chance(50) ? "-inf" : "Infinity");
                break;
            case 10:
                std::snprintf(text, sizeof text, "%s", chance(50) ? "nan" : "-NaN");
                break;
            case 11:
                std::snprintf(text, sizeof text, "%g", value * 1e-40f);
                break;
            default:
                std::snprintf(text, sizeof text, "%f", value);
                break;
        }
        out += text;
    }

    void record() {
        static const int scales[] = {2, 4, 8, 16, 32};
        const int generation = below(5);
        const int balance = below(3);
        const int initialisation = below(2);
        const int values[7] = {below(10),        below(20),  generation,    balance,
                               scales[below(5)], below(100), initialisation};
        const char* const documentedSeparator = "\t ";
        for (int i = 0; i < 7; ++i) {
            integer(values[i]);
            if (layout == Layout::documented) {
                out += documentedSeparator;
            } else {
                space(true);
            }
        }
        out += "=>";
        out += layout == Layout::documented ? "\t  " : "";
        space(false);
        // The first loss beats the second more often at higher levels; some losses tie.
        const float second = static_cast<float>(below(1000000)) / 1000.0f;
        float first = second;
        if (!chance(8)) {
            const int bias = generation * 8 + balance * 5 + initialisation * 6;
            first = second + static_cast<float>(below(2000) - 1000 + bias * 10) / 100.0f;
        }
        real(first);
        out += layout == Layout::documented ? "  " : "";
        space(layout != Layout::documented);
        real(second);
        out += layout == Layout::documented ? "\t " : "";
        space(layout != Layout::documented);
        real(static_cast<float>(below(100000)) / 100.0f);
        if (layout == Layout::documented) {
            out += "\n";
        } else {
            space(true);
        }
    }
};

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
    "Exit status: 0 written; 1 PATH could not be written; 2 a usage error.\n";

int usageError(const std::string& what) {
    std::fprintf(stderr, "make_comparison_file: %s; see make_comparison_file --help\n",
                 what.c_str());
    return 2;
}

// A whole number of 0 or more, all of `text`.
bool readCount(const std::string& text, unsigned long long& value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    errno = 0;
    value = std::strtoull(text.c_str(), nullptr, 10);
    return errno == 0;
}

}  // namespace

int main(int argc, char** argv) {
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
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(usageText, stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    } catch (const CLI::ParseError& error) {
        std::string what = error.what();
        std::replace(what.begin(), what.end(), '\n', ' ');
        return usageError(what);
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
        return usageError("--layout: unknown layout '" + layoutName +
                          "' (documented, varied or exotic)");
    }
    if (paths.empty()) {
        return usageError("no output path");
    }
    if (paths.size() > 1) {
        return usageError("one output path, not " + std::to_string(paths.size()));
    }
    const char* path = paths.front().c_str();
    std::FILE* file = std::fopen(path, "w");
    if (file == nullptr) {
        std::fprintf(stderr, "make_comparison_file: %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    Writer writer{std::mt19937_64(seed), layout, {}};
    for (unsigned long long n = 0; n < records; ++n) {
        writer.record();
        if (writer.out.size() >= (1 << 16) || n + 1 == records) {
            std::fwrite(writer.out.data(), 1, writer.out.size(), file);
            writer.out.clear();
        }
    }
    if (std::fclose(file) != 0) {
        std::fprintf(stderr, "make_comparison_file: %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    return 0;
}
