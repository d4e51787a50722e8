#include "run_cache.h"

#include <cinttypes>
#include <cstdio>

#include "quoted_path.h"
#include "run_failure.h"
#include "tally_cache.h"

int runCache(const char* program, const Request& request) {
    try {
        TallyCache cache(request.cachePath, TallyCache::Opening::existing);
        if (request.cacheAction == CacheAction::prune) {
            const std::int64_t dropped = cache.prune();
            const CacheStats left = cache.stats();
            std::printf("dropped: %" PRId64 "\nentries: %" PRId64 "\n", dropped, left.entries);
        } else {
            const CacheStats stats = cache.stats();
            std::printf("entries: %" PRId64 "\nbytes: %" PRId64 "\nfiles no longer there: %" PRId64
                        "\nfiles changed since: %" PRId64 "\n",
                        stats.entries, stats.bytes, stats.gone, stats.changed);
        }
    } catch (const CacheError& error) {
        std::fprintf(stderr, "%s: %s: cannot use the cache: %s\n", program,
                     quotedPath(request.cachePath).c_str(), error.what());
        return failureStatus;
    }
    return finishOutput(program);
}
