/*
 * Turns draws from one seeded engine into record text: seven integers, "=>" and three reals.
 * append either prints a record with one fixed format, which draws nothing, or builds it field by
 * field, where integer and real spell each value and separate decides whether white space comes
 * between. The choices all share random_, so the text depends on the seed and on the order and
 * number of calls: one extra draw shifts what follows it.
 */
#include "record_generator.h"

#include <cmath>
#include <cstdio>

namespace {

bool startsWithSign(const std::string& text) {
    return text[0] == '-' || text[0] == '+';
}

// Text that no sign or dot could continue: a decimal integer, or a real that ends in a digit of
// its mantissa or exponent, or in a letter of inf/nan.
bool endsClosed(const std::string& text) {
    // The text must not be empty, as back() needs a character. "1.5" counts as closed; "42e+" does
    // not, since digits could still follow.
    const char last = text.back();
    return (last >= '0' && last <= '9') || last == 'f' || last == 'F' || last == 'n' ||
           last == 'N' || last == 'y' || last == 'Y';
}

}  // namespace

// The spelling is set to false throughout because the defaults of RecordSpelling switch three of
// its freedoms on.
RecordGenerator::RecordGenerator(std::uint64_t seed)
    : random_(seed), documented_(true), spelling_{false, false, false, false} {}

RecordGenerator::RecordGenerator(std::uint64_t seed, const RecordSpelling& spelling)
    : random_(seed), documented_(false), spelling_(spelling) {}

int RecordGenerator::below(int n) {
    // n must be above 0, since a zero would divide by zero. One call takes one draw.
    return static_cast<int>(random_() % static_cast<unsigned>(n));
}

bool RecordGenerator::chance(int percent) {
    return below(100) < percent;
}

RecordValues RecordGenerator::anyValues() {
    RecordValues values{};
    for (std::int32_t& value : values.integers) {
        // Mostly 0 to 39; otherwise the 2^32 possible draws are shifted down by 2^31 in long long,
        // giving -2147483648 to 2147483647 without overflow.
        value = chance(70) ? below(40)
                           : static_cast<std::int32_t>(
                                 static_cast<long long>(random_() % 4294967296ull) - 2147483648ll);
    }
    for (float& value : values.reals) {
        // 16777216 is 2^24, so the drawn whole number fits a float exactly. The exponent runs from
        // -60 to 19, which keeps the result finite.
        value = std::ldexp(static_cast<float>(random_() % 16777216), below(80) - 60) *
                (chance(30) ? -1.0f : 1.0f);
    }
    return values;
}

std::string RecordGenerator::whiteRun() {
    static const char* const runs[] = {" ",        "\t",    "\n",      "\r\n",   "\v",
                                       "\f",       "\r",    "  ",      "\t ",    " \t\t ",
                                       "\n\n  \t", " \r\n", "  \t\n ", "\n\n\n", "\t\t\t"};
    std::string run = runs[below(sizeof runs / sizeof runs[0])];
    if (spelling_.longRuns && chance(3)) {
        run += std::string(static_cast<std::size_t>(below(5000)), chance(50) ? ' ' : '\n');
    }
    return run;
}

// Separates two fields; `canGlue` says that the next field starts with text that cannot continue
// the previous one.
void RecordGenerator::separate(bool canGlue, std::string& out) {
    // The chance is drawn only when gluing is possible, so the spelling settings also change which
    // draws later fields get.
    if (canGlue && spelling_.gluedFields && chance(40)) {
        return;
    }
    out += whiteRun();
}

std::string RecordGenerator::integer(std::int32_t value) {
    // Widened first because -2147483648 has no positive counterpart in 32 bits.
    const long long wide = value;
    std::string text = std::to_string(wide < 0 ? -wide : wide);
    if (spelling_.exoticIntegers && chance(20)) {
        // Zeros go in before the sign does, so -7 with two zeros becomes "-007" and not "00-7".
        text.insert(0, static_cast<std::size_t>(below(spelling_.longRuns && chance(5) ? 900 : 4)),
                    '0');
    }
    if (wide < 0) {
        text.insert(0, "-");
    } else if (spelling_.exoticIntegers && chance(15)) {
        text.insert(0, "+");
    }
    return text;
}

