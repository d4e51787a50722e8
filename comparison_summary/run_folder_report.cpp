#include "run_folder_report.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "build_summary.h"
#include "compare_folders.h"
#include "folder_contents.h"
#include "folder_report.h"
#include "html_report.h"
#include "output_file.h"
#include "progress_meter.h"
#include "quoted_path.h"
#include "run_failure.h"
#include "run_inputs.h"
#include "tally_answers.h"
#include "usage_errors.h"
#include "whole_number.h"

namespace {

namespace fs = std::filesystem;

SectionFailure sectionFailure(const InputFailure& failure) {
    return {failure.path, failure.line, failure.what};
}

// Each failure once, in the order found.
void addFailure(std::vector<SectionFailure>& failures, const InputFailure& failure) {
    for (const SectionFailure& known : failures) {
        if (known.path == failure.path && known.line == failure.line &&
            known.what == failure.what) {
            return;
        }
    }
    failures.push_back(sectionFailure(failure));
}

// What became of each file read, from the tallies of the fields: a field's tally holds the records
// of each file it read to the end, and a field that stopped did so in the file after those.
void fileStates(const std::vector<FieldTally>& tallies, std::vector<FamilyFile*>& files) {
    for (std::size_t i = 0; i < files.size(); ++i) {
        FamilyFile& file = *files[i];
        for (const FieldTally& field : tallies) {
            if (i < field.tally.fileRecords.size()) {
                // Every field that got through the file counted the same records.
                file.state = FamilyFile::State::read;
                file.records = field.tally.fileRecords[i];
            } else if (i == field.tally.fileRecords.size() && field.failure) {
                addFailure(file.failures, *field.failure);
            }
        }
        if (file.state != FamilyFile::State::read && !file.failures.empty()) {
            file.state = FamilyFile::State::failed;
        }
    }
}

// Reads the family's files that are there, each once, the fields of the page (report --fields:
// by default those the fixed programs rank, with their level counts, so that each ranking is the
// one `rank --family NAME --field F` gives) tallied in that one pass;
// a family that lacks a file is not ranked, but the files it has are read all the same, so that
// the page says what they hold. Fails only where the inputs cannot be had at all (a path that no
// tally of --from holds).
std::optional<InputFailure> reportFamily(const Family& family,
                                         const std::vector<LevelField>& reportedFields,
                                         const RunInputs& inputs, FamilyReport& report,
                                         std::vector<FileRead>& files) {
    report = FamilyReport{family.name, {}, {}};
    // The tallies that the page needs of each family file: the scale values and the ranked fields.
    FieldSet familyFields = fields::scale;
    for (const LevelField& field : reportedFields) {
        familyFields |= fields::of(field.field);
    }
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < family.paths.size(); ++i) {
        FamilyFile file;
        file.path = family.paths[i];
        file.state = family.present[i] ? FamilyFile::State::notRead : FamilyFile::State::missing;
        report.files.push_back(file);
        if (family.present[i]) {
            paths.push_back(family.paths[i]);
        }
    }
    std::vector<FamilyFile*> present;
    for (FamilyFile& file : report.files) {
        if (file.state != FamilyFile::State::missing) {
            present.push_back(&file);
        }
    }
    // As one reading of the files for every field, which stops once every field has failed.
    std::vector<RankingOfFiles> rankings(reportedFields.begin(), reportedFields.end());
    TallyProgress progress;
    progress.tallied = [&](std::size_t, const FileTally& file) {
        bool any = false;
        for (RankingOfFiles& ranking : rankings) {
            any = !ranking.add(file) || any;
        }
        return any;
    };
    const InputTallies found = inputs.tallies(paths, {familyFields, reportedFields}, progress);
    if (found.failure) {
        return found.failure;
    }
    std::vector<FieldTally> tallies;
    for (const RankingOfFiles& ranking : rankings) {
        tallies.push_back(ranking.result());
    }
    fileStates(tallies, present);
    for (const FamilyFile* file : present) {
        if (file->state == FamilyFile::State::read) {
            files.push_back({file->path, file->records});
        }
    }
    if (!family.complete()) {
        return std::nullopt;
    }
    for (std::size_t k = 0; k < reportedFields.size(); ++k) {
        RankingSection section;
        section.field = reportedFields[k].name;
        if (tallies[k].failure) {
            section.failure = sectionFailure(*tallies[k].failure);
        } else {
            section.ranking =
                rankingSummary(family.name, reportedFields[k], family.paths, tallies[k].tally);
        }
        report.rankings.push_back(std::move(section));
    }
    return std::nullopt;
}

