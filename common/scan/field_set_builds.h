// The builds of a run of record scans for the field sets of the fixed programs: each program's set
// (the scale, the two losses, and the level field of a ranking, if any) has a build of its own, in
// which the fields left out cost no tests and no stores. Any other set takes a build that tests
// the integers of the set as it goes, and its reals too unless they are the two losses.
#pragma once

#include <iterator>

#include "comparison_record.h"
#include "record_window.h"

namespace scan {

inline constexpr FieldSet outcomeFieldSet = fields::scale | fields::firstLoss | fields::secondLoss;
inline constexpr FieldSet programFieldSets[] = {
    outcomeFieldSet, outcomeFieldSet | fields::generation, outcomeFieldSet | fields::balance,
    outcomeFieldSet | fields::initialisation};

// The build of `Run` for `used`: Run<fixedUsed>::scan is the run compiled for fixedUsed.
template <template <FieldSet> typename Run>
RecordWindowRunScan runBuildFor(FieldSet used) {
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

}  // namespace scan
