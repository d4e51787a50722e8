// The eight programs as the program tests run them: where each is built, what it reads, and how
// to ask the plain C reference for the same report.
#pragma once

#include <string>
#include <vector>

struct Program {
    std::string name;
    std::string file;                // the built program
    std::vector<std::string> paths;  // in reading order
    int levelField;  // position among the seven integers, from 1; 0 for the outcome tests
    int levels;
    std::string variable;

    bool ranksLevels() const { return levelField != 0; }
    std::string binary() const { return file; }
    std::string reference() const;
    std::string referenceArguments() const;
};

// The programs in the build's order: the six level-ranking programs, then the two outcome-test
// programs.
extern const std::vector<Program> programs;
