// What a command line that CLI11 refused got wrong, in the programs' own words. describeMistake()
// reads the words again against the app's own definitions (its subcommands, their options, which
// take a value and how often) and names the mistake and the word, with the nearest known name
// where one is close. So every option and subcommand, however it was added, is described the same
// way, and the wording does not change with CLI11's.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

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

// The arguments after the program's name as CLI11 is to read them. CLI11 takes "--name=" for
// "--name" without its value, and then the next word for the value: "--root=$UNSET EM2" would read
// the family under EM2. As getopt_long has it, the value is the empty text after the "=", so such
// a word of an option that takes a value is given as "--name" and "" (the words after "--" as
// they are).
std::vector<std::string> commandWords(const CLI::App& app, int argc, const char* const* argv);

// The names of the subcommands of `app`, in the order they were added.
std::vector<std::string> subcommandNames(const CLI::App& app);
