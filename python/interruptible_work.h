// Work in C++ that Ctrl-C stops, as it stops Python's own: the interpreter runs its signal
// handlers only in the thread that holds it, between Python's steps, so a long reading with the
// interpreter released would otherwise go on to its end before KeyboardInterrupt came.
#pragma once

#include <pybind11/pybind11.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "stop_request.h"

// Runs `work(stop)` in a thread of its own while the calling thread looks for a signal a few
// times a second. Where a handler raises (KeyboardInterrupt for SIGINT), `stop` is requested, the
// work is waited for, and the handler's exception is raised: the work must look at `stop` often
// (the reader and the simulation take it, stop_request.h) and then end soon, with nothing of the
// interpreter's touched; what it made is then the caller's to drop. An exception of the work's
// own is thrown again here. The caller holds the interpreter. Where no thread can be made, the
// work runs in the calling thread to its end, and the interpreter sees a signal after it.
// `stop` is the caller's where the work leaves behind what keeps looking at it (a reader that
// waits on a pipe), to outlive the call.
template <typename Work>
void runInterruptibly(Work work, StopRequest& stop) {
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;
    std::exception_ptr failure;
    std::thread thread;
    try {
        thread = std::thread([&] {
            try {
                work(stop);
            } catch (...) {
                failure = std::current_exception();
            }
            const std::lock_guard<std::mutex> lock(mutex);
            finished = true;
            ended.notify_one();
        });
    } catch (const std::system_error&) {
        // No thread to spare (the process's limits leave no room for one): the work is done here,
        // with the same result, and a Ctrl-C is seen only once it ends.
        pybind11::gil_scoped_release released;
        work(stop);
        return;
    }
    bool interrupted = false;
    for (;;) {
        {
            pybind11::gil_scoped_release released;
            std::unique_lock<std::mutex> lock(mutex);
            if (ended.wait_for(lock, std::chrono::milliseconds(100), [&] { return finished; })) {
                break;
            }
        }
        if (PyErr_CheckSignals() != 0) {
            interrupted = true;
            stop.request();
            break;
        }
    }
    {
        pybind11::gil_scoped_release released;
        thread.join();
    }
    if (interrupted) {
        throw pybind11::error_already_set();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

template <typename Work>
void runInterruptibly(Work work) {
    StopRequest stop;
    runInterruptibly(work, stop);
}
