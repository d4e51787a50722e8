// Threads for work that the calling thread can also do itself. The system may refuse a thread
// (the process's limits on threads, memory or the stack each one gets leave no room for it): the
// work then goes on in the threads it did make, or in the calling thread alone, with the same
// result, instead of the program ending on the refusal.
//
// An exception that ends a thread's work (memory that ran out) would end the whole program at
// once, without a word of why; here it is kept and thrown again in the calling thread, where the
// program's own handling says what went wrong.
#pragma once

#include <cstddef>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

class StartedThreads {
  public:
    // Starts up to `count` threads that each run `work`; stops at the first one the system
    // refuses. Fewer than `count` (none, at worst) leaves the rest of the work to the caller.
    template <typename Work>
    StartedThreads(std::size_t count, const Work& work) {
        threads_.reserve(count);
        for (std::size_t t = 0; t < count; ++t) {
            try {
                threads_.emplace_back([this, &work] {
                    try {
                        work();
                    } catch (...) {
                        const std::lock_guard<std::mutex> lock(mutex_);
                        if (!failure_) {
                            failure_ = std::current_exception();
                        }
                    }
                });
            } catch (const std::system_error&) {
                break;
            } catch (const std::bad_alloc&) {
                break;
            }
        }
    }

    // Waits for the threads also where the caller leaves by an exception of its own: its work's
    // data must outlive them.
    ~StartedThreads() { waitForAll(); }
    StartedThreads(const StartedThreads&) = delete;
    StartedThreads& operator=(const StartedThreads&) = delete;

    std::size_t size() const { return threads_.size(); }
    bool empty() const { return threads_.empty(); }

    // Waits for every thread, then throws the first exception one of them ended on.
    void join() {
        waitForAll();
        if (failure_) {
            std::rethrow_exception(failure_);
        }
    }

  private:
    void waitForAll() {
        for (std::thread& thread : threads_) {
            if (thread.joinable()) {
                thread.join();
            }
        }
    }

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::exception_ptr failure_;
};
