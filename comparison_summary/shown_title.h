// The title of a ranking as the documents for reading show it: a family's name, or the paths of
// the files ranked, each shown as quotedPath() shows it.
#pragma once

#include <string>

#include "quoted_path.h"
#include "summary.h"

inline std::string shownTitle(const RankingSummary& summary) {
    std::string joined;
    std::string shown;
    for (const FileRead& file : summary.files) {
        joined += (joined.empty() ? "" : ", ") + file.path;
        shown += (shown.empty() ? "" : ", ") + quotedPath(file.path);
    }
    return summary.title == joined ? shown : quotedPath(summary.title);
}
