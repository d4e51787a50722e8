/*
 * Decides at each failure whether the run goes on, and draws the closing text and exit status from
 * the failures kept.
 */
#include "left_out_files.h"

#include <cstdio>

#include "command_line.h"
#include "run_failure.h"

bool LeftOutFiles::goOnAfter(const InputFailure& failure) {
    // Nothing is printed or kept here, so reporting the failure falls to the caller.
    if (!keepGoing_) {
        return false;
    }
    meter_.hold([&] { printFailure(commandName, failure.path, failure.line, failure.what); });
    failures_.push_back({failure.path, failure.line, failure.what});
    return true;
}

void LeftOutFiles::writeText(const char* heading) const {
    if (keepGoing_) {
        writeLeftOutText(stdout, failures_, heading);
    }
}

int LeftOutFiles::status(int written) const {
    return any() ? failureStatus : written;
}
