// The command line of comparison_summary compare: two result sets, as a family under two
// folders or as two lists of files.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "command_line.h"

// What the compare subcommand was given, before it is checked.
struct CompareArguments {
    std::string field;
    std::string levels;
    std::string family;
    std::vector<std::string> folders;  // DIR_A DIR_B, with --family
    std::vector<std::string> filesA;
    std::vector<std::string> filesB;
    CLI::Option* fieldOption = nullptr;
    CLI::Option* levelsOption = nullptr;
    CLI::Option* familyOption = nullptr;
};

CLI::App* addCompareSubcommand(CLI::App& app, CompareArguments& given);

// The two sets of a comparison into `request` (its field is read by the caller): the inputs of
// A and B and their titles. Returns what is wrong, or an empty text.
std::string readCompareSets(const CompareArguments& given, Request& request);
