// What fstat() says of an open input: whether it is a regular file, and what tells this file from
// another one put at its path later. Taken once, where the input is opened, and handed on with the
// descriptor, so that a path is never looked up again for what its descriptor already knows.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>

struct DescriptorStatus {
    bool regular = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
};

inline DescriptorStatus descriptorStatusOf(const struct stat& status) {
    DescriptorStatus of;
    of.regular = S_ISREG(status.st_mode);
    of.device = static_cast<std::uint64_t>(status.st_dev);
    of.inode = static_cast<std::uint64_t>(status.st_ino);
    of.size = static_cast<std::int64_t>(status.st_size);
    of.modifiedNanoseconds =
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    return of;
}

// None where fstat() fails.
inline std::optional<DescriptorStatus> descriptorStatus(int descriptor) {
    struct stat status;
    if (::fstat(descriptor, &status) != 0) {
        return std::nullopt;
    }
    return descriptorStatusOf(status);
}
