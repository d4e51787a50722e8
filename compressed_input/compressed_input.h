// How the general command opens a comparison file: plain text as it is, and gzip or zstd as the
// text they hold, known by their first bytes whatever the file's name. "-" is standard input.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "comparison_record.h"
#include "stop_request.h"

// With `stop`, every wait for the input (a pipe's writer, the first bytes that tell its format, a
// decoding thread's) ends once it is requested, and the reading fails as a read error.
std::unique_ptr<ComparisonFile> openComparisonInput(const char* path, FieldSet used,
                                                    const StopRequest* stop = nullptr);

// The first of plainPath, plainPath + ".gz" and plainPath + ".zst" that is there in any form (a
// folder, a dangling link); none where none is.
std::optional<std::string> foundForm(const std::string& plainPath);

// The file of `plainPath` as it is found: the plain file where it is there, else the first of
// plainPath + ".gz" and plainPath + ".zst" that is; plainPath itself where none is, so that
// reading it says what is missing.
std::string presentForm(const std::string& plainPath);
