#include "progress_meter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <new>
#include <system_error>

#include "work_counters.h"

namespace {

constexpr auto tick = std::chrono::milliseconds(100);
constexpr double firstShown = 1.0;  // seconds: a shorter run shows nothing

std::string amount(double bytes) {
    char text[32];
    const char* const units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int unit = 0;
    while (bytes >= 1024 && unit < 4) {
        bytes /= 1024;
        ++unit;
    }
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
    return text;
}

std::string duration(double seconds) {
    const auto whole = static_cast<std::int64_t>(seconds + 0.5);
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%" PRId64 ":%02d:%02d", whole / 3600,
                      static_cast<int>(whole / 60 % 60), static_cast<int>(whole % 60));
    } else {
        std::snprintf(text, sizeof text, "%d:%02d", static_cast<int>(whole / 60),
                      static_cast<int>(whole % 60));
    }
    return text;
}

}  // namespace

ProgressMeter::ProgressMeter(std::FILE* out, bool inPlace, std::int64_t totalBytes)
    : out_(out), inPlace_(inPlace), totalBytes_(totalBytes) {
    WorkCounters& counters = workCounters();
    counters.watched = true;
    start_ = std::chrono::steady_clock::now();
    // The counts of this run only, whatever came before it in the process.
    counters.bytes = 0;
    counters.records = 0;
    counters.trials = 0;
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        // No thread to spare for the meter (the process's limits leave no room for one): the run
        // goes on without it, as with --no-progress.
        out_ = nullptr;
        counters.watched = false;
    }
}

ProgressMeter::~ProgressMeter() {
    stop();
}

void ProgressMeter::expectTrials(std::int64_t trials) {
    std::lock_guard<std::mutex> lock(mutex_);
    totalTrials_ = trials;
    trialsBefore_ = workCounters().trials.load();
    trialsStart_ = std::chrono::steady_clock::now();
}

void ProgressMeter::stop() {
    if (!thread_.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        clear();
        // A log that has lines ends with the totals: where memory has run out (the meter is
        // also stopped as the run ends on that), without them.
        if (!inPlace_ && lines_ > 0) {
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
            try {
                std::fputs((line(seconds) + "\n").c_str(), out_);
            } catch (const std::bad_alloc&) {
            }
            std::fflush(out_);
        }
    }
    woken_.notify_all();
    thread_.join();
    workCounters().watched = false;
}

void ProgressMeter::clear() {
    if (out_ != nullptr && shown_) {
        std::fputs("\r\033[K", out_);
        std::fflush(out_);
        shown_ = false;
    }
}

std::string ProgressMeter::line(double seconds) const {
    const WorkCounters& counters = workCounters();
    const std::int64_t bytes = counters.bytes.load(std::memory_order_relaxed);
    const std::int64_t records = counters.records.load(std::memory_order_relaxed);
    const std::int64_t trials = counters.trials.load(std::memory_order_relaxed);
    // In place the line is short enough for a terminal's width; in a log, it says whose it is.
    std::string text =
        (inPlace_ ? "" : "comparison_summary: ") + amount(static_cast<double>(bytes));
    // Parts read again (a wrong guess at a record's start) may read a little more than the total.
    const bool total = totalBytes_ > 0;
    if (total) {
        const std::int64_t shown = std::min(bytes, totalBytes_);
        text += " of " + amount(static_cast<double>(totalBytes_)) + " (" +
                std::to_string(100 * shown / totalBytes_) + "%)";
    }
    text += ", " + std::to_string(records) + " records";
    const double speed = seconds > 0 ? static_cast<double>(bytes) / seconds : 0;
    if (totalTrials_ == 0) {
        text += ", " + amount(speed) + "/s";
        if (total && speed > 0 && bytes < totalBytes_) {
            text += ", " + duration(static_cast<double>(totalBytes_ - bytes) / speed) + " left";
        }
        if (trials > 0) {
            text += ", " + std::to_string(trials) + " trials";
        }
    } else {
        const std::int64_t done = std::min(trials - trialsBefore_, totalTrials_);
        text += ", " + std::to_string(done) + " of " + std::to_string(totalTrials_) + " trials";
        const double simulating =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - trialsStart_).count();
        if (done > 0 && done < totalTrials_ && simulating > 0) {
            const double perSecond = static_cast<double>(done) / simulating;
            text += ", " + duration(static_cast<double>(totalTrials_ - done) / perSecond) + " left";
        }
    }
    return text;
}

void ProgressMeter::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    double nextLine = firstShown;  // where a line is written each second
    while (!woken_.wait_for(lock, tick, [this] { return stopping_; })) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        if (seconds < nextLine) {
            continue;
        }
        // A line that finds no memory is left out: the run says so itself if it fails for it.
        try {
            if (inPlace_) {
                std::fputs(("\r" + line(seconds) + "\033[K").c_str(), out_);
                shown_ = true;
                nextLine = seconds + 0.2;
            } else {
                std::fputs((line(seconds) + "\n").c_str(), out_);
                ++lines_;
                while (nextLine <= seconds) {
                    nextLine += 1;
                }
            }
        } catch (const std::bad_alloc&) {
        }
        std::fflush(out_);
    }
}

std::unique_ptr<ProgressMeter> startMeter(MeterChoice choice,
                                          const std::vector<std::string>& paths) {
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    if (choice == MeterChoice::off || (choice == MeterChoice::automatic && !terminal)) {
        return std::make_unique<ProgressMeter>();
    }
    std::int64_t total = 0;
    for (const std::string& path : paths) {
        struct stat status;
        if (path != "-" && ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
            total += static_cast<std::int64_t>(status.st_size);
        }
    }
    return std::make_unique<ProgressMeter>(stderr, terminal, total);
}
