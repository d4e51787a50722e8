#include "command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <thread>

#include "compare_command_line.h"
#include "comparison_record.h"
#include "output_file.h"
#include "quoted_path.h"
#include "usage_errors.h"

namespace {

struct FieldName {
    const char* name;
    int defaultLevels;  // 0: --levels is needed
};

// In the order of the record, as ComparisonRecord's integerFields.
constexpr FieldName fieldNames[7] = {{"param1", 0},        {"param2", 0}, {"generation", 5},
                                     {"balance", 3},       {"scale", 0},  {"param6", 0},
                                     {"initialisation", 2}};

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

// --levels: a count from 1 to maxLevelCount, "auto" or "seen".
void readLevels(const std::string& text, LevelField& level) {
    if (text == "auto") {
        level.automaticCount = true;
        return;
    }
    if (text == "seen") {
        level.seenLevels = true;
        return;
    }
    const bool digits =
        !text.empty() && text.size() <= 6 &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    const long count = digits ? std::stol(text) : 0;
    if (count < 1 || count > maxLevelCount) {
        throw UsageError{"--levels: expected a level count from 1 to " +
                         std::to_string(maxLevelCount) + ", auto or seen, found '" + text + "'"};
    }
    level.levelCount = static_cast<int>(count);
}

LevelField levelField(const std::string& name, const std::string& levels, bool levelsGiven) {
    for (int k = 0; k < 7; ++k) {
        if (name == fieldNames[k].name) {
            LevelField level = {integerFields[k], fieldNames[k].name, fieldNames[k].defaultLevels};
            if (levelsGiven) {
                readLevels(levels, level);
            } else if (level.levelCount == 0) {
                throw UsageError{"--levels is needed for the field " + name};
            }
            return level;
        }
    }
    std::vector<std::string> names;
    for (const FieldName& field : fieldNames) {
        names.push_back(field.name);
    }
    throw UsageError{unknownChoice("--field", "field", name, names)};
}

std::string familyPath(const std::string& root, const std::string& family, const char* size) {
    const std::string relative = family + size + "/my_test_comp_loss.txt";
    if (root.empty()) {
        return relative;  // as the fixed programs name it
    }
    return root.back() == '/' ? root + relative : root + "/" + relative;
}

std::string joined(const std::vector<std::string>& paths) {
    std::string text;
    for (const std::string& path : paths) {
        text += (text.empty() ? "" : ", ") + path;
    }
    return text;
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
    request.level = levelField(given.field, given.levels, given.levelsOption->count() > 0);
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
        for (const char* size : {"2", "5", "25", "50"}) {
            request.inputs.push_back(familyPath(given.root, given.family, size));
        }
        request.title = given.family;
    } else if (!given.files.empty()) {
        request.inputs = given.files;
        request.title = joined(given.files);
    } else {
        throw UsageError{"rank needs --family NAME or files to read"};
    }
}

// --trials: a whole number of configurations from 1 up.
int readTrials(const std::string& text) {
    const bool digits =
        !text.empty() && text.size() <= 10 &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    const long long count = digits ? std::stoll(text) : 0;
    if (count < 1 || count > std::numeric_limits<int>::max()) {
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
        const bool digits =
            !seed.empty() && seed.size() <= 10 &&
            std::all_of(seed.begin(), seed.end(), [](char c) { return c >= '0' && c <= '9'; });
        const unsigned long long value = digits ? std::stoull(seed) : 0;
        if (!digits || value > std::numeric_limits<std::uint32_t>::max()) {
            throw UsageError{"--seed: expected a seed from 0 to " +
                             std::to_string(std::numeric_limits<std::uint32_t>::max()) +
                             ", found '" + seed + "'"};
        }
        generator.seed = static_cast<std::uint32_t>(value);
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
    const bool digits =
        !text.empty() && text.size() <= 6 &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    const long count = digits ? std::stol(text) : 0;
    if (count < 1 || count > maxJobs) {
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
void readReport(const CLI::Option* outputOption, Request& request) {
    request.subcommand = Subcommand::report;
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
    // Options and arguments of the type DIR are folders, checked before the run (collectFolders).
    const CLI::Option* changeDirectory =
        app.add_option("-C", request.directories)->allow_extra_args(false)->type_name("DIR");
    app.add_option("--format", format)->allow_extra_args(false);
    app.add_flag("--quiet", request.quiet);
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

    CLI::App* report = app.add_subcommand("report");
    report->set_help_flag();
    report->add_option("DIR", request.reportDirectory)->allow_extra_args(false)->type_name("DIR");
    const CLI::Option* reportOutput =
        report->add_option("-o", request.reportOutput)->allow_extra_args(false);
    report->add_option("--against", request.againstDirectory)
        ->allow_extra_args(false)
        ->type_name("DIR");
    report->add_flag("--timestamp", request.timestamp);
    const CLI::Option* reportGenerator =
        report->add_option("--generator", generator)->allow_extra_args(false);
    const CLI::Option* reportSeed = report->add_option("--seed", seed)->allow_extra_args(false);

    try {
        try {
            app.parse(argc, argv);
        } catch (const CLI::CallForHelp&) {
            line.action = CommandLine::Action::help;
            return line;
        } catch (const CLI::CallForVersion&) {
            line.action = CommandLine::Action::version;
            return line;
        } catch (const CLI::ParseError& error) {
            throw UsageError{
                describeMistake(app, std::vector<std::string>(argv + 1, argv + argc), error)};
        }
        request.format = formatNamed(format);
        request.jobs = readJobs(jobsOption, jobs);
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
            readReport(reportOutput, request);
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
        } else {
            throw UsageError{"no subcommand (" + listOfChoices(subcommandNames(app)) + ")"};
        }
        collectFolders(app, changeDirectory, request);
    } catch (const UsageError& error) {
        line.action = CommandLine::Action::usageError;
        line.usageError = error.what;
    }
    return line;
}
