#include "record_spellings.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

struct Speller {
    std::mt19937_64 random;
    SpellingOptions options;
    std::string out;

    int below(int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); }
    bool chance(int percent) { return below(100) < percent; }

    std::string whiteRun() {
        static const char* const runs[] = {" ",  "\t", "\n",      "\r\n",   "\v",
                                           "\f", "\r", "  \t\n ", "\n\n\n", "\t\t\t"};
        std::string run = runs[below(sizeof runs / sizeof runs[0])];
        if (options.longRuns && chance(3)) {
            run += std::string(static_cast<std::size_t>(below(5000)), chance(50) ? ' ' : '\n');
        }
        return run;
    }

    // Separates two fields; `canGlue` says that the next field starts with text that cannot
    // continue the previous one.
    void separate(bool canGlue) {
        if (canGlue && options.gluedFields && chance(40)) {
            return;
        }
        out += whiteRun();
    }

    std::string integer() {
        long long value = chance(70)
                              ? below(40)
                              : static_cast<long long>(random() % 4294967296ull) - 2147483648ll;
        std::string text = std::to_string(value < 0 ? -value : value);
        if (options.exoticIntegers && chance(20)) {
            text.insert(0, static_cast<std::size_t>(below(options.longRuns && chance(5) ? 900 : 4)),
                        '0');
        }
        if (value < 0) {
            text.insert(0, "-");
        } else if (options.exoticIntegers && chance(15)) {
            text.insert(0, "+");
        }
        return text;
    }

    std::string real() {
        char text[128];
        const float f = std::ldexp(static_cast<float>(random() % 16777216), below(80) - 60) *
                        (chance(30) ? -1.0f : 1.0f);
        const int forms = options.exoticReals ? 16 : 9;
        switch (below(forms)) {
            case 0:
                std::snprintf(text, sizeof text, "%f", f);
                break;
            case 1:
                std::snprintf(text, sizeof text, "%e", f);
                break;
            case 2:
                std::snprintf(text, sizeof text, "%.9g", f);
                break;
            case 3:
                std::snprintf(text, sizeof text, "%.3g", f);
                break;
            case 4:
                std::snprintf(text, sizeof text, "%.20g", static_cast<double>(f) * (1 + 1e-12));
                break;
            case 5:
                std::snprintf(text, sizeof text, "%.0f", f);
                break;
            case 6:
                std::snprintf(text, sizeof text, "%+.4E", f);
                break;
            case 7:  // midpoints and near-midpoints between floats: the hard cases of rounding
                std::snprintf(
                    text, sizeof text, "%.40g",
                    static_cast<double>(f) + std::ldexp(static_cast<double>(f == 0 ? 1 : f), -24) *
                                                 (below(3) - 1) * 1.0000000001);
                break;
            case 8:
                std::snprintf(text, sizeof text, "%.12g",
                              std::ldexp(static_cast<double>(f), below(200) - 100));
                break;
            case 9:
                std::snprintf(text, sizeof text, "%a", f);
                break;
            case 10:
                std::snprintf(text, sizeof text, "%A", static_cast<double>(f) / 3);
                break;
            case 11: {
                static const char* const words[] = {"inf", "INF", "Infinity", "-inf", "+INFINITY",
                                                    "nan", "NaN", "-nan",     "+NAN", "iNf"};
                std::snprintf(text, sizeof text, "%s", words[below(10)]);
                break;
            }
            case 12:
                std::snprintf(text, sizeof text, "%de%s", below(100), chance(50) ? "+" : "");
                break;
            case 13:
                std::snprintf(text, sizeof text, "%s.%de-", chance(50) ? "" : "-", below(1000));
                break;
            case 14:
                std::snprintf(text, sizeof text, "%s", chance(50) ? "1e39" : "-1e-50");
                break;
            default:
                std::snprintf(text, sizeof text, ".%d", below(100000));
                break;
        }
        std::string result = text;
        if (options.longRuns && chance(5)) {
            // A long but exact number: many leading zeros, or a long fraction.
            result = (chance(50) ? std::string(static_cast<std::size_t>(below(900)), '0') + "1.5"
                                 : "0." + std::string(static_cast<std::size_t>(below(900)), '3'));
        }
        return result;
    }

    static bool startsWithSign(const std::string& text) { return text[0] == '-' || text[0] == '+'; }
    // Text that no sign or dot could continue: a decimal integer, or a real that ends in a digit
    // of its mantissa or exponent, or in a letter of inf/nan.
    static bool endsClosed(const std::string& text) {
        const char last = text.back();
        return (last >= '0' && last <= '9') || last == 'f' || last == 'F' || last == 'n' ||
               last == 'N' || last == 'y' || last == 'Y';
    }

    void record() {
        std::string previous;
        for (int i = 0; i < 7; ++i) {
            const std::string next = integer();
            if (i > 0) {
                separate(startsWithSign(next));
            }
            out += next;
            previous = next;
        }
        separate(true);
        out += "=>";
        for (int i = 0; i < 3; ++i) {
            const std::string next = real();
            // A real that starts with a dot could continue an integer part, so it is glued only
            // after text that already had its dot or ended in a word.
            const bool glue = i == 0 || (startsWithSign(next) && endsClosed(previous) &&
                                         previous.find_first_of("xX") == std::string::npos);
            separate(glue);
            out += next;
            previous = next;
        }
        out += whiteRun();
    }
};

}  // namespace

std::string spelledRecords(std::uint64_t seed, int count, const SpellingOptions& options) {
    Speller speller{std::mt19937_64(seed), options, {}};
    for (int i = 0; i < count; ++i) {
        speller.record();
    }
    return speller.out;
}

std::string spelledRealField(std::uint64_t& state) {
    // Short strings over the characters that matter to a real's scan.
    static const char alphabet[] = "0123456789+-.eEpPxXaAfFiInNtTyY(";
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    std::uint64_t bits = state;
    const int length = 1 + static_cast<int>((bits >> 59) % 12);
    std::string text;
    for (int i = 0; i < length; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        text += alphabet[(state >> 33) % (sizeof alphabet - 1)];
    }
    return text;
}
