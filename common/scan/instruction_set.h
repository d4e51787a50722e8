// Which build of the first stage of the reader classifies the bytes of the text and finds its
// records' tokens: the widest the processor has, or the one that COMPARISON_READER_ISA names.
//
// Every build reads the same records with the same values; they differ only in speed. The
// variable is there to rule a build out, and for the tests, which read their tables under each
// build the machine runs, so that the path of an older processor is proven on a newer one.
#pragma once

namespace scan {

enum class InstructionSet {
    avx2,   // x86-64 with AVX2, BMI1, BMI2 and POPCNT: the window and the token scan
    sse2,   // any x86-64: the window, sixteen bytes at a time
    plain,  // any processor: the window, eight bytes a word (the careful scan alone where the
            // window is not built)
};

// The build for this run, decided once. A value of COMPARISON_READER_ISA that is unknown, or not
// available on this processor or in this build, ends the program with a message that names the
// variable and status 2. The programs ask before main (reader_at_start.cpp), so that they stop
// before anything else is done; readerChoiceRefusal() gives the words without stopping.
InstructionSet readerInstructionSet();

}  // namespace scan
