#include "command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <thread>
#include <utility>

#include "command_line_mistakes.h"
#include "compare_command_line.h"
#include "comparison_record.h"
#include "family_paths.h"
#include "file_parts.h"
#include "level_fields.h"
#include "output_file.h"
#include "quoted_path.h"
#include "usage_errors.h"
#include "whole_number.h"

namespace {

struct UsageError {
    std::string what;
};

Format formatNamed(const std::string& name) {
    if (name == "text") {
        return Format::text;
    }
    if (name == "csv") {
        return Format::csv;
    }
    if (name == "json") {
        return Format::json;
    }
    if (name == "markdown") {
        return Format::markdown;
    }
    throw UsageError{
        unknownChoice("--format", "format", name, {"text", "csv", "json", "markdown"})};
}

// `option` is the option that names the field: --field, or the page's --fields.
LevelField levelField(const std::string& name, const std::string& levels, bool levelsGiven,
                      const char* option = "--field") {
    std::optional<LevelField> level = levelFieldNamed(name);
    if (!level) {
        throw UsageError{unknownChoice(option, "field", name, levelFieldNames())};
    }
    if (levelsGiven && !readLevelCount(levels, *level)) {
        throw UsageError{"--levels: expected a level count from 1 to " +
                         std::to_string(maxLevelCount) + ", auto or seen, found '" + levels + "'"};
    }
    if (!levelsGiven && level->levelCount == 0) {
        throw UsageError{"--levels is needed for the field " + name};
    }
    return *level;
}

// --field A,B,... or all (every field, in the record's order), or report --fields. Where several
// fields are ranked, one with no level count of its own takes --levels, else the levels seen; so
// does the page's one field, as the page has no --levels to give it one.
std::vector<LevelField> levelFields(const std::string& names, const std::string& levels,
                                    bool levelsGiven, const char* option) {
    const bool page = std::string(option) == "--fields";
    std::vector<std::string> listed;
    if (names == "all") {
        listed = levelFieldNames();
    } else {
        std::size_t start = 0;
        for (;;) {
            const std::size_t comma = names.find(',', start);
            listed.push_back(names.substr(start, comma - start));
            if (comma == std::string::npos) {
                break;
            }
            start = comma + 1;
        }
    }
    if (listed.size() == 1 && !page) {
        return {levelField(listed.front(), levels, levelsGiven)};
    }
    std::vector<LevelField> chosen;
    for (const std::string& name : listed) {
        if (name == "all") {
            throw UsageError{std::string(option) + ": all stands alone: every field"};
        }
        for (const LevelField& field : chosen) {
            if (name == field.name) {
                throw UsageError{std::string(option) + ": " + name + " is named twice"};
            }
        }
        const std::optional<LevelField> named = levelFieldNamed(name);
        const bool ownCount = named && named->levelCount > 0;
        chosen.push_back(levelField(name, levelsGiven || ownCount ? levels : "seen",
                                    levelsGiven || !ownCount, option));
    }
    return chosen;
}

// What the rank subcommand was given, before it is checked.
struct RankArguments {
    std::string field;
    std::string levels;
    std::string family;
    std::string root;
    std::vector<std::string> files;
    CLI::Option* fieldOption = nullptr;
    CLI::Option* levelsOption = nullptr;
    CLI::Option* familyOption = nullptr;
    CLI::Option* rootOption = nullptr;
};

void readRank(const RankArguments& given, Request& request) {
    request.subcommand = Subcommand::rank;
    if (given.fieldOption->count() == 0) {
        throw UsageError{"rank needs --field NAME"};
    }
    request.fields =
        levelFields(given.field, given.levels, given.levelsOption->count() > 0, "--field");
    request.level = request.fields.front();
    if (request.fields.size() > 1 && !request.plotPath.empty()) {
        throw UsageError{"--plot draws the chart of one field; --field names several"};
    }
    const bool familyGiven = given.familyOption->count() > 0;
    if (familyGiven && !given.files.empty()) {
        throw UsageError{"rank reads either --family or files, not both"};
    }
    if (given.rootOption->count() > 0 && !familyGiven) {
        throw UsageError{"--root needs --family"};
    }
    if (familyGiven) {
        if (given.family.empty()) {
            throw UsageError{"--family: the name is empty"};
        }
        addFamilyPaths(given.root, given.family, request.inputs, request.familyInputs);
        request.title = given.family;
    } else if (!given.files.empty()) {
        request.inputs = given.files;
        request.title = joinedPaths(given.files);
    } else {
        throw UsageError{"rank needs --family NAME or files to read"};
    }
}

// --trials: a whole number of configurations from 1 up.
int readTrials(const std::string& text) {
    const std::uint64_t count = wholeNumber(text, std::numeric_limits<int>::max()).value_or(0);
    if (count < 1) {
        throw UsageError{"--trials: expected a number of configurations from 1 to " +
                         std::to_string(std::numeric_limits<int>::max()) + ", found '" + text +
                         "'"};
    }
    return static_cast<int>(count);
}

// --generator and --seed. rand() is never seeded: the fixed programs' fractions come from its
// untouched sequence, so a seed for it would be a mistake.
Generator readGenerator(const CLI::Option* generatorOption, const std::string& name,
                        const CLI::Option* seedOption, const std::string& seed) {
    Generator generator;
    if (generatorOption->count() > 0) {
        if (name == "mt19937") {
            generator.kind = GeneratorKind::mt19937;
        } else if (name != "rand") {
            throw UsageError{"--generator: unknown generator '" + name + "' (rand or mt19937)"};
        }
    }
    if (seedOption->count() > 0) {
        if (generator.kind != GeneratorKind::mt19937) {
            throw UsageError{"--seed is for --generator mt19937: rand() is never seeded"};
        }
        const std::optional<std::uint64_t> value =
            wholeNumber(seed, std::numeric_limits<std::uint32_t>::max());
        if (!value) {
            throw UsageError{"--seed: expected a seed from 0 to " +
                             std::to_string(std::numeric_limits<std::uint32_t>::max()) +
                             ", found '" + seed + "'"};
        }
        generator.seed = static_cast<std::uint32_t>(*value);
    }
    return generator;
}

// The text report is defined without these figures, so they follow it on request; the machine
// formats always carry them, where asking for them would mean nothing.
void readFigureOptions(bool detailGiven, const CLI::Option* trialsOption, const std::string& trials,
                       Request& request) {
    request.detail = detailGiven;
    if (trialsOption != nullptr && trialsOption->count() > 0) {
        request.trials = readTrials(trials);
        // A fraction of other than the report's count of configurations must not pass for the
        // report's own, so the detail lines say how many.
        request.detail = request.detail || request.trials != trialCount();
    }
    // Nor one of another generator: the detail lines name it.
    request.detail = request.detail || request.generator.kind != GeneratorKind::rand;
    if (detailGiven && request.format != Format::text) {
        throw UsageError{
            "--detail is for the text format: csv, json and markdown always carry "
            "the figures"};
    }
    if (request.format != Format::text) {
        request.detail = false;
    }
}

// --jobs: a whole number of threads from 1 up; without it, one per core.
int readJobs(const CLI::Option* option, const std::string& text) {
    if (option->count() == 0) {
        return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    }
    const std::uint64_t count = wholeNumber(text, maxJobs).value_or(0);
    if (count < 1) {
        throw UsageError{"--jobs: expected a number of jobs from 1 to " + std::to_string(maxJobs) +
                         ", found '" + text + "'"};
    }
    return static_cast<int>(count);
}

// --plot FILE.svg: a chart goes to a file of its own, never where the report goes.
void readPlot(const CLI::Option* option, const std::string& path) {
    if (option->count() == 0) {
        return;
    }
    if (path == "-") {
        throw UsageError{
            "--plot -: the report goes to standard output; the chart needs a FILE.svg"};
    }
    if (!hasExtension(path, {".svg"})) {
        throw UsageError{"--plot " + quotedPath(path) + ": the chart's file name must end in .svg"};
    }
}

// The page is the report's one output: another format would be a second document.
void readReport(const CLI::Option* outputOption, Request& request, const std::string& fields) {
    request.subcommand = Subcommand::report;
    // The fields that the fixed programs rank, with their level counts, unless --fields says.
    request.fields = levelFields(fields, "", false, "--fields");
    if (request.format != Format::text) {
        throw UsageError{"report writes an HTML page; --format does not apply"};
    }
    if (request.reportOutput == "-") {
        request.reportOutput.clear();
    } else if (outputOption->count() > 0 &&
               !hasExtension(request.reportOutput, {".html", ".htm"})) {
        throw UsageError{"-o " + quotedPath(request.reportOutput) +
                         ": the page's file name must end in .html or .htm"};
    }
}

// The values of the options and arguments of the type DIR that were given, -C's but for.
void collectFolders(const CLI::App& app, const CLI::Option* changeDirectory, Request& request) {
    for (const CLI::Option* option : app.get_options()) {
        if (option == changeDirectory || option->get_type_name() != "DIR") {
            continue;
        }
        for (const std::string& path : option->results()) {
            if (path.empty()) {
                continue;  // the working directory, as no folder at all
            }
            const std::string words = option->nonpositional() ? option->get_name() : app.get_name();
            request.folders.push_back({words + " " + quotedPath(path), path});
        }
    }
    for (const CLI::App* subcommand : app.get_subcommands()) {
        collectFolders(*subcommand, changeDirectory, request);
    }
}

// What the tally subcommand was given: families, each with the folder after it (--root), and
// files, in the order of the command line.
struct TallyArguments {
    std::vector<std::string> families;
    std::vector<std::string> roots;
    std::vector<std::string> files;
    CLI::Option* familyOption = nullptr;
    CLI::Option* rootOption = nullptr;
    CLI::Option* fileOption = nullptr;
    CLI::Option* outputOption = nullptr;
};

void readTally(const CLI::App& tally, const TallyArguments& given, Request& request) {
    request.subcommand = Subcommand::tally;
    if (request.format != Format::text) {
        throw UsageError{"tally writes a JSON document of its own; --format does not apply"};
    }
    std::size_t family = 0;
    std::size_t root = 0;
    std::size_t file = 0;
    std::string pendingFamily;
    bool familyPending = false;
    const auto addFamily = [&](const std::string& folder) {
        addFamilyPaths(folder, pendingFamily, request.inputs, request.familyInputs);
        familyPending = false;
    };
    // --root belongs to the --family before it, so the options are taken in the order given.
    for (const CLI::Option* option : tally.parse_order()) {
        if (option == given.familyOption) {
            if (familyPending) {
                addFamily("");
            }
            pendingFamily = given.families.at(family++);
            if (pendingFamily.empty()) {
                throw UsageError{"--family: the name is empty"};
            }
            familyPending = true;
        } else if (option == given.rootOption) {
            if (!familyPending) {
                throw UsageError{"--root needs the --family it follows"};
            }
            addFamily(given.roots.at(root++));
        } else if (option == given.fileOption) {
            if (familyPending) {
                addFamily("");
            }
            request.inputs.push_back(given.files.at(file++));
        }
    }
    if (familyPending) {
        addFamily("");
    }
    if (request.inputs.empty() && request.tallyInputs.empty()) {
        throw UsageError{"tally needs --family NAME, files to read or --from TALLY.json"};
    }
    // An empty -o (a variable that is not set) is a mistake, not standard output.
    if (given.outputOption->count() > 0 && request.tallyOutput.empty()) {
        throw UsageError{"-o: the path is empty"};
    }
    if (request.tallyOutput == "-") {
        request.tallyOutput.clear();
    }
}

// The cache subcommand: what to do, and the cache, given or from the environment.
void readCache(const std::string& action, const std::vector<std::string>& files, Request& request) {
    request.subcommand = Subcommand::cache;
    if (request.format != Format::text) {
        throw UsageError{"cache prints its counts as text; --format does not apply"};
    }
    // Common options that would change nothing here: said, not put aside.
    const std::pair<bool, const char*> unused[] = {{!request.tallyInputs.empty(), "--from"},
                                                   {request.verify, "--verify"},
                                                   {request.cacheRebuild, "--cache-rebuild"},
                                                   {request.keepGoing, "--keep-going"}};
    for (const auto& [given, option] : unused) {
        if (given) {
            throw UsageError{std::string("cache does not take ") + option};
        }
    }
    if (action.empty()) {
        throw UsageError{"cache needs an ACTION (stats or prune) and the cache FILE"};
    }
    if (action == "stats") {
        request.cacheAction = CacheAction::stats;
    } else if (action == "prune") {
        request.cacheAction = CacheAction::prune;
    } else {
        throw UsageError{"cache: unknown action '" + action + "' (stats or prune)"};
    }
    if (files.size() > 1) {
        throw UsageError{"cache " + action + " takes one cache file"};
    }
    if (!files.empty()) {
        request.cachePath = files.front();
    }
    if (request.cachePath.empty()) {
        throw UsageError{"cache " + action + " needs the cache FILE (or " +
                         std::string(cacheVariable) + ")"};
    }
}

// CLI11 hands the words after a "--" to the parent app once every argument of the subcommand has
// the fewest values it takes, and the parent has no argument for them: "outcome a.txt -- -b.txt"
// would be refused. An argument that takes a value and never gets one, as the FILE... or DIR...
// before it takes every word, keeps them in the subcommand.
void keepWordsAfterDashes(CLI::App& subcommand) {
    subcommand.add_option("AFTER_DASHES")->expected(1);
}

}  // namespace

