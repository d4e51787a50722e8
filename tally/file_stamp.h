// What the cache of tallies tells one version of a file from another by, and what of a reading it
// may keep.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "file_tally.h"
#include "input_failure.h"

// One version of a file as the cache tells it from others: its identity, and its change time,
// which every write moves, also one that sets the modification time back.
struct FileStamp {
    FileIdentity identity;
    std::int64_t changedNanoseconds = 0;
    bool operator==(const FileStamp& other) const;
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

// The stamp of the regular file at `path` (following links, as opening it does); none for
// anything else, which the cache never keeps: standard input, a pipe, a folder, a missing file.
std::optional<FileStamp> regularFileStamp(const std::string& path);

// A tally of a file modified less than this long before it was read is not trusted: a write in
// the same tick of a coarse clock would leave the file's stamp as it was.
inline constexpr std::int64_t racyNanoseconds = 2'000'000'000;

// Whether a failure is the file's own, found in its text, and so the same at every reading: not
// a failure of the system (a file that cannot be opened, a read error, memory that ran out while
// a compressed file was decoded), which may pass.
bool failureOfTheText(const InputFailure& failure);