std::optional<InputFailure> reportOutcome(const std::string& path, const RunInputs& inputs,
                                          int jobs, const Generator& generator,
                                          OutcomeSection& section, std::vector<FileRead>& files) {
    section = OutcomeSection{};
    section.path = path;
    const InputTallies found = inputs.tallies({path}, {fields::scale, {}});
    if (found.failure) {
        return found.failure;
    }
    OutcomeTally tally;
    if (const auto failure = outcomeTallyOf(found.files.front(), tally)) {
        section.failure = sectionFailure(*failure);
        return std::nullopt;
    }
    files.push_back({path, tally.recordCount});
    // Each file from the untouched generator, as outcome_test_loss reads it alone.
    section.outcome = untouchedOutcomeSummary(path, tally, nullptr, trialCount(), jobs, generator);
    return std::nullopt;
}

// The failures in the order of the page, each diagnostic once: a file that fails for every field
// of its family is one failure, not three.
std::vector<std::string> failureLines(const FolderReport& report) {
    std::vector<std::string> lines;
    std::set<std::string> seen;
    const auto add = [&](const SectionFailure& failure) {
        const std::string line = describeFailure(failure);
        if (seen.insert(line).second) {
            lines.push_back(line);
        }
    };
    for (const FamilyReport& family : report.families) {
        for (const FamilyFile& file : family.files) {
            for (const SectionFailure& failure : file.failures) {
                add(failure);
            }
        }
    }
    for (const OutcomeSection& section : report.outcomes) {
        if (!section.outcome) {
            add(section.failure);
        }
    }
    // The other folder's failures; this folder's are among the lines already.
    for (const FamilyComparison& family :
         report.comparison ? report.comparison->families : std::vector<FamilyComparison>{}) {
        for (const FieldComparison& field : family.fields) {
            if (!field.comparison && seen.insert(field.failure).second) {
                lines.push_back(field.failure);
            }
        }
    }
    return lines;
}

// The folder's own name, as the user knows it: "." and "results/" are named by the last component
// of their absolute path, and the root by "/".
std::string folderName(const std::string& directory) {
    std::error_code error;
    fs::path path = fs::absolute(directory.empty() ? fs::path(".") : fs::path(directory), error);
    if (error) {
        path = directory;
    }
    path = path.lexically_normal();
    if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) {
        path = path.parent_path();  // a trailing separator
    }
    const std::string name = path.filename().string();
    return name.empty() ? path.string() : name;
}

// The time of the page: none unless asked for. SOURCE_DATE_EPOCH, as reproducible builds set it,
// gives the time to show, so that the page is the same bytes on every run; --timestamp shows the
// time of the run and how long it took. A SOURCE_DATE_EPOCH that is not a count of seconds is a
// mistake of the caller's, said and not guessed at.
struct PageTime {
    bool shown = false;
    std::time_t time = 0;
    bool measured = false;  // the run's own time, with its duration
    std::string error;
};

PageTime pageTime(bool timestamp) {
    PageTime page;
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    if (epoch != nullptr && *epoch != '\0') {
        const std::string text = epoch;
        const std::optional<std::uint64_t> seconds =
            wholeNumber(text, std::numeric_limits<std::time_t>::max());
        if (!seconds) {
            page.error =
                "SOURCE_DATE_EPOCH: expected a whole number of seconds since "
                "1970-01-01 00:00:00 UTC, found '" +
                text + "'";
            return page;
        }
        page.shown = true;
        page.time = static_cast<std::time_t>(*seconds);
        return page;
    }
    if (timestamp) {
        page.shown = true;
        page.measured = true;
        page.time = std::time(nullptr);
    }
    return page;
}

// The year is written from tm_year itself: strftime's %Y adds 1900 in an int, which wraps for the
// last years gmtime_r still gives (a SOURCE_DATE_EPOCH of 67768036191676799 is 2147485547).
std::string utcText(std::time_t time) {
    std::tm parts{};
    char text[64] = "";
    if (gmtime_r(&time, &parts) == nullptr ||
        std::strftime(text, sizeof text, "-%m-%d %H:%M:%S UTC", &parts) == 0) {
        return "@" + std::to_string(static_cast<long long>(time));
    }
    return std::to_string(1900LL + parts.tm_year) + text;
}

// Neither the page nor the cache takes the place of a file the page reports on (a link to one,
// say): the usage error that says so, if -o or the cache names one.
std::optional<std::string> outputOverInput(const Request& request, const FolderContents& folder) {
    std::vector<std::string> inputs = folder.outcomeFiles;
    for (const Family& family : folder.families) {
        inputs.insert(inputs.end(), family.paths.begin(), family.paths.end());
    }
    const InputFiles files(std::move(inputs));
    const std::string& page = request.reportOutput;
    if (const auto input = page.empty() ? std::nullopt : files.replacedBy(page)) {
        return "-o " + quotedPath(page) + " would replace the input " + quotedPath(*input);
    }
    const std::string& cache = request.cachePath;
    if (const auto input = usesCache(request) ? files.replacedBy(cache) : std::nullopt) {
        return "the cache " + quotedPath(cache) + " would replace the input " + quotedPath(*input);
    }
    return std::nullopt;
}

}  // namespace

