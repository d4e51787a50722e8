#include "record_window.h"

namespace scan {

namespace {

const char* scanWithBaselineBytes(const char* p, ComparisonRecord& record, FieldSet used) {
    return scanRecordWindowWith<window::BaselineBytes>(p, record, used);
}

#if WINDOW_WIDE_BYTE_SETS

// The same body, compiled for the wider instruction set; run only where the processor reports it
// (and the system saves its registers).
WINDOW_AVX2_TARGET const char* scanWithAvx2Bytes(const char* p, ComparisonRecord& record,
                                                 FieldSet used) {
    return scanRecordWindowWith<window::Avx2Bytes>(p, record, used);
}

bool processorHasAvx2Set() {
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}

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

RecordWindowScan fastestRecordWindowScan() {
    static const RecordWindowScan fastest = runnableRecordWindowVariants().back().scan;
    return fastest;
}

}  // namespace scan
