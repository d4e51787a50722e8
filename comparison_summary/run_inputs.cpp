#include "run_inputs.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "file_parts.h"

namespace {

std::optional<InputFailure> readDocument(const std::string& path, TallySet& tallies) {
    std::FILE* const file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return InputFailure{path, 0, std::string("cannot open: ") + std::strerror(errno)};
    }
    std::string text;
    char buffer[1 << 16];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, count);
    }
    const int error = std::ferror(file) ? errno : 0;
    std::fclose(file);
    if (error != 0) {
        return InputFailure{path, 0, std::string("read error: ") + std::strerror(error)};
    }
    return readTallyDocument(path, text, tallies);
}

// Whether the file at `path` is still the one that was tallied.
std::optional<InputFailure> changed(const std::string& path, const FileTally& tally) {
    if (path == "-") {
        return InputFailure{path, 0, "standard input cannot be checked against its tally"};
    }
    const std::optional<FileIdentity> now = fileIdentity(path);
    if (now == tally.identity) {
        return std::nullopt;
    }
    if (!now) {
        return InputFailure{path, 0, "changed since it was tallied: no longer there"};
    }
    if (!tally.identity) {
        return InputFailure{path, 0, "changed since it was tallied: it was not there then"};
    }
    const FileIdentity& then = *tally.identity;
    std::string what = "changed since it was tallied:";
    if (now->size != then.size) {
        what +=
            " size " + std::to_string(then.size) + " then, " + std::to_string(now->size) + " now";
    } else if (now->modifiedNanoseconds != then.modifiedNanoseconds) {
        what += " modified since";
    } else {
        what += " another file (device or inode)";
    }
    return InputFailure{path, 0, what};
}

}  // namespace

std::unique_ptr<ComparisonFile> openInput(const char* path, FieldSet used) {
    if (std::strcmp(path, "-") == 0) {
        return readComparisonDescriptor(STDIN_FILENO, path, used);
    }
    return openComparisonFileQuietly(path, used);
}

RunInputs::RunInputs(const Request& request) : request_(request) {
    for (const std::string& path : request.tallyInputs) {
        if ((documentFailure_ = readDocument(path, documents_))) {
            return;
        }
    }
}

std::vector<std::string> RunInputs::tallyPaths() const {
    std::vector<std::string> paths;
    for (const FileTally& file : documents_.files()) {
        paths.push_back(file.path);
    }
    return paths;
}

std::optional<InputFailure> RunInputs::taken(const std::string& path,
                                             const FileTally*& tally) const {
    tally = documents_.find(path);
    if (tally == nullptr) {
        return InputFailure{path, 0, "no tally of this file in the --from documents"};
    }
    return std::nullopt;
}

InputTallies RunInputs::tallies(const std::vector<std::string>& paths, const TallyNeeds& needs,
                                const TallyProgress& progress) const {
    InputTallies result;
    if (!fromTallies()) {
        result.files =
            request_.jobs == 1
                ? tallyFiles(paths, needs, openInput, progress)
                : tallyFilesInParts(paths, needs, openInput,
                                    planFileParts(paths, request_.jobs, partBytesFromEnvironment()),
                                    request_.jobs, progress);
        return result;
    }
    if ((result.failure = documentFailure_)) {
        return result;
    }
    // Every file is looked up, and checked, before the first is reached, so that a run from
    // tallies fails whole or not at all.
    std::vector<const FileTally*> found(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if ((result.failure = taken(paths[i], found[i]))) {
            return result;
        }
    }
    for (std::size_t i = 0; i < paths.size() && request_.verify; ++i) {
        if ((result.failure = changed(paths[i], *found[i]))) {
            return result;
        }
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        progress.reached(i);
        result.files.push_back(*found[i]);
        if (!progress.tallied(i, result.files.back())) {
            break;
        }
    }
    return result;
}
