/*
 * Puts failures on standard error as one line and turns them into an exit status. Both ways of
 * stopping flush standard output before the diagnostic; one then exits, the other hands the status
 * back to its caller. writeOutput() keeps the errno of the first failed write to standard output
 * in a variable that finishOutput() reads, so finishOutput() belongs after the last write.
 */
#include "run_failure.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "quoted_path.h"

std::string diagnosticText(const std::string& path, long line, const std::string& what) {
    const std::string shown = quotedPath(path);
    return line > 0 ? shown + ":" + std::to_string(line) + ": " + what : shown + ": " + what;
}

void printFailure(const char* program, const std::string& path, long line,
                  const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", program, diagnosticText(path, line, what).c_str());
}

void stopRun(const char* program, const std::string& path, long line, const std::string& what,
             std::FILE* notices) {
    std::fputs("Problem: stopping\n", notices);
    // Standard output may still be buffered, so without this flush the diagnostic could appear
    // ahead of text printed before it.
    std::fflush(stdout);
    printFailure(program, path, line, what);
    std::exit(failureStatus);
}

std::string exceptionReason(const std::exception& error) {
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr ||
        dynamic_cast<const std::length_error*>(&error) != nullptr) {
        return "out of memory";
    }
    return error.what();
}

int stopOnException(const char* program, const std::exception& error, std::FILE* notices) {
    if (notices != nullptr) {
        std::fputs("Problem: stopping\n", notices);
    }
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", program, exceptionReason(error).c_str());
    return failureStatus;
}

namespace {

// Why a write to standard output failed, the first time one did; 0 if none has.
int standardOutputError = 0;

}  // namespace

void writeOutput(std::FILE* out, const char* data, std::size_t size) {
    errno = 0;
    if (std::fwrite(data, 1, size, out) != size && out == stdout && standardOutputError == 0) {
        standardOutputError = errno;
    }
}

int finishOutput(const char* program) {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        // The stream's error flag outlasts a failed write, so the flush may succeed and leave
        // errno at 0. The reason then comes from the earlier write, and if that is 0 too, the
        // message names none.
        const int error = errno != 0 ? errno : standardOutputError;
        std::fprintf(stderr, "%s: standard output: write error%s%s\n", program,
                     error != 0 ? ": " : "", error != 0 ? std::strerror(error) : "");
        return failureStatus;
    }
    return 0;
}
