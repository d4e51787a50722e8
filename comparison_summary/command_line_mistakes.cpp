#include "command_line_mistakes.h"

#include <algorithm>
#include <map>
#include <optional>

#include "usage_errors.h"

namespace {

// The names an option is called by on the command line: "--field", "-C".
std::vector<std::string> namesOf(const CLI::Option& option) {
    std::vector<std::string> names;
    for (const std::string& name : option.get_lnames()) {
        names.push_back("--" + name);
    }
    for (const std::string& name : option.get_snames()) {
        names.push_back("-" + name);
    }
    return names;
}

// The option of `app` itself called `name`, or nullptr.
const CLI::Option* ownOption(const CLI::App& app, const std::string& name) {
    for (const CLI::Option* option : app.get_options()) {
        const std::vector<std::string> names = namesOf(*option);
        if (std::find(names.begin(), names.end(), name) != names.end()) {
            return option;
        }
    }
    return nullptr;
}

bool isFlag(const CLI::Option& option) {
    return option.get_expected_max() == 0;
}

// CLI11 keeps one value of such an option and refuses a second.
bool takesOneValue(const CLI::Option& option) {
    return option.get_expected_max() == 1 &&
           option.get_multi_option_policy() == CLI::MultiOptionPolicy::Throw;
}

// As CLI11 tells options from values: "-" and "-3" are values, "--x" and "-x" options, "--" ends
// the options.
bool looksLikeOption(const std::string& word) {
    if (word.size() < 2 || word[0] != '-') {
        return false;
    }
    return word[1] == '-' || !(word[1] >= '0' && word[1] <= '9');
}

struct Walk {
    const CLI::App& root;
    // The subcommands entered, from the root in: an option of any of them may be given.
    std::vector<const CLI::App*> chain;
    std::map<const CLI::Option*, std::size_t> counts;

    const CLI::App& current() const { return *chain.back(); }

    std::string where() const { return current().get_name(); }

    const CLI::Option* findOption(const std::string& name) const {
        for (auto app = chain.rbegin(); app != chain.rend(); ++app) {
            if (const CLI::Option* option = ownOption(**app, name)) {
                return option;
            }
        }
        return nullptr;
    }

    std::vector<std::string> optionNamesInReach() const {
        std::vector<std::string> names;
        for (const CLI::App* app : chain) {
            for (const CLI::Option* option : app->get_options()) {
                const std::vector<std::string> own = namesOf(*option);
                names.insert(names.end(), own.begin(), own.end());
            }
        }
        return names;
    }

    // The subcommands, outside the ones entered, that know the option `name`.
    std::vector<std::string> othersKnowing(const std::string& name) const {
        std::vector<std::string> knowing;
        for (const CLI::App* app : root.get_subcommands({})) {
            if (std::find(chain.begin(), chain.end(), app) == chain.end() &&
                ownOption(*app, name) != nullptr) {
                knowing.push_back(app->get_name());
            }
        }
        return knowing;
    }

    std::string unknownOption(const std::string& name) const {
        const std::vector<std::string> knowing = othersKnowing(name);
        if (!knowing.empty()) {
            if (chain.size() == 1) {
                return name + " goes after " + listOfChoices(knowing);
            }
            return where() + " does not take " + name;
        }
        const std::string near = nearestName(name, optionNamesInReach());
        return "unknown option " + name + (near.empty() ? "" : "; did you mean " + near + "?");
    }

    // A word that is neither an option nor its value: a subcommand, or a positional argument.
    std::optional<std::string> argument(const std::string& word) {
        for (const CLI::Option* option : current().get_options()) {
            if (option->get_positional() && !option->nonpositional() &&
                counts[option] < static_cast<std::size_t>(option->get_expected_max())) {
                ++counts[option];
                return std::nullopt;
            }
        }
        const std::vector<std::string> subcommands = subcommandNames(current());
        if (std::find(subcommands.begin(), subcommands.end(), word) != subcommands.end()) {
            chain.push_back(current().get_subcommand(word));
            return std::nullopt;
        }
        if (!subcommands.empty()) {
            const std::string near = nearestName(word, subcommands);
            return "unknown subcommand '" + word + "'" +
                   (near.empty() ? " (" + listOfChoices(subcommands) + ")"
                                 : "; did you mean '" + near + "'?");
        }
        std::vector<std::string> takes;
        for (const CLI::Option* option : current().get_options()) {
            if (option->get_positional() && !option->nonpositional()) {
                takes.push_back(option->get_expected_max() == 1 ? "one " + option->get_name(true)
                                                                : option->get_name(true) + "...");
            }
        }
        return "unexpected argument '" + word + "': " + where() + " takes " +
               (takes.empty() ? "no arguments" : listOfChoices(takes));
    }

