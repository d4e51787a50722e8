// How far the work of a run has got, for a meter on standard error to show while it goes on. The
// counts are added to in large steps (a buffer of text, a block of records, a block of simulated
// configurations), never per record, so that keeping them costs nothing that can be measured; any
// thread may add, any may read.
#pragma once

#include <atomic>
#include <cstdint>

struct WorkCounters {
    std::atomic<std::int64_t> bytes{0};    // of input text read
    std::atomic<std::int64_t> records{0};  // read
    std::atomic<std::int64_t> trials{0};   // configurations simulated
    // Whether a meter shows them: the simulation then counts its configurations in blocks.
    std::atomic<bool> watched{false};
};

// The process's one set of counters.
inline WorkCounters& workCounters() {
    static WorkCounters counters;
    return counters;
}

inline void countWork(std::atomic<std::int64_t>& counter, std::int64_t amount) {
    counter.fetch_add(amount, std::memory_order_relaxed);
}
