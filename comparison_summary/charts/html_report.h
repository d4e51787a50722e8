// The page of a results folder as one self-contained HTML document: the charts are inline SVG,
// the style is in the page, and it needs no script and no network to be read. The markup is also
// well-formed XML, so that any XML or HTML parser reads it.
#pragma once

#include <ostream>

#include "folder_report.h"

void writeFolderReportHtml(std::ostream& out, const FolderReport& report);
