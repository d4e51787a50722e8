// Usage errors in the programs' own words: how one is printed, and the words for a value that is
// none of the choices. What a command line that CLI11 refused got wrong is in
// command_line_mistakes.h, apart, so that only the files that define a command line include
// CLI11 (each one that does compiles its inline virtual functions again).
#pragma once

#include <string>
#include <vector>

// Prints "program: what; see program --help" on standard error and returns the usage status, 2.
int printUsageError(const char* program, const std::string& what);

// The value of `option` that is none of `choices`: "--field: unknown field 'balanse'; did you
// mean 'balance'?", or with the choices listed where none is near.
std::string unknownChoice(const std::string& option, const std::string& what,
                          const std::string& value, const std::vector<std::string>& choices);

// "a", "a or b", "a, b or c".
std::string listOfChoices(const std::vector<std::string>& choices);

// The one of `candidates` nearest to `word` where it is near enough to be what was meant (one
// edit in two letters at most, a swap of neighbours counting as one), or "".
std::string nearestName(const std::string& word, const std::vector<std::string>& candidates);
