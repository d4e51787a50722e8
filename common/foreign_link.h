// Where a path that the programs write (an output, the cache) leads through symbolic links, and
// whether one of them is another user's. In a folder that others may write, one of them could put
// a link at the name the user gave, leading to any file of the user's, and the write would land
// there.
#pragma once

#include <sys/stat.h>

#include <string>

// Whether the file of `status` belongs to neither the user that runs the program nor root (who
// makes /dev/stdout and its like).
bool madeByAnotherUser(const struct stat& status);

struct LinkEnd {
    // The first name on the way that is no link, or is not there (where a link to a file not
    // made yet makes it); `path` itself for a loop of links, as there is nothing to follow.
    std::string path;
    // A link on the way belongs to neither the user that runs the program nor root (who makes
    // /dev/stdout and its like): the walk stops at it.
    bool throughAnothersLink = false;
};

// One walk for both answers, so that what is written is where the check looked.
LinkEnd followLinks(const std::string& path);

inline bool leadsThroughAnothersLink(const std::string& path) {
    return followLinks(path).throughAnothersLink;
}
