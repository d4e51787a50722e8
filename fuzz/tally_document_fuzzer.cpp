// libFuzzer target for the tally document's reader: any bytes in, tallies or a reason out, never a
// crash, a hang or undefined behaviour. A document that is read must mean what it says: written
// out again it must read back as the same tallies, and that second document must be the first one
// written, byte for byte (writing is a fixed point once the keys are in the writer's order).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tally_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    TallySet tallies;
    if (readTallyDocument("input", text, tallies)) {
        return 0;
    }
    const std::string written = tallyDocument(tallies.files());
    TallySet again;
    if (const auto failure = readTallyDocument("written", written, again)) {
        std::fprintf(stderr, "a document read, written again, is refused: %s\n%s\n",
                     failure->what.c_str(), written.c_str());
        std::abort();
    }
    if (again.files() != tallies.files() || tallyDocument(again.files()) != written) {
        std::fprintf(stderr, "a document read and written again reads as other tallies:\n%s\n",
                     written.c_str());
        std::abort();
    }
    return 0;
}
