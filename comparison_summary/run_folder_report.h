// comparison_summary report: the page of a whole results folder.
#pragma once

#include "command_line.h"

// Reads each family's four files once, tallying generation, balance and initialisation together,
// then tests each outcome file, and writes the page to -o or standard output. A failing file
// fails only its own sections: the page is still written whole, each failure goes to standard
// error, and the status is 255. A folder without a family or an outcome file writes no page.
int runFolderReport(const char* program, const Request& request);
