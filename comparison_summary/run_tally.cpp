#include "run_tally.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "opening_notice.h"
#include "run_failure.h"
#include "run_inputs.h"

namespace {

// Writes into what is there already at `path` (a device such as /dev/null, a pipe): no file
// may be renamed over it.
std::optional<InputFailure> writeInPlace(const std::string& path, const std::string& contents) {
    std::FILE* const file = std::fopen(path.c_str(), "wb");
    bool written = file != nullptr &&
                   std::fwrite(contents.data(), 1, contents.size(), file) == contents.size();
    const int error = errno;
    if (file != nullptr) {
        written = std::fclose(file) == 0 && written;
    }
    if (!written) {
        return InputFailure{path, 0, std::string("cannot write: ") + std::strerror(error)};
    }
    return std::nullopt;
}

// Writes `contents` to `path` whole or not at all: to a new file beside it, renamed over it once
// written, so that a failure never leaves a part of a document, nor a document half replaced.
std::optional<InputFailure> writeAtomically(const std::string& path, const std::string& contents) {
    struct stat status;
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        return writeInPlace(path, contents);
    }
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    std::string temporary =
        (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".tally-XXXXXX";
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0) {
        return InputFailure{path, 0, "cannot write in " + folder + ": " + std::strerror(errno)};
    }
    std::size_t written = 0;
    int error = 0;
    while (written < contents.size()) {
        const ssize_t count =
            ::write(descriptor, contents.data() + written, contents.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            error = errno;
            break;
        }
        written += static_cast<std::size_t>(count);
    }
    if (error == 0 && ::fsync(descriptor) != 0) {
        error = errno;
    }
    if (::close(descriptor) != 0 && error == 0) {
        error = errno;
    }
    // mkstemp makes the file readable by its owner alone; a document is as readable as any other.
    if (error == 0) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::chmod(temporary.c_str(), 0666 & ~mask) != 0) {
            error = errno;
        }
    }
    if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        return InputFailure{path, 0, std::string("cannot write: ") + std::strerror(error)};
    }
    return std::nullopt;
}

void sayFailure(const char* program, const InputFailure& failure) {
    if (failure.line > 0) {
        std::fprintf(stderr, "%s: %s:%ld: %s\n", program, failure.path.c_str(), failure.line,
                     failure.what.c_str());
    } else {
        std::fprintf(stderr, "%s: %s: %s\n", program, failure.path.c_str(), failure.what.c_str());
    }
}

}  // namespace

int runTally(const char* program, const Request& request) {
    const RunInputs inputs(request);
    const std::vector<std::string> paths =
        request.inputs.empty() ? inputs.tallyPaths() : request.inputs;
    // A comparison file is never replaced by a tally of it. (A tally document may be: it has been
    // read whole by then.)
    if (const auto output = fileIdentity(request.tallyOutput); output && !request.inputs.empty()) {
        for (const std::string& path : paths) {
            const auto input = fileIdentity(path);
            if (input && input->device == output->device && input->inode == output->inode) {
                sayFailure(program, {request.tallyOutput, 0,
                                     "is one of the files to tally: not overwritten"});
                return failureStatus;
            }
        }
    }
    std::FILE* const notices = request.quiet ? nullptr : stderr;
    TallyProgress progress;
    progress.reached = [&](std::size_t i) { printOpeningNotice(notices, paths[i]); };
    progress.tallied = [&](std::size_t, const FileTally& file) {
        if (file.failure) {
            sayFailure(program, *file.failure);
        }
        return true;
    };
    const FieldSet everyInteger = (1u << fields::integerCount) - 1;
    const InputTallies tallies = inputs.tallies(paths, {everyInteger, {}}, progress);
    if (tallies.failure) {
        sayFailure(program, *tallies.failure);
        return failureStatus;
    }
    // A file named twice is tallied once; read twice, it must read the same.
    TallySet document;
    for (const FileTally& file : tallies.files) {
        if (const auto conflict = document.add(file)) {
            sayFailure(program, *conflict);
            return failureStatus;
        }
    }
    const std::string text = tallyDocument(document.files());
    if (request.tallyOutput.empty()) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return finishOutput(program);
    }
    if (const auto failure = writeAtomically(request.tallyOutput, text)) {
        sayFailure(program, *failure);
        return failureStatus;
    }
    return 0;
}
