// The tally of one file as a compact run of bytes, for the cache of tallies: written and read
// back far faster than the JSON document, and the same on every machine (little-endian).
#pragma once

#include <string>

#include "file_tally.h"

// The bytes of `file`, without its path: the cache keeps the path beside them. A tally cut short
// (read_tally.h) is never kept.
std::string tallyBytes(const FileTally& file);

// The tally held in `bytes`, with the path `path`. Throws std::runtime_error, saying what is
// wrong, where the bytes are not a whole, consistent tally.
FileTally tallyOfBytes(const std::string& path, const std::string& bytes);
