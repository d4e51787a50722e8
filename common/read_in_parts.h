// Reads the parts of a run's files at the same time and joins them in order, so that the result
// is exactly that of one sequential read: the same records, the same failure, the same lines.
//
// A part begins at a guessed record boundary. Its guess was right if the sequential read, coming
// from the part before, would begin a record exactly there: if the previous part's reading ended
// (after the white space the format swallows) where this part's first record began. Reading is
// memoryless at a record's start, so from there on the part's records are the sequential ones.
// Where the guess was wrong (a record spread over lines, several records on a line, a line start
// inside a record), the part is read again, in order, from where the previous one really ended.
// A part's failure counts only once its start is confirmed: until then it may be an artefact of
// a wrong guess.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "comparison_record.h"
#include "descriptor_limit.h"
#include "file_parts.h"
#include "input_failure.h"
#include "started_threads.h"

namespace parts {

// Where a part's reading began and ended, with the lines counted from 1 at the part's start.
struct PartBounds {
    std::int64_t firstOffset = -1;  // the first record's start, or the end; -1 if never opened
    long firstLine = 1;
    ReadingEnd end;
};

// Opens `path` for one part as a tally opens its input: from `start`, stopping at `stop`, with
// the white space before the first record skipped so that its start is known. A whole part uses
// `open` as the sequential read does.
inline OpenInput openerOfPart(const FilePart& part, std::int64_t start, const OpenInput& open,
                              PartBounds& bounds) {
    return [&part, start, &open, &bounds](const char* path, FieldSet used) {
        std::unique_ptr<ComparisonFile> file =
            part.whole ? open(path, used)
                       : std::make_unique<ComparisonFile>(path, used, start, part.stop, part.device,
                                                          part.inode);
        if (!part.whole && file->skipToRecord()) {
            bounds.firstOffset = file->offset();
            bounds.firstLine = file->line();
        }
        file->reportEndTo(&bounds.end);
        return file;
    };
}

inline void reachNothing(const FilePart&) {}

}  // namespace parts

// Reads `parts` with up to `jobs` threads (fewer where the limit on open files asks for it, or
// where the system makes fewer: the result is the same), each part by `readPart(path, open)`,
// which opens its input through `open` and returns what it found (a Payload); and hands the
// payloads in order to `joinPart(part, payload, lineBase)`, lineBase to be added to every line the
// payload holds (0 for a line-less failure stays 0). joinPart returns false to end the run: at a
// failure that ends the reading, which is then final. Standard input ("-") is read by the calling
// thread, in its turn. `reachPart(part)` is called as the joining reaches each part, before it
// waits for its reading: where a sequential read would begin to read it.
template <typename Payload, typename ReadPart, typename JoinPart,
          typename ReachPart = void (*)(const FilePart&)>
void readInParts(const std::vector<std::string>& paths, const std::vector<FilePart>& parts,
                 int jobs, const OpenInput& open, ReadPart readPart, JoinPart joinPart,
                 ReachPart reachPart = parts::reachNothing) {
    struct Result {
        Payload payload;
        parts::PartBounds bounds;
    };
    const auto read = [&](const FilePart& part, std::int64_t start) {
        Result result;
        result.payload =
            readPart(paths[part.file], parts::openerOfPart(part, start, open, result.bounds));
        return result;
    };
    // Each thread holds one file open at a time, and the joining thread one more when it reads a
    // part again, so the threads are as many as the descriptors left allow, with one to spare;
    // where even one thread would be too many, the calling thread reads every part in order.
    const long threadsWithinLimit = spareDescriptors() - 2;
    const std::size_t threadCount =
        threadsWithinLimit < 1
            ? 0
            : std::min({static_cast<std::size_t>(std::max(jobs, 1)), parts.size(),
                        static_cast<std::size_t>(threadsWithinLimit)});

    std::vector<std::optional<Result>> results(parts.size());
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<std::size_t> nextPart{0};
    std::atomic<bool> cancelled{false};
    // A part a thread could not read (memory ran out) ends the run where the joining reaches it:
    // its exception is thrown again there, and an earlier part's own failure comes first. The
    // parts after the first one that failed are not read; those before it all are, as each was
    // taken before it.
    std::vector<std::exception_ptr> partFailures(parts.size());
    std::atomic<std::size_t> firstFailedPart{parts.size()};
    const auto work = [&] {
        for (;;) {
            const std::size_t k = nextPart.fetch_add(1);
            if (k >= parts.size() || cancelled.load() || k > firstFailedPart.load()) {
                return;
            }
            if (paths[parts[k].file] == "-") {
                continue;
            }
            try {
                Result result = read(parts[k], parts[k].start);
                const std::lock_guard<std::mutex> lock(mutex);
                results[k] = std::move(result);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(mutex);
                partFailures[k] = std::current_exception();
                firstFailedPart = std::min(k, firstFailedPart.load());
            }
            finished.notify_all();
        }
    };
    // Where the system gives no thread at all, the calling thread reads every part in order.
    StartedThreads threads(threadCount, work);
    const auto inCallingThread = [&](const FilePart& part) {
        return threads.empty() || paths[part.file] == "-";
    };

    std::int64_t trueOffset = 0;  // where the sequential read begins the next record
    long trueLine = 1;
    try {
        for (std::size_t k = 0; k < parts.size(); ++k) {
            const FilePart& part = parts[k];
            reachPart(part);
            Result result;
            if (inCallingThread(part)) {
                result = read(part, part.start);
            } else {
                std::unique_lock<std::mutex> lock(mutex);
                finished.wait(lock, [&] { return results[k].has_value() || partFailures[k]; });
                if (!results[k].has_value()) {
                    std::rethrow_exception(partFailures[k]);
                }
                result = std::move(*results[k]);
                results[k].reset();
            }
            long lineBase = 0;
            if (!part.whole && !part.firstOfFile) {
                // trueLine is the line at trueOffset; the part's lines count from 1 at its start.
                if (result.bounds.firstOffset == trueOffset) {
                    lineBase = trueLine - result.bounds.firstLine;
                } else {
                    // The part began where the sequential read stands, in the white space before
                    // a record, where the part before stopped; or the guess was wrong, and the
                    // part is read again from the sequential read's position.
                    if (trueOffset != part.start) {
                        result = read(part, trueOffset);
                    }
                    lineBase = trueLine - 1;
                }
            }
            if (!joinPart(part, result.payload, lineBase)) {
                break;
            }
            trueOffset = result.bounds.end.offset;
            trueLine = lineBase + result.bounds.end.line;
        }
    } catch (...) {
        // The threads stop after the part each is reading, and are waited for as they go.
        cancelled = true;
        throw;
    }
    cancelled = true;
    threads.join();
}

// The failure with its line moved by `lineBase`, for a failure found in a part.
inline InputFailure inFile(InputFailure failure, long lineBase) {
    if (failure.line > 0) {
        failure.line += lineBase;
    }
    return failure;
}