std::string RecordGenerator::real(float f) {
    char text[128];
    const double d = f;
    // With 12 forms, case 12 and later, the default included, cannot be reached.
    const int forms = spelling_.exoticReals ? 20 : 12;
    switch (below(forms)) {
        case 0:
            std::snprintf(text, sizeof text, "%f", d);
            break;
        case 1:
            std::snprintf(text, sizeof text, "%e", d);
            break;
        case 2:
            std::snprintf(text, sizeof text, "%.9g", d);
            break;
        case 3:
            std::snprintf(text, sizeof text, "%.3g", d);
            break;
        case 4:  // long but ordinary digits
            std::snprintf(text, sizeof text, "%.20g", d * (1 + 1e-12));
            break;
        case 5:
            std::snprintf(text, sizeof text, "%.0f", d);
            break;
        case 6:
            std::snprintf(text, sizeof text, "%+.4E", d);
            break;
        case 7:  // midpoints and near-midpoints between floats: the hard cases of rounding
            // For f = 1 and a drawn factor of +1 this is 1 + 2^-24, halfway between 1 and the next
            // float, 1 + 2^-23. Zero borrows 1.0, as scaling zero would give no offset.
            std::snprintf(text, sizeof text, "%.40g",
                          d + std::ldexp(f == 0 ? 1.0 : d, -24) * (below(3) - 1) * 1.0000000001);
            break;
        case 8:
            std::snprintf(text, sizeof text, "%.12g", std::ldexp(d, below(200) - 100));
            break;
        case 9:
            std::snprintf(text, sizeof text, "%.17f", d * 1.0000001);
            break;
        case 10:
            std::snprintf(text, sizeof text, "%.25g", d * 1e30);
            break;
        case 11:
            std::snprintf(text, sizeof text, "%.12g", d * 1e-30);
            break;
        case 12:
            std::snprintf(text, sizeof text, "%a", d);
            break;
        case 13:
            std::snprintf(text, sizeof text, "%A", d / 3);
            break;
        case 14: {
            static const char* const words[] = {"inf", "INF", "Infinity", "-inf", "+INFINITY",
                                                "nan", "NaN", "-nan",     "+NAN", "iNf"};
            std::snprintf(text, sizeof text, "%s", words[below(10)]);
            break;
        }
        case 15:
            // Gives "42e" or "42e+", an exponent without digits. endsClosed rejects both, because
            // "42e" glued to "-5" would read as "42e-5".
            std::snprintf(text, sizeof text, "%de%s", below(100), chance(50) ? "+" : "");
            break;
        case 16:
            std::snprintf(text, sizeof text, "%s.%de-", chance(50) ? "" : "-", below(1000));
            break;
        case 17:
            std::snprintf(text, sizeof text, "%s", chance(50) ? "1e39" : "-1e-50");
            break;
        case 18:  // below the smallest subnormal
            std::snprintf(text, sizeof text, "%g", d * 1e-40);
            break;
        default:
            std::snprintf(text, sizeof text, ".%d", below(100000));
            break;
    }
    std::string result = text;
    // Replaces the spelling chosen above, so the value no longer depends on f.
    if (spelling_.longRuns && chance(5)) {
        // A long but exact number: many leading zeros, or a long fraction.
        result = (chance(50) ? std::string(static_cast<std::size_t>(below(900)), '0') + "1.5"
                             : "0." + std::string(static_cast<std::size_t>(below(900)), '3'));
    }
    return result;
}

void RecordGenerator::append(const RecordValues& values, std::string& out) {
    if (documented_) {
        char text[256];
        const int* v = values.integers;
        // The longest finite record fits: seven integers of 11 characters, three reals of 47 and
        // 24 fixed characters make 242, plus the terminator.
        std::snprintf(text, sizeof text, "%d\t %d\t %d\t %d\t %d\t %d\t %d\t =>\t  %f  %f\t %f\n",
                      v[0], v[1], v[2], v[3], v[4], v[5], v[6],
                      static_cast<double>(values.reals[0]), static_cast<double>(values.reals[1]),
                      static_cast<double>(values.reals[2]));
        out += text;
        return;
    }
    std::string previous;
    for (int k = 0; k < 7; ++k) {
        const std::string next = integer(values.integers[k]);
        if (k > 0) {
            // Only a signed integer may be glued: "12-5" still shows two fields, but "12" and "5"
            // would merge into 125.
            separate(startsWithSign(next), out);
        }
        out += next;
        previous = next;
    }
    separate(true, out);
    out += "=>";
    for (int r = 0; r < 3; ++r) {
        const std::string next = real(values.reals[r]);
        // A real that starts with a dot could continue an integer part, so it is glued only after
        // text that already had its dot or ended in a word.
        const bool glue = r == 0 || (startsWithSign(next) && endsClosed(previous) &&
                                     previous.find_first_of("xX") == std::string::npos);
        // The first real follows "=>", which no number can continue, so it may always be glued.
        // Later ones need a sign and a closed, non-hexadecimal text before them.
        separate(glue, out);
        out += next;
        previous = next;
    }
    // Never glued: the next record starts with a bare integer, which would otherwise run into this
    // last real.
    out += whiteRun();
}
