// The `jobs` argument of the module's functions: threads that read (and simulate) at the same
// time, as the command's --jobs; None for one per core, the command's default.
#pragma once

#include <pybind11/pybind11.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>

#include "command_line.h"

inline int jobsOrCores(std::optional<int> jobs) {
    if (!jobs) {
        return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    }
    if (*jobs < 1 || *jobs > maxJobs) {
        throw pybind11::value_error("jobs: expected a number of jobs from 1 to " +
                                    std::to_string(maxJobs));
    }
    return *jobs;
}
