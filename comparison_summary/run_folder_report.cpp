#include "run_folder_report.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "build_summary.h"
#include "file_parts.h"
#include "folder_contents.h"
#include "folder_report.h"
#include "html_report.h"
#include "level_tally_parts.h"
#include "outcome_tally_parts.h"
#include "run_failure.h"
#include "write_plots.h"

namespace {

// The fields the page ranks, with the level counts of the fixed programs, so that each ranking
// is the one `rank --family NAME --field F` gives.
const std::vector<LevelField> reportedFields = {
    {&ComparisonRecord::generation, "generation", 5},
    {&ComparisonRecord::balance, "balance", 3},
    {&ComparisonRecord::initialisation, "initialisation", 2},
};

SectionFailure sectionFailure(const InputFailure& failure) {
    return {failure.path, failure.line, failure.what};
}

FamilyReport reportFamily(const Family& family, int jobs, std::vector<FileRead>& files) {
    const std::vector<FieldTally> tallies =
        jobs == 1
            ? tallyLevelFields(family.paths, reportedFields, nullptr, openComparisonFileQuietly)
            : tallyLevelFieldsInParts(
                  family.paths, reportedFields, nullptr, openComparisonFileQuietly,
                  planFileParts(family.paths, jobs, partBytesFromEnvironment()), jobs);
    FamilyReport report{family.name, {}};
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
    // A file counts as read once some field got through it; every field that did counted the
    // same records.
    for (std::size_t i = 0; i < family.paths.size(); ++i) {
        for (const FieldTally& field : tallies) {
            if (i < field.tally.fileRecords.size()) {
                files.push_back({family.paths[i], field.tally.fileRecords[i]});
                break;
            }
        }
    }
    return report;
}

OutcomeSection reportOutcome(const std::string& path, int jobs, const Generator& generator,
                             std::vector<FileRead>& files) {
    OutcomeSection section;
    section.path = path;
    std::vector<OutcomeTally> tallies(1);
    const std::vector<std::string> paths = {path};
    const auto failure =
        jobs == 1 ? tallyOutcomes(path, nullptr, openComparisonFileQuietly, tallies.front())
                  : [&]() -> std::optional<InputFailure> {
        const auto failed = tallyOutcomeFilesInParts(
            paths, openComparisonFileQuietly,
            planFileParts(paths, jobs, partBytesFromEnvironment()), jobs, tallies);
        return failed ? std::optional<InputFailure>(failed->failure) : std::nullopt;
    }();
    if (failure) {
        section.failure = sectionFailure(*failure);
        return section;
    }
    files.push_back({path, tallies.front().recordCount});
    // Each file from the untouched generator, as outcome_test_loss reads it alone.
    section.outcome =
        untouchedOutcomeSummary(path, tallies.front(), nullptr, trialCount(), jobs, generator);
    return section;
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
        for (const RankingSection& section : family.rankings) {
            if (!section.ranking) {
                add(section.failure);
            }
        }
    }
    for (const OutcomeSection& section : report.outcomes) {
        if (!section.outcome) {
            add(section.failure);
        }
    }
    return lines;
}

}  // namespace

int runFolderReport(const char* program, const Request& request) {
    const auto start = std::chrono::steady_clock::now();
    const std::string& directory = request.reportDirectory;
    const std::string shownDirectory = directory.empty() ? "." : directory;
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

    FolderReport report;
    report.directory = shownDirectory;
    for (const Family& family : contents.families) {
        report.families.push_back(reportFamily(family, request.jobs, report.files));
    }
    for (const std::string& path : contents.outcomeFiles) {
        report.outcomes.push_back(
            reportOutcome(path, request.jobs, request.generator, report.files));
    }
    report.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::ostringstream page;
    writeFolderReportHtml(page, report);
    int status = 0;
    if (request.reportOutput.empty()) {
        const std::string html = page.str();
        std::fwrite(html.data(), 1, html.size(), stdout);
        status = finishOutput(program);
    } else if (const auto failure = writeWholeFile(request.reportOutput, page.str())) {
        std::fprintf(stderr, "%s: %s: %s\n", program, failure->path.c_str(), failure->what.c_str());
        status = failureStatus;
    }
    const std::vector<std::string> failures = failureLines(report);
    for (const std::string& line : failures) {
        std::fprintf(stderr, "%s: %s\n", program, line.c_str());
    }
    return failures.empty() ? status : failureStatus;
}
