/*
 * Holds the tallies of a set of files and computes rankings and outcome tests from them. A
 * TallyObject is filled by reading files, from a JSON document or by merging two others; rank()
 * and outcome() then derive the counts they need, pass them to the summary code and return a
 * DataFrame. Failures met in reading or deriving counts become ComparisonFileFailure, conflicting
 * tallies and bad level arguments ValueError. Reading and outcome tests run under
 * runInterruptibly, so that Ctrl-C can stop them.
 */
#include "tally_object.h"

#include "build_summary.h"
#include "command_line.h"
#include "family_paths.h"
#include "file_error.h"
#include "interruptible_work.h"
#include "jobs_argument.h"
#include "level_fields.h"
#include "python_text.h"
#include "run_inputs.h"
#include "summary_frames.h"
#include "tally_answers.h"
#include "whole_number_argument.h"

namespace py = pybind11;

namespace {

// One bit a field, for the lowest integerCount indices: a count of 7 would give 127, bits 0 to 6.
// All are asked for because the field to rank is named only later, in rank().
constexpr FieldSet everyInteger = (1u << fields::integerCount) - 1;

std::string messageOf(const InputFailure& failure) {
    return failure.path + ": " + failure.what;
}

LevelField levelsOf(const std::string& name, const py::object& levels) {
    std::optional<LevelField> level = levelFieldNamed(name);
    if (!level) {
        std::string names;
        for (const std::string& known : levelFieldNames()) {
            names += (names.empty() ? "" : ", ") + known;
        }
        throw py::value_error("unknown field '" + name + "' (" + names + ")");
    }
    if (levels.is_none()) {
        // A levelCount of 0 marks a field with no usual count, so None has nothing to stand for.
        if (level->levelCount == 0) {
            throw py::value_error("levels is needed for the field " + name);
        }
        return *level;
    }
    // A count as the command reads it from its digits, numpy's integers as Python's own.
    const std::optional<py::int_> count = wholeNumberOf(levels);
    const std::string text = py::str(count ? py::handle(*count) : py::handle(levels));
    // As strings only these two words pass: the text '12' is refused, while 12 and numpy.int64(12)
    // both reach readLevelCount as the digits 12. True yields no count and is refused too.
    const bool word = py::isinstance<py::str>(levels) && (text == "auto" || text == "seen");
    if (!(count || word) || !readLevelCount(text, *level)) {
        throw py::value_error("levels: expected a level count from 1 to " +
                              std::to_string(maxLevelCount) + ", 'auto' or 'seen', found " +
                              std::string(py::repr(levels)));
    }
    return *level;
}

}  // namespace

TallyObject TallyObject::ofFiles(const std::vector<std::string>& paths, int jobs) {
    // The reading is the command's own: RunInputs chooses between reading in order and in parts.
    Request request;
    request.subcommand = Subcommand::tally;
    request.jobs = jobs;
    // Only checked here: RunInputs reads the part size itself, and takes the default for one
    // that is no whole number, which the command refuses before it gets there.
    partBytesOrRefuse();
    request.inputs = paths;
    InputTallies tallies;
    // Ctrl-C stops the reading, whose tallies, incomplete, are dropped with it.
    runInterruptibly([&](const StopRequest& stop) {
        tallies = RunInputs(request).tallies(paths, {everyInteger, {}, &stop});
    });
    // Thrown before any tally is added, so a failed reading never yields an object with only part
    // of the files.
    if (tallies.failure) {
        throw ComparisonFileFailure{*tallies.failure};
    }
    TallyObject tally;
    for (FileTally& file : tallies.files) {
        // A file named twice is tallied once; read twice, it must read the same.
        if (const auto conflict = tally.files_.add(std::move(file))) {
            raiseWithOsText(PyExc_ValueError, messageOf(*conflict));
        }
    }
    return tally;
}

TallyObject TallyObject::fromJson(const std::string& text) {
    TallyObject tally;
    if (const auto failure = readTallyDocument("tally document", text, tally.files_)) {
        raiseWithOsText(PyExc_ValueError, messageOf(*failure));
    }
    return tally;
}

std::string TallyObject::toJson() const {
    return tallyDocument(files_.files());
}

TallyObject TallyObject::merged(const TallyObject& other) const {
    // Added to a copy, so a conflict leaves both operands as they were. Files a, b merged with b,
    // c give a, b, c where the two tallies of b agree.
    TallyObject sum = *this;
    for (const FileTally& file : other.files_.files()) {
        if (const auto conflict = sum.files_.add(file)) {
            raiseWithOsText(PyExc_ValueError, messageOf(*conflict));
        }
    }
    return sum;
}

std::vector<std::string> TallyObject::paths() const {
    std::vector<std::string> paths;
    for (const FileTally& file : files_.files()) {
        paths.push_back(file.path);
    }
    return paths;
}

bool TallyObject::operator==(const TallyObject& other) const {
    // Order counts: the same files merged the other way round can compare unequal.
    return files_.files() == other.files_.files();
}

py::object TallyObject::rank(const std::string& field, const py::object& levels) const {
    // Checked first, so a wrong field or level count is reported even when the tally is empty.
    const LevelField level = levelsOf(field, levels);
    const std::vector<FileTally>& files = files_.files();
    if (files.empty()) {
        throw py::value_error("rank: the tally holds no file");
    }
    const FieldTally ranked = levelTallyOf(files, level);
    if (ranked.failure) {
        throw ComparisonFileFailure{*ranked.failure};
    }
    const std::vector<std::string> paths = this->paths();
    return rankingFrame(rankingSummary(joinedPaths(paths), level, paths, ranked.tally));
}

py::object TallyObject::outcome(const std::string& path, int trials,
                                const Generator& generator) const {
    const FileTally* const file = files_.find(path);
    if (file == nullptr) {
        // This call has to leave by an exception, as file is dereferenced below.
        raiseWithOsText(PyExc_KeyError, "no tally of " + path);
    }
    OutcomeTally counts;
    if (const auto failure = outcomeTallyOf(*file, counts)) {
        throw ComparisonFileFailure{*failure};
    }
    const int jobs = jobsOrCores(py::none());
    OutcomeSummary summary;
    // The work hands its result out through the captured summary; the frame, made of Python
    // objects, is built only once the work is over.
    runInterruptibly([&](const StopRequest& stop) {
        summary = untouchedOutcomeSummary(path, counts, nullptr, trials, jobs, generator, &stop);
    });
    return outcomeFrame(summary);
}
