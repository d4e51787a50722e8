// A failure of the input found while tallying, kept as data so that each caller ends the run its
// own way: the fixed programs on standard output, the general command wherever its notices go.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "comparison_record.h"

struct InputFailure {
    std::string path;
    long line = 0;  // 0 where the failure has no line (the file could not be opened)
    std::string what;
};

// How a tally opens one of its inputs. The fixed programs open paths; the general command also
// reads "-" as standard input, and a file read in parts opens each part.
using OpenInput = std::function<std::unique_ptr<ComparisonFile>(const char* path, FieldSet used)>;

// The failure that the reader recorded for `file`.
inline InputFailure readFailure(const ComparisonFile& file) {
    return {filePath(file), failureLine(file), failureText(file)};
}
