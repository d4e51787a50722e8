// How the files of a run are cut into parts that can be read at the same time.
//
// A large regular file is split at byte offsets; each part begins at a guessed record boundary,
// the first line start at or after its split point, and reads the records that begin before the
// next part's guessed start. Whether a guess was right is only known once the part before it has
// been read (read_in_parts.h checks it), so a guess may be wrong without harm.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct FilePart {
    std::size_t file = 0;    // index into the paths
    std::int64_t start = 0;  // the guessed start: a line start, or 0
    std::int64_t stop = 0;   // the next part's guessed start, or the file's size
    bool whole = true;       // the file read as it is, not in parts: a pipe, standard input...
    bool firstOfFile = true;
    bool lastOfFile = true;
    // The file the parts were cut from, which each part must find at the path.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// Files at most this large are read whole: below it, a part's start costs more than it saves.
inline constexpr std::int64_t defaultPartBytes = 8 * 1024 * 1024;

// Parts for every file in order: each regular file larger than `partBytes` in about 4 x jobs parts
// (so that a thread that finishes early finds more work), but none smaller than `partBytes`; every
// other file, "-" and compressed files among them, whole. `jobs` below 2 reads every file whole.
std::vector<FilePart> planFileParts(const std::vector<std::string>& paths, int jobs,
                                    std::int64_t partBytes = defaultPartBytes);

// The parts of file `file` at `path` split at the given offsets (ascending, between 1 and the
// size): the first part starts at 0, and each split point becomes the first line start at or
// after it. A file that cannot be opened, or is not a regular file, is one whole part. For tests
// that must place the split points exactly, and for planFileParts().
std::vector<FilePart> partsAt(const std::string& path, std::size_t file,
                              const std::vector<std::int64_t>& splitPoints);

inline constexpr const char* partBytesVariable = "COMPARISON_SUMMARY_PART_BYTES";

// The part size in bytes that the environment asks for (COMPARISON_SUMMARY_PART_BYTES, a whole
// number from 1), so that tests can split small files; defaultPartBytes where it is not set or
// empty. nullopt where it holds anything else: a mistake of the caller's, which a test that
// meant to split files must hear of, not run on whole ones unawares.
std::optional<std::int64_t> partBytesFromEnvironment();
