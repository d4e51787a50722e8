#include "run_inputs.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "compressed_input.h"
#include "file_parts.h"
#include "run_failure.h"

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
    // The device is not compared: a file system that the nodes of a cluster share (NFS, say) has
    // a device number of each node's own, given as it was mounted there, so that the node that
    // checks a tally made on another would take every file for another one. The inode is the
    // file system's own and the same on every node.
    const auto sameFile = [](const FileIdentity& a, const FileIdentity& b) {
        return a.size == b.size && a.modifiedNanoseconds == b.modifiedNanoseconds &&
               a.inode == b.inode;
    };
    if (now && tally.identity ? sameFile(*now, *tally.identity) : now == tally.identity) {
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
        what += " another file (inode)";
    }
    return InputFailure{path, 0, what};
}

// The cache's key of a file: its absolute path, without "." steps. A path with ".." keeps it, as
// the step back from a link does not lead where the same path without it leads.
std::string cacheKey(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) {
        return std::string();
    }
    const bool stepsBack =
        std::any_of(absolute.begin(), absolute.end(),
                    [](const std::filesystem::path& step) { return step == ".."; });
    return (stepsBack ? absolute : absolute.lexically_normal()).string();
}

std::int64_t wallClockNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

RunInputs::RunInputs(const Request& request) : request_(request) {
    for (const std::string& path : request.tallyInputs) {
        if ((documentFailure_ = readDocument(path, documents_))) {
            return;
        }
    }
    // Tallies taken from documents are not read, so the cache has nothing to give them.
    if (usesCache(request)) {
        try {
            cache_ = std::make_unique<TallyCache>(
                request.cachePath,
                request.cacheRebuild ? TallyCache::Opening::rebuild : TallyCache::Opening::use);
        } catch (const CacheError& error) {
            dropCache(error);
        }
    }
}

RunInputs::~RunInputs() {
    if (cache_) {
        try {
            cache_->commit();
        } catch (const CacheError& error) {
            dropCache(error);
        }
    }
}

void RunInputs::dropCache(const CacheError& error) const {
    printFailure(commandName, request_.cachePath, 0,
                 std::string("cannot use the cache: ") + error.what());
    cache_.reset();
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

std::vector<FileTally> RunInputs::read(const std::vector<std::string>& paths,
                                       const TallyNeeds& needs,
                                       const TallyProgress& progress) const {
    // Plain, gzip or zstd, whatever the name; "-" is standard input.
    const OpenInput open = [stop = needs.stop](const char* path, FieldSet used) {
        return openComparisonInput(path, used, stop);
    };
    if (request_.jobs == 1) {
        return tallyFiles(paths, needs, open, progress);
    }
    // A part size that is no whole number was refused before the run (readCommandLine()).
    const std::int64_t partBytes = partBytesFromEnvironment().value_or(defaultPartBytes);
    return tallyFilesInParts(paths, needs, open, planFileParts(paths, request_.jobs, partBytes),
                             request_.jobs, progress);
}

// The files the cache holds as they are now are taken from it; the others are read as they would
// be without it, but every field of them and to their end, so that what is kept of them answers
// any later run.
// `progress` hears of every file in the order of the paths, as from a reading of them all.
std::vector<FileTally> RunInputs::readThroughCache(const std::vector<std::string>& paths,
                                                   const TallyProgress& progress) const {
    std::vector<std::optional<FileStamp>> stamps(paths.size());
    std::vector<std::string> keys(paths.size());
    std::vector<std::optional<FileTally>> kept(paths.size());
    std::vector<std::size_t> unread;  // indices into paths
    try {
        cache_->beginLookups();
        for (std::size_t i = 0; i < paths.size(); ++i) {
            stamps[i] = regularFileStamp(paths[i]);
            keys[i] = stamps[i] ? cacheKey(paths[i]) : std::string();
            if (!keys[i].empty()) {
                kept[i] = cache_->find(keys[i], *stamps[i], paths[i]);
            }
        }
        cache_->endLookups();
    } catch (const CacheError& error) {
        dropCache(error);
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (!kept[i]) {
            unread.push_back(i);
        }
    }
    // Taken before any file is read: one written while the run reads it must not pass for one
    // read long after it was written.
    const std::int64_t readNanoseconds = wallClockNanoseconds();

    std::vector<FileTally> files;
    bool stopped = false;  // the run needs no more input
    std::size_t next = 0;  // the first file that progress has not heard of
    const auto takeKept = [&](std::size_t end) {
        for (; next < end && !stopped; ++next) {
            progress.reached(next);
            files.push_back(std::move(*kept[next]));
            stopped = !progress.tallied(next, files.back());
        }
    };
    TallyProgress reading;
    reading.reached = [&](std::size_t j) {
        takeKept(unread[j]);
        if (!stopped) {
            progress.reached(unread[j]);
        }
    };
    reading.tallied = [&](std::size_t j, const FileTally& tally) {
        const std::size_t i = unread[j];
        // Kept only where the file read is the one whose stamp was taken, read whole, and where
        // what was found would be found again: not a failure of the system.
        if (cache_ && !keys[i].empty() && tally.identity == stamps[i]->identity &&
            !tally.cutShort && (!tally.failure || failureOfTheText(*tally.failure))) {
            cache_->keep(keys[i], *stamps[i], readNanoseconds, tally);
        }
        if (stopped) {
            return false;
        }
        files.push_back(tally);
        next = i + 1;
        stopped = !progress.tallied(i, files.back());
        return !stopped;
    };
    if (!unread.empty()) {
        std::vector<std::string> unreadPaths;
        for (const std::size_t i : unread) {
            unreadPaths.push_back(paths[i]);
        }
        const TallyNeeds whole = {(1u << fields::integerCount) - 1, {}};
        read(unreadPaths, whole, reading);
    }
    takeKept(paths.size());
    return files;
}

InputTallies RunInputs::tallies(const std::vector<std::string>& paths, const TallyNeeds& needs,
                                const TallyProgress& progress) const {
    InputTallies result;
    if (!fromTallies()) {
        result.files = cache_ ? readThroughCache(paths, progress) : read(paths, needs, progress);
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
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // Counted over every call, so that the sums of the whole run stay within it.
        if (found[i]->records > maxTallyRecords - recordsTaken_) {
            result.failure = InputFailure{paths[i], 0, tooManyTallyRecords};
            return result;
        }
        recordsTaken_ += found[i]->records;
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
