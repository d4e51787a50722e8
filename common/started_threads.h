// Threads for work that the calling thread can also do itself. The system may refuse a thread
// (the process's limits on threads, memory or the stack each one gets leave no room for it): the
// work then goes on in the threads it did make, or in the calling thread alone, with the same
// result, instead of the program ending on the refusal.
#pragma once

#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

// Starts up to `count` threads that each run `work`; stops at the first one the system refuses.
// Fewer than `count` (none, at worst) leaves the rest of the work to the caller.
template <typename Work>
std::vector<std::thread> startThreads(std::size_t count, const Work& work) {
    std::vector<std::thread> threads;
    threads.reserve(count);
    for (std::size_t t = 0; t < count; ++t) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    return threads;
}
