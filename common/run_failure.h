// How a run ends when something goes wrong, and how it makes sure its report really was written.
//
// Every failure ends the same way: "Problem: stopping" on standard output after whatever was
// printed before (the "Opening file" notices, never a partial report), one line on standard error
// that says what and where, as "program: path:line: what was wrong", and exit status -1 (255).
// The path is shown as quotedPath() shows it, so that the line stays one line.
#pragma once

#include <cstddef>
#include <cstdio>
#include <exception>
#include <string>

// Status of a run that stopped on a failure, as the shell sees it.
inline constexpr int failureStatus = 255;

// "path:line: what" (no line where `line` is 0), the path shown as quotedPath() shows it: the
// diagnostic without the program's name, also for a report's list of the files left out.
std::string diagnosticText(const std::string& path, long line, const std::string& what);

// Prints the diagnostic line "program: path:line: what" (no line where `line` is 0) on standard
// error, for a failure that ends the run or one that the run reports and goes on past.
void printFailure(const char* program, const std::string& path, long line, const std::string& what);

// "Problem: stopping" goes where the notices went: standard output for the fixed programs, standard
// error for a document that standard output must hold alone.
[[noreturn]] void stopRun(const char* program, const std::string& path, long line,
                          const std::string& what, std::FILE* notices = stdout);

// The reason of an exception that ended a run where no check of the program's own was waiting
// for it: "out of memory" where memory ran out (std::bad_alloc) or a size outgrew what the
// standard library's containers can hold (std::length_error); its own words otherwise.
std::string exceptionReason(const std::exception& error);

// Ends a run that `error` stopped as every failure ends: "Problem: stopping" on `notices` (none
// where it is null), then "program: reason" on standard error. Returns failureStatus.
int stopOnException(const char* program, const std::exception& error, std::FILE* notices = stdout);

// Writes `size` bytes of `data` to `out`. A block larger than the stream's buffer goes straight to
// the system, and the reason of a failure would be gone by the time the stream is flushed, so the
// first one on standard output is kept here for finishOutput().
void writeOutput(std::FILE* out, const char* data, std::size_t size);

// Flushes standard output and returns the exit status of a finished run: 0, or failureStatus if
// any part of the report could not be written (a full disk, a closed descriptor), said on
// standard error; a lost report must never look like a success.
int finishOutput(const char* program);
