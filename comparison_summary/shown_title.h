// The title of a ranking or of a set compared as the documents for reading show it: a family's
// name or a folder, or the paths of the files, each shown as quotedPath() shows it.
#pragma once

#include <string>

#include "comparison.h"
#include "quoted_path.h"
#include "summary.h"

inline std::string shownPaths(const std::vector<std::string>& paths) {
    std::string shown;
    for (const std::string& path : paths) {
        shown += (shown.empty() ? "" : ", ") + quotedPath(path);
    }
    return shown;
}

inline std::string shownTitle(const RankingSummary& summary) {
    if (!summary.titlePaths.empty()) {
        return shownPaths(summary.titlePaths);
    }
    std::string joined;
    std::string shown;
    for (const FileRead& file : summary.files) {
        joined += (joined.empty() ? "" : ", ") + file.path;
        shown += (shown.empty() ? "" : ", ") + quotedPath(file.path);
    }
    return summary.title == joined ? shown : quotedPath(summary.title);
}

inline std::string shownTitle(const ComparedSet& set) {
    return set.titlePaths.empty() ? set.title : shownPaths(set.titlePaths);
}
