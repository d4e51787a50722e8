/*
 * Words the errors of a command line and finds the choice that a mistyped word comes closest to.
 * unknownChoice() asks nearestName() first and falls back on listOfChoices() where nothing is
 * near. Names are compared in lower case and without leading dashes, but the suggestion keeps the
 * candidate's own spelling.
 */
#include "usage_errors.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "quoted_path.h"

int printUsageError(const char* program, const std::string& what) {
    // The paths in it are quoted already; a word of the command line or a variable's value may
    // still hold a control character.
    std::fprintf(stderr, "%s: %s; see %s --help\n", program, printableText(what).c_str(), program);
    return 2;
}

std::string unknownChoice(const std::string& option, const std::string& what,
                          const std::string& value, const std::vector<std::string>& choices) {
    const std::string near = nearestName(value, choices);
    return option + ": unknown " + what + " '" + value + "'" +
           (near.empty() ? " (" + listOfChoices(choices) + ")" : "; did you mean '" + near + "'?");
}

std::string listOfChoices(const std::vector<std::string>& choices) {
    std::string text;
    for (std::size_t k = 0; k < choices.size(); ++k) {
        // The test for the first choice comes before the one for the last, so a lone choice gets
        // no " or ".
        text += (k == 0 ? "" : k + 1 == choices.size() ? " or " : ", ") + choices[k];
    }
    return text;
}

namespace {

std::string lowered(std::string text) {
    for (char& c : text) {
        // Only A to Z change, whatever the locale; other bytes stay as they are.
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return text;
}

// Edits (insertions, deletions, replacements, swaps of neighbours) from `a` to `b`.
std::size_t editDistance(const std::string& a, const std::string& b) {
    // d[i][j] is the distance between the first i letters of a and the first j of b; against an
    // empty prefix it is the other's length.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) {
        for (std::size_t j = 0; j <= b.size(); ++j) {
            if (i == 0 || j == 0) {
                d[i][j] = i + j;
                continue;
            }
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // From "ab" to "ba" the three edits above give 2; the swap gives d[0][0] + 1 = 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

std::string withoutDashes(const std::string& name) {
    const std::size_t first = name.find_first_not_of('-');
    return first == std::string::npos ? "" : name.substr(first);
}

}  // namespace

std::string nearestName(const std::string& word, const std::vector<std::string>& candidates) {
    const std::string typed = lowered(withoutDashes(word));
    std::string best;
    std::size_t bestDistance = 0;
    for (const std::string& candidate : candidates) {
        const std::size_t distance = editDistance(typed, lowered(withoutDashes(candidate)));
        // "balanse" has 7 letters, so up to 3 edits pass, and "balance" is 1 away. On a tie the
        // earlier candidate stays.
        if (2 * distance <= typed.size() && (best.empty() || distance < bestDistance)) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}
