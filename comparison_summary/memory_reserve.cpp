#include "memory_reserve.h"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <new>

namespace {

// Enough to take apart the largest document the writers build (a ranking of 65536 levels in
// JSON). A block this large is mapped on its own, and given back to the system when freed.
constexpr std::size_t blockBytes = 4 << 20;

std::atomic<void*> forRetry{nullptr};
std::atomic<void*> forWayOut{nullptr};

// Called by operator new where the system gives no memory; it tries again on return.
void onAllocationFailure() {
    if (void* block = forRetry.exchange(nullptr)) {
        std::free(block);
        return;
    }
    // On the way out: while an exception is unwound, or in a handler that cleans up and throws
    // it on (a container's, taking apart what it had begun to build).
    if (std::uncaught_exceptions() > 0 || std::current_exception()) {
        if (void* block = forWayOut.exchange(nullptr)) {
            std::free(block);
            return;
        }
    }
    throw std::bad_alloc();
}

}  // namespace

void holdMemoryReserve() {
    forRetry = std::malloc(blockBytes);
    forWayOut = std::malloc(blockBytes);
    std::set_new_handler(onAllocationFailure);
}
