// Usage errors in the programs' own words. CLI11 reads the command line; where it refuses one,
// describeMistake() reads the same words again against the app's own definitions (its
// subcommands, their options, which take a value and how often) and names the mistake and the
// word, with the nearest known name where one is close. So every option and subcommand, however
// it was added, is described the same way, and the wording does not change with CLI11's.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

// Prints "program: what; see program --help" on standard error and returns the usage status, 2.
int printUsageError(const char* program, const std::string& what);

// What is wrong with `words` (the arguments after the program's name), which `app` refused with
// `error`: the first mistake from the left.
//   unknown subcommand 'rnak'; did you mean 'rank'?
//   unknown option --x
//   report does not take --detail          (another subcommand knows it)
//   --detail goes after rank or outcome    (given before the subcommand that knows it)
//   --jobs needs a value
//   --field given twice
//   --quiet takes no value
//   unexpected argument 'b': report takes one DIR
std::string describeMistake(const CLI::App& app, const std::vector<std::string>& words,
                            const CLI::ParseError& error);

// The value of `option` that is none of `choices`: "--field: unknown field 'balanse'; did you
// mean 'balance'?", or with the choices listed where none is near.
std::string unknownChoice(const std::string& option, const std::string& what,
                          const std::string& value, const std::vector<std::string>& choices);

// "a", "a or b", "a, b or c".
std::string listOfChoices(const std::vector<std::string>& choices);

// The one of `candidates` nearest to `word` where it is near enough to be what was meant (one
// edit in two letters at most, a swap of neighbours counting as one), or "".
std::string nearestName(const std::string& word, const std::vector<std::string>& candidates);

// The names of the subcommands of `app`, in the order they were added.
std::vector<std::string> subcommandNames(const CLI::App& app);
