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
#include "folder_contents.h"
#include "folder_report.h"
#include "html_report.h"
#include "progress_meter.h"
#include "run_failure.h"
#include "run_inputs.h"
#include "tally_answers.h"
#include "write_plots.h"

namespace {

SectionFailure sectionFailure(const InputFailure& failure) {
    return {failure.path, failure.line, failure.what};
}

// Fails only where the inputs cannot be had at all (a path that no tally of --from holds).
std::optional<InputFailure> reportFamily(const Family& family,
                                         const std::vector<LevelField>& reportedFields,
                                         const RunInputs& inputs, FamilyReport& report,
                                         std::vector<FileRead>& files) {
    // As a reading of the files for every field at once, which stops once every field has
    // failed. The page's fields are those the fixed programs rank, with their level counts, so
    // that each ranking is the one `rank --family NAME --field F` gives, unless --fields says.
    FieldSet familyFields = fields::scale;
    for (const LevelField& field : reportedFields) {
        familyFields |= fields::of(field.field);
    }
    std::vector<bool> ranking(reportedFields.size(), true);
    TallyProgress progress;
    progress.tallied = [&](std::size_t, const FileTally& file) {
        bool any = false;
        for (std::size_t k = 0; k < reportedFields.size(); ++k) {
            ranking[k] = ranking[k] && !rankingFailure(file, reportedFields[k]);
            any = any || ranking[k];
        }
        return any;
    };
    const InputTallies found = inputs.tallies(family.paths, familyFields, progress);
    if (found.failure) {
        return found.failure;
    }
    std::vector<FieldTally> tallies;
    for (const LevelField& field : reportedFields) {
        tallies.push_back(levelTallyOf(found.files, field));
    }
    report = FamilyReport{family.name, {}};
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
    return std::nullopt;
}

std::optional<InputFailure> reportOutcome(const std::string& path, const RunInputs& inputs,
                                          int jobs, OutcomeSection& section,
                                          std::vector<FileRead>& files) {
    section = OutcomeSection{};
    section.path = path;
    const InputTallies found = inputs.tallies({path}, fields::scale);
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
    section.outcome = untouchedOutcomeSummary(path, tally, nullptr, trialCount(), jobs);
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
    const RunInputs inputs(request);
    std::vector<std::string> read;
    for (const Family& family : contents.families) {
        read.insert(read.end(), family.paths.begin(), family.paths.end());
    }
    read.insert(read.end(), contents.outcomeFiles.begin(), contents.outcomeFiles.end());
    const std::unique_ptr<ProgressMeter> meter =
        startMeter(request.progress, inputs.fromTallies() ? std::vector<std::string>() : read);
    const auto cannotReport = [program, &meter](const InputFailure& failure) {
        meter->stop();
        std::fprintf(stderr, "%s: %s: %s\n", program, failure.path.c_str(), failure.what.c_str());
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
        if (const auto failure =
                reportOutcome(path, inputs, request.jobs, report.outcomes.back(), report.files)) {
            return cannotReport(*failure);
        }
    }
    meter->stop();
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