int runFolderReport(const char* program, const Request& request) {
    const auto start = std::chrono::steady_clock::now();
    const PageTime time = pageTime(request.timestamp);
    if (!time.error.empty()) {
        return printUsageError(program, time.error);
    }
    const std::string& directory = request.reportDirectory;
    const std::string shownDirectory = quotedPath(directory.empty() ? "." : directory);
    FolderContents contents;
    try {
        contents = findFolderContents(directory);
    } catch (const std::filesystem::filesystem_error& error) {
        std::fprintf(stderr, "%s: %s: cannot list: %s\n", program, shownDirectory.c_str(),
                     error.code().message().c_str());
        return failureStatus;
    }
    if (contents.empty()) {
        std::fprintf(stderr,
                     "%s: %s: nothing to report: no family (NAME2, NAME5, NAME25 and NAME50 "
                     "each holding my_test_comp_loss.txt) and no outcome file\n",
                     program, shownDirectory.c_str());
        return failureStatus;
    }

    // The other folder is listed first too, so that a page that would replace one of its files
    // is refused before anything is read or written (a cache made).
    FolderContents other;
    const std::string against = quotedPath(request.againstDirectory);
    if (!request.againstDirectory.empty()) {
        try {
            other = findFolderContents(request.againstDirectory);
        } catch (const std::filesystem::filesystem_error& error) {
            std::fprintf(stderr, "%s: %s: cannot list: %s\n", program, against.c_str(),
                         error.code().message().c_str());
            return failureStatus;
        }
    }
    for (const FolderContents* folder : {&contents, &other}) {
        if (const auto input = outputOverInput(request, *folder)) {
            return printUsageError(program, *input);
        }
    }

    FolderReport report;
    report.folderName = folderName(directory);
    const RunInputs inputs(request);
    std::vector<std::string> read;
    for (const Family& family : contents.families) {
        read.insert(read.end(), family.paths.begin(), family.paths.end());
    }
    read.insert(read.end(), contents.outcomeFiles.begin(), contents.outcomeFiles.end());
    const std::unique_ptr<ProgressMeter> meter =
        startMeter(request.progress, inputs.fromTallies() ? std::vector<std::string>() : read);
    // Without the inputs there is no page: a file that no tally of --from holds, say.
    const auto cannotReport = [program, &meter](const InputFailure& failure) {
        meter->stop();
        std::fprintf(stderr, "%s: %s: %s\n", program, quotedPath(failure.path).c_str(),
                     failure.what.c_str());
        return failureStatus;
    };
    for (const Family& family : contents.families) {
        report.families.emplace_back();
        if (const auto failure = reportFamily(family, request.fields, inputs,
                                              report.families.back(), report.files)) {
            return cannotReport(*failure);
        }
    }
    for (const std::string& path : contents.outcomeFiles) {
        report.outcomes.emplace_back();
        if (const auto failure = reportOutcome(path, inputs, request.jobs, request.generator,
                                               report.outcomes.back(), report.files)) {
            return cannotReport(*failure);
        }
    }
    if (!request.againstDirectory.empty()) {
        // Only the families both folders hold are read from the other one.
        std::vector<FamilyReport> otherFamilies;
        std::vector<std::string> onlyInB;
        for (const Family& family : other.families) {
            const bool shared =
                std::any_of(contents.families.begin(), contents.families.end(),
                            [&family](const Family& ours) { return ours.name == family.name; });
            if (shared) {
                otherFamilies.emplace_back();
                if (const auto failure = reportFamily(family, request.fields, inputs,
                                                      otherFamilies.back(), report.files)) {
                    return cannotReport(*failure);
                }
            } else {
                onlyInB.push_back(family.name);
            }
        }
        report.comparison = compareFolders(shownDirectory, report.families, against, otherFamilies);
        report.comparison->onlyInB = onlyInB;
    }
    meter->stop();
    if (time.shown) {
        report.madeAt = utcText(time.time);
    }
    if (time.measured) {
        report.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    std::ostringstream page;
    // A string stream that finds no memory would only stop taking text: the page would be cut
    // short without a word. With the bit set, the run fails instead.
    page.exceptions(std::ios::badbit);
    writeFolderReportHtml(page, report);
    int status = 0;
    if (const auto failure =
            writeWholeFile(request.reportOutput.empty() ? "-" : request.reportOutput, page.str())) {
        std::fprintf(stderr, "%s: %s: %s\n", program, quotedPath(failure->path).c_str(),
                     failure->what.c_str());
        status = failureStatus;
    }
    const std::vector<std::string> failures = failureLines(report);
    for (const std::string& line : failures) {
        std::fprintf(stderr, "%s: %s\n", program, line.c_str());
    }
    return failures.empty() ? status : failureStatus;
}
