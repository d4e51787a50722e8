#include "record_window.h"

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

bool processorHasAvx2Set() {
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}

#endif

// The field sets of the fixed programs: the scale, the two losses, and the level field of a
// ranking, if any. Each has a run of its own, built for it; any other set takes a run that tests
// the integers of the set as it goes, and its reals too unless they are the two losses.
constexpr FieldSet outcomeFields = fields::scale | fields::firstLoss | fields::secondLoss;
constexpr FieldSet programFieldSets[] = {outcomeFields, outcomeFields | fields::generation,
                                         outcomeFields | fields::balance,
                                         outcomeFields | fields::initialisation};

template <template <FieldSet> typename Run>
RecordWindowRunScan runFor(FieldSet used) {
    static_assert(std::size(programFieldSets) == 4, "one case for each set");
    if (used == programFieldSets[0]) {
        return Run<programFieldSets[0]>::scan;
    }
    if (used == programFieldSets[1]) {
        return Run<programFieldSets[1]>::scan;
    }
    if (used == programFieldSets[2]) {
        return Run<programFieldSets[2]>::scan;
    }
    if (used == programFieldSets[3]) {
        return Run<programFieldSets[3]>::scan;
    }
    // The general command's tallies of several fields, and any other set with the two losses
    // and not the third value.
    constexpr FieldSet losses = fields::firstLoss | fields::secondLoss;
    if ((used & realFieldBits) == losses) {
        return Run<integersAtRunTime | losses>::scan;
    }
    return Run<anyFieldSet>::scan;
}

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
    static const bool avx2 = processorHasAvx2Set();
    if (avx2) {
        return runFor<Avx2Run>(used);
    }
#endif
    return runFor<BaselineRun>(used);
}

}  // namespace scan
