// How the general command opens a comparison file: plain text as it is, and gzip or zstd as the
// text they hold, known by their first bytes whatever the file's name. "-" is standard input.
#pragma once

#include <memory>
#include <string>

#include "comparison_record.h"

std::unique_ptr<ComparisonFile> openComparisonInput(const char* path, FieldSet used);

// The file of `plainPath` as it is found: the plain file where it is there, else the first of
// plainPath + ".gz" and plainPath + ".zst" that is; plainPath itself where none is, so that
// reading it says what is missing.
std::string presentForm(const std::string& plainPath);
