// Runs a command several times and prints its median wall time in seconds and its peak resident
// set in KiB, both measured by the kernel for the child alone.
//
// usage: time_command RUNS DIRECTORY PROGRAM [ARGUMENT...]
//   Standard output of the command goes to /dev/null; a failing run is reported and counts.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: time_command RUNS DIRECTORY PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    std::vector<double> seconds;
    long peakKiB = 0;
    int status = 0;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = ::fork();
        if (child == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            if (::chdir(argv[2]) != 0) {
                std::perror(argv[2]);
                std::_Exit(127);
            }
            ::execv(argv[3], argv + 3);
            std::perror(argv[3]);
            std::_Exit(127);
        }
        int waitStatus = 0;
        struct rusage usage {};
        ::wait4(child, &waitStatus, 0, &usage);
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        peakKiB = std::max(peakKiB, usage.ru_maxrss);
        if (!WIFEXITED(waitStatus) || WEXITSTATUS(waitStatus) != 0) {
            status = 1;
        }
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("%.4f %ld\n", seconds[seconds.size() / 2], peakKiB);
    if (status != 0) {
        std::fprintf(stderr, "time_command: %s failed\n", argv[3]);
    }
    return status;
}
