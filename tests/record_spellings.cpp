/*
 * Builds seeded test text: records all drawn from one generator, and single real fields from a
 * state the caller keeps, so successive calls differ.
 */
#include "record_spellings.h"

std::string spelledRecords(std::uint64_t seed, int count, const SpellingOptions& options) {
    RecordGenerator generator(seed, options);
    std::string out;
    for (int i = 0; i < count; ++i) {
        generator.append(generator.anyValues(), out);
    }
    return out;
}

std::string spelledRealField(std::uint64_t& state) {
    // Short strings over the characters that matter to a real's scan.
    static const char alphabet[] = "0123456789+-.eEpPxXaAfFiInNtTyY(";
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    std::uint64_t bits = state;
    // The top five bits, 0 to 31, give lengths 1 to 12: 31 gives 8.
    const int length = 1 + static_cast<int>((bits >> 59) % 12);
    std::string text;
    for (int i = 0; i < length; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The low bits of this generator repeat soonest, so they are shifted out; the minus one
        // excludes the terminating NUL.
        text += alphabet[(state >> 33) % (sizeof alphabet - 1)];
    }
    return text;
}
