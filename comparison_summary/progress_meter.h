// The line on standard error that shows how far a long run has got: the bytes read of the total,
// the records, the speed and the time left, and the configurations simulated. A thread of its own
// looks at the work counters (work_counters.h) a few times a second; nothing on the reading path
// waits for it.
//
// On a terminal the line appears once the run has lasted a second and is redrawn in place; it is
// cleared when the run ends, and whenever the run writes anything else (hold()). Elsewhere (forced
// with --progress into a file or a pipe) it is one line a second, each ending in a line feed, and
// a last one with the totals when the run ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ProgressMeter {
  public:
    // A meter that shows nothing.
    ProgressMeter() = default;
    // Starts showing on `out`, in place if `inPlace`, with `totalBytes` the size of the input
    // (0 where it is not known).
    ProgressMeter(std::FILE* out, bool inPlace, std::int64_t totalBytes);
    ~ProgressMeter();
    ProgressMeter(const ProgressMeter&) = delete;
    ProgressMeter& operator=(const ProgressMeter&) = delete;

    // Once the input is read: the configurations the simulation will draw, for the time left.
    void expectTrials(std::int64_t trials);

    // Runs `write` with the line cleared, so that what it writes stands on lines of its own.
    template <typename Write>
    void hold(Write write) {
        std::lock_guard<std::mutex> lock(mutex_);
        clear();
        write();
    }

    // Clears the line and stops the thread; done by the destructor otherwise.
    void stop();

  private:
    void run();
    void clear();
    std::string line(double seconds) const;

    std::FILE* out_ = nullptr;
    bool inPlace_ = false;
    std::int64_t totalBytes_ = 0;
    std::int64_t totalTrials_ = 0;
    std::int64_t trialsBefore_ = 0;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point trialsStart_;
    bool shown_ = false;  // the line stands on the terminal
    int lines_ = 0;       // written elsewhere
    bool stopping_ = false;
    std::mutex mutex_;
    std::condition_variable woken_;
    std::thread thread_;
};

// The meter of a run that reads `paths`: none where `off`; on standard error where it is a
// terminal, or wherever it goes where `forced`. The total is the size of the regular files among
// the paths.
enum class MeterChoice { automatic, forced, off };
std::unique_ptr<ProgressMeter> startMeter(MeterChoice choice,
                                          const std::vector<std::string>& paths);
