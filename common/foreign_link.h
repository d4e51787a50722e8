// Whether a path that the programs write (an output, the cache) leads through a symbolic link
// that another user made. In a folder that others may write, one of them could put a link at the
// name the user gave, leading to any file of the user's, and the write would land there.
#pragma once

#include <string>

// True where the link at `path`, or one that it leads on to, belongs to neither the user that
// runs the program nor root (who makes /dev/stdout and its like). False for a path that is no
// link, or is not there.
bool leadsThroughAnothersLink(const std::string& path);
