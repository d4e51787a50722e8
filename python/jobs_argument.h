// The `jobs` argument of the module's functions: threads that read (and simulate) at the same
// time, as the command's --jobs; None for one per core, the command's default.
#pragma once

#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "command_line.h"
#include "file_parts.h"
#include "whole_number_argument.h"

// The part size from which a file is read in parts (COMPARISON_SUMMARY_PART_BYTES), refused as
// the command refuses it where it is not a whole number from 1.
inline std::int64_t partBytesOrRefuse() {
    const std::optional<std::int64_t> bytes = partBytesFromEnvironment();
    if (!bytes) {
        throw pybind11::value_error(std::string(partBytesVariable) +
                                    ": expected a whole number of bytes from 1, found '" +
                                    std::getenv(partBytesVariable) + "'");
    }
    return *bytes;
}

inline int jobsOrCores(const pybind11::handle& jobs) {
    if (jobs.is_none()) {
        return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    }
    return static_cast<int>(wholeNumberArgument(
        jobs, "jobs", 1, maxJobs, "a number of jobs from 1 to " + std::to_string(maxJobs)));
}
