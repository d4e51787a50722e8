#include "descriptor_limit.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <limits>

namespace {

// The descriptors open now: listed in /proc/self/fd where there is one (the listing's own among
// them, which is left out), else tried one by one below the limit.
long openDescriptors(long limit) {
    if (DIR* const listing = ::opendir("/proc/self/fd")) {
        long count = 0;
        while (const dirent* entry = ::readdir(listing)) {
            count += entry->d_name[0] != '.';
        }
        ::closedir(listing);
        return std::max(0L, count - 1);
    }
    long count = 0;
    for (int descriptor = 0; descriptor < limit; ++descriptor) {
        count += ::fcntl(descriptor, F_GETFD) != -1;
    }
    return count;
}

}  // namespace

long spareDescriptors() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur > static_cast<rlim_t>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    const long soft = static_cast<long>(limit.rlim_cur);
    return std::max(0L, soft - openDescriptors(soft));
}
