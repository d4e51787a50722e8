// What the page of a results folder shows when it is compared with another folder (report DIR_A
// --against DIR_B): for each family in both, each field's comparison of the two rankings.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "comparison.h"

// Why a comparison has no result: the failure of a ranking of either folder, as the page words
// it ("path:line: what").
struct FieldComparison {
    std::string field;
    std::optional<ComparisonSummary> comparison;  // empty where either ranking failed
    std::string failure;
};

struct FamilyComparison {
    std::string name;
    std::vector<FieldComparison> fields;  // none where the family is not compared
    // Why it is not compared: the files it lacks in either folder, where it is not ranked.
    std::string lacking;
};

struct FolderComparison {
    std::string directoryA;  // as the user gave them
    std::string directoryB;
    std::vector<FamilyComparison> families;  // the families of both folders, by name
    std::vector<std::string> onlyInA;        // families that only one folder holds
    std::vector<std::string> onlyInB;
};
