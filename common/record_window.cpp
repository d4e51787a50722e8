/*
 * Builds the window scan once for each byte classifier, baseline and AVX2, and hands out pointers
 * to the builds this processor can run. Scans of a single record come as a list of variants; scans
 * of a run of records come as one pointer, picked by processor and then by field set. Both ways
 * ask processorHasAvx2Set before giving out an AVX2 function, as a processor without those
 * instructions would fault in it.
 */
#include "record_window.h"

#include "field_set_builds.h"

namespace scan {

namespace {

const char* scanWithBaselineBytes(const char* p, ComparisonRecord& record, FieldSet used) {
    return scanRecordWindowWith<window::BaselineBytes>(p, record, used);
}

template <FieldSet fixedUsed>
WindowRun runWithBaselineBytes(const char* p, WindowRunLimits limits, FieldSet used,
                               ScannedRecord* out, int capacity) {
    return scanRecordWindowRunWith<window::BaselineBytes, fixedUsed>(p, limits, used, out,
                                                                     capacity);
}

#if WINDOW_WIDE_BYTE_SETS

// The same bodies, compiled for the wider instruction set; run only where the processor reports
// it (and the system saves its registers).
WINDOW_AVX2_TARGET const char* scanWithAvx2Bytes(const char* p, ComparisonRecord& record,
                                                 FieldSet used) {
    return scanRecordWindowWith<window::Avx2Bytes>(p, record, used);
}

template <FieldSet fixedUsed>
WINDOW_AVX2_TARGET WindowRun runWithAvx2Bytes(const char* p, WindowRunLimits limits, FieldSet used,
                                              ScannedRecord* out, int capacity) {
    return scanRecordWindowRunWith<window::Avx2Bytes, fixedUsed>(p, limits, used, out, capacity);
}

// Each of these sets has its own feature bit, so avx2 does not stand for the others.
bool processorHasAvx2Set() {
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}

#endif

// A function template cannot itself be a template argument, so this class template carries it to
// runBuildFor.
template <FieldSet fixedUsed>
struct BaselineRun {
    static constexpr RecordWindowRunScan scan = runWithBaselineBytes<fixedUsed>;
};

#if WINDOW_WIDE_BYTE_SETS
template <FieldSet fixedUsed>
struct Avx2Run {
    static constexpr RecordWindowRunScan scan = runWithAvx2Bytes<fixedUsed>;
};
#endif

}  // namespace

std::vector<RecordWindowVariant> runnableRecordWindowVariants() {
    // The baseline entry comes first and is present on every processor, so the list is never
    // empty.
    std::vector<RecordWindowVariant> variants{{"baseline", scanWithBaselineBytes}};
#if WINDOW_WIDE_BYTE_SETS
    if (processorHasAvx2Set()) {
        variants.push_back({"avx2", scanWithAvx2Bytes});
    }
#endif
    return variants;
}

RecordWindowRunScan fastestRecordWindowRun(FieldSet used) {
#if WINDOW_WIDE_BYTE_SETS
    // The processor is asked on the first call only; the choice by `used` is made on each call.
    static const bool avx2 = processorHasAvx2Set();
    if (avx2) {
        return runBuildFor<Avx2Run>(used);
    }
#endif
    return runBuildFor<BaselineRun>(used);
}

}  // namespace scan
