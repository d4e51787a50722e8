// A request from another thread that a long piece of work end early: an interactive caller's
// Ctrl-C, say, while the work runs in a thread of its own. The work looks at it at a coarse grain
// (each fill of a reader's buffer, each block of simulated configurations), so that a run never
// asked to stop pays nothing that can be measured; and a wait for a pipe's writer looks at it a
// few times a second, so that an idle pipe does not hold the work for ever.
#pragma once

#include <poll.h>

#include <atomic>
#include <string>

class StopRequest {
  public:
    void request() { requested_.store(true, std::memory_order_relaxed); }
    bool requested() const { return requested_.load(std::memory_order_relaxed); }

  private:
    std::atomic<bool> requested_{false};
};

// Waits until one of `watched` is ready (readable, hung up or failed: what the read then says),
// as poll() with no timeout, but where `stop` is given, only until it is requested. Returns false
// where the stop came first.
bool awaitReady(pollfd* watched, nfds_t count, const StopRequest* stop);

// The reading of `descriptor`, which may wait for a writer: true once a read will not wait, false
// where `stop` (given) was requested first.
inline bool awaitReadable(int descriptor, const StopRequest& stop) {
    pollfd watched = {descriptor, POLLIN, 0};
    return awaitReady(&watched, 1, &stop);
}

// How a reading that a stop request ended fails: as a read that a signal interrupted.
std::string stoppedReadError();
