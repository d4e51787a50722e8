/*
 * Opens the cache named in the request and either prunes it or only counts what it holds. All the
 * cache calls share one try block, so a CacheError from opening, pruning or counting ends in the
 * same failure status.
 */
#include "run_cache.h"

#include <cinttypes>
#include <cstdio>

#include "run_failure.h"
#include "tally_cache.h"

int runCache(const char* program, const Request& request) {
    try {
        TallyCache cache(request.cachePath, TallyCache::Opening::existing);
        if (request.cacheAction == CacheAction::prune) {
            const std::int64_t dropped = cache.prune();
            // Counted after the prune, so that the entries printed are those that remain.
            const CacheStats left = cache.stats();
            std::printf("dropped: %" PRId64 "\nentries: %" PRId64 "\n", dropped, left.entries);
        } else {
            const CacheStats stats = cache.stats();
            std::printf("entries: %" PRId64 "\nbytes: %" PRId64 "\nfiles no longer there: %" PRId64
                        "\nfiles changed since: %" PRId64 "\n",
                        stats.entries, stats.bytes, stats.gone, stats.changed);
        }
    } catch (const CacheError& error) {
        // The cache is all this command works on, so its failure ends the run, where RunInputs
        // drops the cache and reads on.
        printFailure(program, request.cachePath, 0,
                     std::string("cannot use the cache: ") + error.what());
        return failureStatus;
    }
    return finishOutput(program);
}
