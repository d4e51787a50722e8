// The section of the page that compares the folder with another: per family and field, a table
// of the levels with both shares, their difference and its interval, the test and the positions.
#pragma once

#include <ostream>

#include "folder_comparison.h"

void writeComparisonSection(std::ostream& out, const FolderComparison& comparison);
