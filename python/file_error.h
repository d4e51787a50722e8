// ComparisonFileError: a comparison file that cannot be read, or a summary that stops in one, with
// the path, the line and the words that comparison_summary prints for it.
#pragma once

#include <pybind11/pybind11.h>

#include "input_failure.h"

// Thrown by the module's code; Python sees a ComparisonFileError.
struct ComparisonFileFailure {
    InputFailure failure;
};

// Adds ComparisonFileError to `module`, and the translation of ComparisonFileFailure into it.
void defineFileError(pybind11::module_& module);
