// comparison_summary tally: the tallies of files as one document, to answer later runs from
// (--from) and to merge with the tallies of other files.
#pragma once

#include "command_line.h"

// Tallies the inputs (or takes them from --from: with no files given, every file of the
// documents, which merges them) and writes the document to -o or standard output. A file that
// fails is tallied up to its failure and named on standard error; the status is 255 only where
// the document cannot be made or written.
int runTally(const char* program, const Request& request);
