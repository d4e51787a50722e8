// The C library's own scan of one record, which the quick scans of the reader are held against.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#include "comparison_record.h"

// What sscanf reads from `text` with the record format: whether it read all ten fields, the
// record, and the count of characters consumed up to the end of the last real (the format's
// final white-space directive is left out, and "%n" put in its place).
struct SscanfRecord {
    bool complete = false;
    ComparisonRecord record{};
    long length = 0;
};

inline SscanfRecord scanRecordWithSscanf(const std::string& text) {
    static const std::string formatWithEnd =
        std::string(recordFormat, std::strlen(recordFormat) - 1) + "%n";
    SscanfRecord s;
    ComparisonRecord& r = s.record;
    int length = 0;
    const int got = std::sscanf(text.c_str(), formatWithEnd.c_str(), &r.param1, &r.param2,
                                &r.generation, &r.balance, &r.scale, &r.param6, &r.initialisation,
                                &r.firstLoss, &r.secondLoss, &r.thirdValue, &length);
    s.complete = (got == 10);
    s.length = length;
    return s;
}
