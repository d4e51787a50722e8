// The comparison of two results folders' families, field by field, for the page.
#pragma once

#include <string>
#include <vector>

#include "folder_comparison.h"
#include "folder_report.h"

// For each family of `a` that `b` also holds (by name), each field's rankings compared, A being
// `a`; a field that failed in either folder has the failure instead (A's first), and a family
// that lacks a file in either folder, which neither ranks, has no fields. The families of
// `a` that `b` lacks are listed in onlyInA; onlyInB is left to the caller, which knows which
// families of B it did not read.
FolderComparison compareFolders(const std::string& directoryA, const std::vector<FamilyReport>& a,
                                const std::string& directoryB, const std::vector<FamilyReport>& b);
