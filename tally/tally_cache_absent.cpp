// The cache of tallies in a build without SQLite (the cross builds, whose targets have no SQLite
// library installed): every run goes on without it, as with a cache that cannot be used.
#include "tally_cache.h"

TallyCache::TallyCache(const std::string& path, Opening) : path_(path) {
    throw CacheError("this build of comparison_summary has no SQLite, so no cache");
}

TallyCache::~TallyCache() = default;

void TallyCache::beginLookups() {}

void TallyCache::endLookups() {}

std::optional<FileTally> TallyCache::find(const std::string&, const FileStamp&,
                                          const std::string&) {
    return std::nullopt;
}

void TallyCache::keep(const std::string&, const FileStamp&, std::int64_t, const FileTally&) {}

void TallyCache::commit() {}

CacheStats TallyCache::stats() {
    return {};
}

std::int64_t TallyCache::prune() {
    return 0;
}