    // The mistake that the option word at `words[k]` makes, if any; `k` moves past its value.
    std::optional<std::string> option(const std::vector<std::string>& words, std::size_t& k) {
        std::string name = words[k];
        bool valueAttached = false;
        const std::size_t equals = name.find('=');
        if (name[1] == '-' && equals != std::string::npos) {
            name = name.substr(0, equals);
            valueAttached = true;
        } else if (name[1] != '-' && name.size() > 2) {
            name = name.substr(0, 2);  // -Cfolder
            valueAttached = true;
        }
        const CLI::Option* found = findOption(name);
        if (found == nullptr) {
            return unknownOption(name);
        }
        if (isFlag(*found)) {
            if (valueAttached && name[1] == '-') {
                return name + " takes no value";
            }
        } else if (!valueAttached) {
            if (k + 1 == words.size()) {
                return name + " needs a value";
            }
            ++k;  // CLI11 takes the next word as the value, whatever it looks like
        }
        if (++counts[found] > 1 && takesOneValue(*found)) {
            return name + " given twice";
        }
        return std::nullopt;
    }
};

}  // namespace

std::string describeMistake(const CLI::App& app, const std::vector<std::string>& words,
                            const CLI::ParseError& error) {
    Walk walk{app, {&app}, {}};
    bool optionsEnded = false;
    for (std::size_t k = 0; k < words.size(); ++k) {
        const std::string& word = words[k];
        std::optional<std::string> mistake;
        if (!optionsEnded && word == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && looksLikeOption(word)) {
            mistake = walk.option(words, k);
        } else {
            mistake = walk.argument(word);
        }
        if (mistake) {
            return *mistake;
        }
    }
    // Every word fits the definitions, yet CLI11 refused them: a rule this reading does not know.
    return std::string("the command line is not understood (") + error.get_name() + ")";
}

namespace {

// The option called `name` of `app` or of any of its subcommands, or nullptr: a name means the
// same wherever it is defined.
const CLI::Option* optionAnywhere(const CLI::App& app, const std::string& name) {
    if (const CLI::Option* option = ownOption(app, name)) {
        return option;
    }
    for (const CLI::App* subcommand : app.get_subcommands({})) {
        if (const CLI::Option* option = optionAnywhere(*subcommand, name)) {
            return option;
        }
    }
    return nullptr;
}

}  // namespace

std::vector<std::string> commandWords(const CLI::App& app, int argc, const char* const* argv) {
    std::vector<std::string> words;
    bool optionsEnded = false;
    bool valueNext = false;  // the word is the value of the option before it, whatever it is
    for (int k = 1; k < argc; ++k) {
        const std::string word = argv[k];
        if (optionsEnded || valueNext || !looksLikeOption(word)) {
            words.push_back(word);
            valueNext = false;
            continue;
        }
        optionsEnded = word == "--";
        const std::string name =
            word[1] == '-' ? word.substr(0, word.find('=')) : word.substr(0, 2);
        const CLI::Option* option = optionAnywhere(app, name);
        const bool takesValue = option != nullptr && !isFlag(*option);
        if (takesValue && word[1] == '-' && word == name + "=") {
            words.push_back(name);
            words.push_back("");
            continue;
        }
        words.push_back(word);
        valueNext = takesValue && word.size() == name.size();  // no value attached
    }
    return words;
}

std::vector<std::string> subcommandNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::App* subcommand : app.get_subcommands({})) {
        names.push_back(subcommand->get_name());
    }
    return names;
}