CommandLine readCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    Request& request = line.request;
    std::string format = "text";
    RankArguments rankArguments;
    std::vector<std::string> outcomeFiles;
    bool detail = false;
    std::string trials;
    CLI::Option* trialsOption = nullptr;
    std::string generator;
    std::string seed;

    CLI::App app("comparison_summary", "comparison_summary");
    app.set_help_flag("-h,--help");
    app.set_version_flag("--version", COMPARISON_SUMMARY_VERSION);
    // The common options may also follow the subcommand.
    app.fallthrough();
    // One subcommand a run: else CLI11 takes a later word that names one ("outcome a.txt report")
    // for a second subcommand, and the file of that name would not be read.
    app.require_subcommand(0, 1);
    // Options and arguments of the type DIR are folders, checked before the run (collectFolders).
    const CLI::Option* changeDirectory =
        app.add_option("-C", request.directories)->allow_extra_args(false)->type_name("DIR");
    app.add_option("--format", format)->allow_extra_args(false);
    app.add_flag("--quiet", request.quiet);
    bool progress = false;
    bool noProgress = false;
    app.add_flag("--progress", progress);
    app.add_flag("--no-progress", noProgress);
    app.add_flag("--keep-going", request.keepGoing);
    std::string jobs;
    const CLI::Option* jobsOption = app.add_option("--jobs", jobs)->allow_extra_args(false);

    CLI::App* rank = app.add_subcommand("rank");
    rank->set_help_flag();
    RankArguments& r = rankArguments;
    r.fieldOption = rank->add_option("--field", r.field)->allow_extra_args(false);
    r.levelsOption = rank->add_option("--levels", r.levels)->allow_extra_args(false);
    r.familyOption = rank->add_option("--family", r.family)->allow_extra_args(false);
    r.rootOption = rank->add_option("--root", r.root)->allow_extra_args(false)->type_name("DIR");
    rank->add_flag("--detail", detail);
    rank->add_option("FILE", r.files);
    const CLI::Option* rankPlot =
        rank->add_option("--plot", request.plotPath)->allow_extra_args(false);

    CLI::App* outcome = app.add_subcommand("outcome");
    outcome->set_help_flag();
    outcome->add_flag("--detail", detail);
    trialsOption = outcome->add_option("--trials", trials)->allow_extra_args(false);
    outcome->add_option("FILE", outcomeFiles);
    const CLI::Option* outcomePlot =
        outcome->add_option("--plot", request.plotPath)->allow_extra_args(false);
    const CLI::Option* outcomeGenerator =
        outcome->add_option("--generator", generator)->allow_extra_args(false);
    const CLI::Option* outcomeSeed = outcome->add_option("--seed", seed)->allow_extra_args(false);

    CompareArguments compareArguments;
    CLI::App* compare = addCompareSubcommand(app, compareArguments);

    app.add_option("--from", request.tallyInputs)->allow_extra_args(false);
    app.add_flag("--verify", request.verify);
    const CLI::Option* cacheOption =
        app.add_option("--cache", request.cachePath)->allow_extra_args(false);
    app.add_flag("--cache-rebuild", request.cacheRebuild);

    CLI::App* report = app.add_subcommand("report");
    report->set_help_flag();
    report->add_option("DIR", request.reportDirectory)->allow_extra_args(false)->type_name("DIR");
    const CLI::Option* reportOutput =
        report->add_option("-o", request.reportOutput)->allow_extra_args(false);
    report->add_option("--against", request.againstDirectory)
        ->allow_extra_args(false)
        ->type_name("DIR");
    std::string reportFields = "generation,balance,initialisation";
    report->add_option("--fields", reportFields)->allow_extra_args(false);
    report->add_flag("--timestamp", request.timestamp);
    const CLI::Option* reportGenerator =
        report->add_option("--generator", generator)->allow_extra_args(false);
    const CLI::Option* reportSeed = report->add_option("--seed", seed)->allow_extra_args(false);

    CLI::App* tally = app.add_subcommand("tally");
    tally->set_help_flag();
    TallyArguments tallyArguments;
    TallyArguments& t = tallyArguments;
    t.familyOption = tally->add_option("--family", t.families)->allow_extra_args(false);
    t.rootOption = tally->add_option("--root", t.roots)->allow_extra_args(false);
    t.fileOption = tally->add_option("FILE", t.files);
    t.outputOption = tally->add_option("-o", request.tallyOutput)->allow_extra_args(false);

    for (CLI::App* words : {rank, outcome, compare, tally}) {
        keepWordsAfterDashes(*words);
    }

    CLI::App* cache = app.add_subcommand("cache");
    cache->set_help_flag();
    std::string cacheAction;
    std::vector<std::string> cacheFiles;
    cache->add_option("ACTION", cacheAction);
    cache->add_option("FILE", cacheFiles);

    const std::vector<std::string> words = commandWords(app, argc, argv);
    try {
        try {
            app.parse(std::vector<std::string>(words.rbegin(), words.rend()));
        } catch (const CLI::CallForHelp&) {
            line.action = CommandLine::Action::help;
            return line;
        } catch (const CLI::CallForVersion&) {
            line.action = CommandLine::Action::version;
            return line;
        } catch (const CLI::ParseError& error) {
            throw UsageError{describeMistake(app, words, error)};
        }
        request.format = formatNamed(format);
        if (progress && noProgress) {
            throw UsageError{"--progress and --no-progress contradict each other"};
        }
        if (progress) {
            request.progress = MeterChoice::forced;
        } else if (noProgress || request.quiet) {
            request.progress = MeterChoice::off;
        }
        request.jobs = readJobs(jobsOption, jobs);
        if (!partBytesFromEnvironment()) {
            throw UsageError{std::string(partBytesVariable) +
                             ": expected a whole number of bytes from 1, found '" +
                             std::getenv(partBytesVariable) + "'"};
        }
        if (cacheOption->count() > 0 && request.cachePath.empty()) {
            throw UsageError{"--cache: the path is empty"};
        }
        if (cacheOption->count() == 0 && std::getenv(cacheVariable) != nullptr) {
            request.cachePath = std::getenv(cacheVariable);
        }
        if (rank->parsed()) {
            readRank(rankArguments, request);
            readFigureOptions(detail, nullptr, trials, request);
            readPlot(rankPlot, request.plotPath);
        } else if (outcome->parsed()) {
            request.subcommand = Subcommand::outcome;
            request.inputs = outcomeFiles;
            if (request.inputs.empty()) {
                request.inputs.push_back("my_test_comp_loss.txt");
            }
            request.generator = readGenerator(outcomeGenerator, generator, outcomeSeed, seed);
            readFigureOptions(detail, trialsOption, trials, request);
            readPlot(outcomePlot, request.plotPath);
        } else if (report->parsed()) {
            request.generator = readGenerator(reportGenerator, generator, reportSeed, seed);
            readReport(reportOutput, request, reportFields);
        } else if (compare->parsed()) {
            if (compareArguments.fieldOption->count() == 0) {
                throw UsageError{"compare needs --field NAME"};
            }
            request.level = levelField(compareArguments.field, compareArguments.levels,
                                       compareArguments.levelsOption->count() > 0);
            const std::string wrong = readCompareSets(compareArguments, request);
            if (!wrong.empty()) {
                throw UsageError{wrong};
            }
        } else if (tally->parsed()) {
            readTally(*tally, tallyArguments, request);
        } else if (cache->parsed()) {
            readCache(cacheAction, cacheFiles, request);
        } else {
            throw UsageError{"no subcommand (" + listOfChoices(subcommandNames(app)) + ")"};
        }
        // Standard input is read once: a second "-" would find it at its end and count nothing,
        // where a file named twice counts twice.
        std::size_t standardInputs = 0;
        for (const auto* paths : {&request.inputs, &request.inputsB, &request.tallyInputs}) {
            standardInputs +=
                static_cast<std::size_t>(std::count(paths->begin(), paths->end(), "-"));
        }
        if (standardInputs > 1) {
            throw UsageError{app.get_subcommands().front()->get_name() +
                             " reads standard input ('-') once at most"};
        }
        if (request.cacheRebuild && request.cachePath.empty()) {
            throw UsageError{
                "--cache-rebuild starts a cache anew; there is none (--cache FILE or " +
                std::string(cacheVariable) + ")"};
        }
        if (request.verify && request.tallyInputs.empty()) {
            throw UsageError{"--verify checks the files of --from TALLY.json; there is none"};
        }
        collectFolders(app, changeDirectory, request);
    } catch (const UsageError& error) {
        line.action = CommandLine::Action::usageError;
        line.usageError = error.what;
    }
    return line;
}
