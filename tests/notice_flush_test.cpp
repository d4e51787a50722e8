// A user watching a pipe sees which file is being read: the notice of a file reaches the pipe
// before the file is opened. The input here is a named pipe that nobody writes to until the
// notice has been read, so a notice left in a buffer would hold both sides up; a guard gives the
// program its input after a minute, so that such a fault fails the test instead of hanging it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "built_programs.h"
#include "test_support.h"

namespace {

// Runs `command` in `dir` whose first input `fifo` is a named pipe, and returns whether the first
// notice arrived before anything was written to the pipe.
bool noticeComesFirst(const ScratchDirectory& dir, const std::string& fifo,
                      const std::string& command, std::string& rest) {
    const std::string fifoPath = dir.path() + "/" + fifo;
    if (::mkfifo(fifoPath.c_str(), 0600) != 0) {
        ADD_FAILURE() << "mkfifo";
        return false;
    }
    std::FILE* out = ::popen(("cd " + quoted(dir.path()) + " && exec " + command).c_str(), "r");
    std::mutex mutex;
    std::condition_variable seen;
    bool noticeSeen = false;
    std::atomic<bool> guardFired{false};
    std::thread guard([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!seen.wait_for(lock, std::chrono::seconds(60), [&] { return noticeSeen; })) {
            guardFired = true;
            ::close(::open(fifoPath.c_str(), O_WRONLY));
        }
    });
    char line[4096];
    std::string notice;
    for (int i = 0; i < 2 && std::fgets(line, sizeof line, out) != nullptr; ++i) {
        notice += line;
    }
    const bool first = !guardFired;
    // Only a program that printed its notice waits at the pipe: for one that could not start or
    // died, opening the pipe to write would wait for a reader for ever.
    const std::string expected = "Opening file:" + fifo + "\nPlease wait...\n";
    const bool waiting = first && notice == expected;
    {
        std::lock_guard<std::mutex> lock(mutex);
        noticeSeen = true;
    }
    seen.notify_one();
    guard.join();
    if (waiting) {
        const int writer = ::open(fifoPath.c_str(), O_WRONLY);
        const std::string record = "1\t 2\t 3\t 1\t 8\t 6\t 1\t =>\t  2.5  1.5\t 0.5\n";
        EXPECT_EQ(::write(writer, record.data(), record.size()),
                  static_cast<ssize_t>(record.size()));
        ::close(writer);
    }
    rest = notice;
    while (std::fgets(line, sizeof line, out) != nullptr) {
        rest += line;
    }
    ::pclose(out);
    EXPECT_EQ(notice, expected);
    return first;
}

TEST(NoticeFlush, LevelRankingProgramsAndCommandShowEachFileAsItIsOpened) {
    const std::string commands[] = {
        programCommand(std::string(built::levelRankDir) + "/level_rank_em_generation"),
        programCommand(built::comparisonSummary) + " rank --family EM --field generation",
        programCommand(built::comparisonSummary) +
            " rank --format json --family EM --field generation 2>&1",
    };
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        ScratchDirectory dir;
        for (const char* size : {"5", "25", "50"}) {
            dir.write(std::string("EM") + size + "/my_test_comp_loss.txt", "");
        }
        ::mkdir((dir.path() + "/EM2").c_str(), 0700);
        std::string out;
        EXPECT_TRUE(noticeComesFirst(dir, "EM2/my_test_comp_loss.txt", command, out));
        EXPECT_NE(out.find("Opening file:EM50/my_test_comp_loss.txt"), std::string::npos);
    }
}

}  // namespace
