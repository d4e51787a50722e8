// comparison_summary cache stats|prune FILE: what a cache of tallies holds, and dropping what it
// holds of files that are gone or changed.
#pragma once

#include "command_line.h"

// Prints the counts (stats) or drops the entries and prints how many (prune). A file that is not
// a cache that can be used is a failure (255), named on standard error.
int runCache(const char* program, const Request& request);
