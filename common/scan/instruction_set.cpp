/*
 * Picks one build from an environment variable or, without it, from what the processor supports.
 * The pick is made on the first call to choice() and kept as a set together with a refusal text.
 * readerInstructionSet() prints a refusal and exits, while readerChoiceRefusal() hands out the
 * same text, so the two cannot disagree.
 */
#include "instruction_set.h"

#include <errno.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "comparison_record.h"

namespace scan {

namespace {

constexpr const char* variable = "COMPARISON_READER_ISA";

struct Build {
    const char* name;
    InstructionSet set;
};

bool processorHasAvx2Set() {
#if READER_WINDOW && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    __builtin_cpu_init();  // may run before main, ahead of the library's own initialisation
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
#else
    return false;
#endif
}

// Combines what was compiled in with what the processor reports: SSE2 is settled at compile time,
// AVX2 needs both, and plain always holds, so the list of names is never empty.
bool available(InstructionSet set) {
    switch (set) {
        case InstructionSet::avx2:
            return processorHasAvx2Set();
        case InstructionSet::sse2:
#if READER_WINDOW && defined(__SSE2__)
            return true;
#else
            return false;
#endif
        case InstructionSet::plain:
            return true;
    }
    return false;
}

// The names a user may give, the widest first. NEON has no build of its own: on AArch64 the
// plain build is the one there is.
constexpr Build builds[] = {{"avx2", InstructionSet::avx2},
                            {"sse2", InstructionSet::sse2},
                            {"plain", InstructionSet::plain}};

// "avx2, sse2 or plain"
std::string availableNames() {
    std::string names;
    int count = 0;
    for (const Build& build : builds) {
        count += available(build.set);
    }
    for (const Build& build : builds) {
        if (available(build.set)) {
            --count;
            names += build.name;
            // count now holds how many names are still to come. With three available it reads 2,
            // 1, 0, which gives "avx2, sse2 or plain"; a single name gets no separator.
            names += count > 1 ? ", " : count == 1 ? " or " : "";
        }
    }
    return names;
}

struct Choice {
    InstructionSet set = InstructionSet::plain;
    std::string refusal;  // empty where the value can be used
};

Choice refusal(const char* value, const char* why) {
    return {InstructionSet::plain, std::string(variable) + "=" + value + ": " + why +
                                       "; this program takes " + availableNames()};
}

Choice chooseInstructionSet() {
    const char* const value = std::getenv(variable);
    // An empty value counts as unset. The table runs from the widest build down, so the first
    // available one is the widest.
    if (value == nullptr || *value == '\0') {
        for (const Build& build : builds) {
            if (available(build.set)) {
                return {build.set, ""};
            }
        }
        return {};
    }
    for (const Build& build : builds) {
        if (std::strcmp(value, build.name) == 0) {
            if (!available(build.set)) {
                return refusal(value, "not available on this processor or in this build");
            }
            return {build.set, ""};
        }
    }
    // A known name without an entry in the table, so it is refused as not available rather than as
    // unknown.
    if (std::strcmp(value, "neon") == 0) {
        return refusal(value, "not available on this processor or in this build");
    }
    return refusal(value, "unknown value");
}

const Choice& choice() {
    // A local static is initialised once, even with several threads calling, so a later change to
    // the environment has no effect. It also makes the choice usable before main, whatever the
    // order in which other files' globals are set up.
    static const Choice chosen = chooseInstructionSet();
    return chosen;
}

}  // namespace

InstructionSet readerInstructionSet() {
    const Choice& chosen = choice();
    if (!chosen.refusal.empty()) {
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, chosen.refusal.c_str());
        std::exit(2);
    }
    return chosen.set;
}

}  // namespace scan

const std::string& readerChoiceRefusal() {
    return scan::choice().refusal;
}
