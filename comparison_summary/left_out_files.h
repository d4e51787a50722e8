// The files that a run with --keep-going leaves out: each said on standard error as it is found,
// as a run that stops says its one failure, and kept for the report.
#pragma once

#include <vector>

#include "input_failure.h"
#include "progress_meter.h"
#include "summary.h"
#include "writers.h"

class LeftOutFiles {
  public:
    LeftOutFiles(bool keepGoing, ProgressMeter& meter) : keepGoing_(keepGoing), meter_(meter) {}

    // Whether the run goes on past `failure`.
    bool goOnAfter(const InputFailure& failure);
    bool any() const { return !failures_.empty(); }
    // For the writers: null without --keep-going.
    LeftOut forWriters() const { return keepGoing_ ? &failures_ : nullptr; }
    // After a text report: "Files left out: N" (or as `heading` says) and a line a file.
    void writeText(const char* heading = "Files left out") const;
    // The status of a run that wrote its report: 255 where a file was left out.
    int status(int written) const;

  private:
    bool keepGoing_;
    ProgressMeter& meter_;
    std::vector<FileFailure> failures_;
};
