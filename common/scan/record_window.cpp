/*
 * Turns an instruction set and a field set into a pointer to one compiled scan loop. The loop is
 * instantiated per byte set and fixed field set, so the choice is made once, outside the loop.
 */
#include "record_window.h"

#include "field_set_builds.h"

namespace scan {

namespace {

// One body of code, compiled for each byte set. The AVX2 one runs only where the processor
// reports it (and the system saves its registers).
template <typename Bytes, FieldSet fixedUsed>
WindowRun runWith(const char* p, WindowRunLimits limits, FieldSet used, ScannedRecord* out,
                  int capacity) {
    return scanRecordWindowRunWith<Bytes, fixedUsed>(p, limits, used, out, capacity);
}

// A function template cannot be a template template argument, so a struct carries each
// instantiation to runBuildFor.
template <FieldSet fixedUsed>
struct PlainRun {
    static constexpr RecordWindowRunScan scan = runWith<window::PlainBytes, fixedUsed>;
};

#if defined(__SSE2__)
template <FieldSet fixedUsed>
struct Sse2Run {
    static constexpr RecordWindowRunScan scan = runWith<window::Sse2Bytes, fixedUsed>;
};
#endif

#if WINDOW_WIDE_BYTE_SETS

// Separate from runWith because the always_inline scan body is compiled for the target of the
// function it lands in.
template <FieldSet fixedUsed>
WINDOW_AVX2_TARGET WindowRun runWithAvx2Bytes(const char* p, WindowRunLimits limits, FieldSet used,
                                              ScannedRecord* out, int capacity) {
    return scanRecordWindowRunWith<window::Avx2Bytes, fixedUsed>(p, limits, used, out, capacity);
}

template <FieldSet fixedUsed>
struct Avx2Run {
    static constexpr RecordWindowRunScan scan = runWithAvx2Bytes<fixedUsed>;
};

#endif

}  // namespace

// Call the result with the same `used`: a build with a fixed set ignores that argument.
RecordWindowRunScan recordWindowRun(InstructionSet set, FieldSet used) {
    switch (set) {
#if WINDOW_WIDE_BYTE_SETS
        case InstructionSet::avx2:
            return runBuildFor<Avx2Run>(used);
#endif
#if defined(__SSE2__)
        case InstructionSet::sse2:
            return runBuildFor<Sse2Run>(used);
#endif
        // Also takes sets whose case was compiled out.
        default:
            return runBuildFor<PlainRun>(used);
    }
}

}  // namespace scan
