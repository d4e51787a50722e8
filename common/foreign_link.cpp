/*
 * Resolves a path by hand, one lstat() and readlink() a hop, testing each link's owner before its
 * target is read.
 */
#include "foreign_link.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

bool madeByAnotherUser(const struct stat& status) {
    return status.st_uid != ::geteuid() && status.st_uid != 0;
}

LinkEnd followLinks(const std::string& path) {
    std::string at = path;
    // As many links as the system follows in one path.
    for (int hops = 0; hops <= 40; ++hops) {
        struct stat status {};
        if (::lstat(at.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return {at, false};
        }
        if (madeByAnotherUser(status)) {
            return {at, true};
        }
        std::string next(PATH_MAX, '\0');
        const ssize_t size = ::readlink(at.c_str(), next.data(), next.size());
        if (size <= 0) {
            return {at, false};
        }
        // readlink() adds no terminating null; its count alone marks the target's end.
        next.resize(static_cast<std::size_t>(size));
        if (next.front() != '/') {
            // A relative target counts from the link's own folder: "out/a" leading to "b" gives
            // "out/b".
            const std::size_t slash = at.find_last_of('/');
            next = (slash == std::string::npos ? "" : at.substr(0, slash + 1)) + next;
        }
        at = next;
    }
    // Reached after 41 links, hops 0 to 40.
    return {path, false};
}
