// Where the programs write what they make: a file that is replaced only once its new contents are
// complete, or standard output. Every writer of a chart, a page or a generated file goes through
// here, so that a failed run never leaves a half-written file in place of a good one, and every
// failure says which output and why.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// What went wrong with an output: the path as given ("standard output" for "-") and why.
struct OutputFailure {
    std::string path;
    std::string what;
};

// The output named `path`: "-" is standard output. A regular file (or a new one) is written to a
// temporary file in the same folder, which replaces it only at commit(); anything else that
// exists already (a terminal, /dev/null, a pipe) is written in place, as it cannot be replaced.
// A file that the user may not write is not replaced either, nor is the path followed through a
// symbolic link that another user made, nor a pipe of another's opened: those are failures.
class OutputFile {
  public:
    explicit OutputFile(std::string path);
    // A temporary file that was never committed is removed: the target stays as it was.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Writes all of `size` bytes; after a failure, later writes do nothing and commit() reports
    // the first one.
    void write(const char* data, std::size_t size);
    void write(const std::string& text) { write(text.data(), text.size()); }

    // Ends the writing: closes the file and returns what went wrong, if anything did, without
    // replacing the target yet. Several outputs of one run finish all before any is committed.
    std::optional<OutputFailure> finish();

    // Puts the complete contents in place of the target (finishing it first). Returns what went
    // wrong, if anything did since the output was opened.
    std::optional<OutputFailure> commit();

  private:
    std::string path_;       // as given, for the diagnostics
    std::string target_;     // the file replaced: the path with any symbolic link resolved
    std::string temporary_;  // empty where the target is written in place
    int descriptor_ = -1;
    std::string failure_;  // the first failure: why, without the path
};

// Writes `contents` to `path` through an OutputFile; the failure as commit() gives it.
std::optional<OutputFailure> writeWholeFile(const std::string& path, const std::string& contents);

// Whether the paths `a` and `b` name one file: where either exists, both do and they are the same
// file (device and inode: a hard or symbolic link); where neither does, the file that writing
// either would make is at the same place (another spelling of the path, "." and ".." steps, a
// link to a file not made yet, links in the folders on the way).
bool sameFile(const std::string& a, const std::string& b);

// Whether standard output is the regular file at `path`, which a file written there would replace.
bool isStandardOutput(const std::string& path);

// The input that writing `output` would overwrite: one of `inputs` that is the same file as
// sameFile() sees it. "-" as an input is standard input, and an output of "-" replaces nothing,
// nor does one that holds nothing of what is written to it (a terminal, /dev/null, a pipe).
std::optional<std::string> inputReplacedBy(const std::string& output,
                                           const std::vector<std::string>& inputs);

// The inputs of a run, each looked up once however many outputs are checked against them: on a
// network file system each look-up is a round trip, and a results folder holds thousands.
class InputFiles {
  public:
    explicit InputFiles(std::vector<std::string> paths);
    // inputReplacedBy(output, paths), from the inputs as they were first looked up.
    std::optional<std::string> replacedBy(const std::string& output) const;

  private:
    struct Found {
        bool looked = false;
        bool there = false;
        struct stat status {};
    };
    std::vector<std::string> paths_;
    mutable std::vector<Found> found_;
};

// Holds each of standard input, output and error that the caller closed on a descriptor that
// can be neither read nor written, so that no file the program opens takes its number (a chart
// opened as descriptor 1 would get the report too), reading or writing it still fails as on the
// closed one, "Bad file descriptor", and opening it by name (/dev/stdout) fails too. Called first
// thing.
void holdClosedStandardDescriptors();

// Whether `path` ends in one of `extensions` (".svg"), in any case.
bool hasExtension(const std::string& path, const std::vector<std::string>& extensions);
