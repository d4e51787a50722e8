// comparison_summary compare: two result sets, level by level.
#pragma once

#include "command_line.h"

// Tallies the files of A, then those of B, each as rank tallies them (notices and failures
// included: the first failure stops the run, or with --keep-going leaves its file out of its set),
// and writes the comparison in the request's format.
int runComparison(const char* program, const Request& request);
