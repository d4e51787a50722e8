#include "file_parts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "compression_format.h"
#include "whole_number.h"

namespace {

std::vector<FilePart> wholeFile(std::size_t file) {
    FilePart part;
    part.file = file;
    return {part};
}

// The offset after the first line feed in [from - 1, limit), or -1 if there is none: the first
// line start at or after `from`, if it lies before `limit`.
std::int64_t lineStartFrom(int descriptor, std::int64_t from, std::int64_t limit) {
    char block[4096];
    for (std::int64_t at = from - 1; at < limit;) {
        const auto wanted =
            static_cast<std::size_t>(std::min<std::int64_t>(sizeof block, limit - at));
        const ssize_t got = ::pread(descriptor, block, wanted, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return -1;
        }
        if (const void* feed = std::memchr(block, '\n', static_cast<std::size_t>(got))) {
            return at + (static_cast<const char*>(feed) - block) + 1;
        }
        at += got;
    }
    return -1;
}

// A compressed file is one stream from its start: it cannot be read from a byte in its middle.
bool compressed(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    unsigned char magic[compressionMagicBytes];
    const ssize_t got = ::pread(descriptor, magic, sizeof magic, 0);
    ::close(descriptor);
    return got > 0 && compressionOf(magic, static_cast<std::size_t>(got)) != Compression::none;
}

}  // namespace

std::vector<FilePart> partsAt(const std::string& path, std::size_t file,
                              const std::vector<std::int64_t>& splitPoints) {
    if (path == "-") {
        return wholeFile(file);
    }
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return wholeFile(file);
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return wholeFile(file);
    }
    const std::int64_t size = status.st_size;
    std::vector<std::int64_t> points;
    for (const std::int64_t point : splitPoints) {
        if (point > 0 && point < size && (points.empty() || point > points.back())) {
            points.push_back(point);
        }
    }
    // From the last split point back, each guess searched only up to the next split point: a
    // point with no line start before the next one shares the next one's guess, so the search
    // reads every byte at most once even in a file of one long line.
    std::vector<std::int64_t> starts(points.size() + 1, 0);
    std::int64_t next = size;
    for (std::size_t k = points.size(); k-- > 0;) {
        const std::int64_t limit = k + 1 < points.size() ? points[k + 1] : size;
        const std::int64_t found = lineStartFrom(descriptor, points[k], limit);
        next = found >= 0 ? std::min(found, next) : next;
        starts[k + 1] = next;
    }
    ::close(descriptor);
    std::vector<FilePart> parts;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        FilePart part;
        part.file = file;
        part.start = starts[k];
        part.stop = k + 1 < starts.size() ? starts[k + 1] : size;
        part.whole = false;
        part.firstOfFile = k == 0;
        part.lastOfFile = k + 1 == starts.size();
        part.device = static_cast<std::uint64_t>(status.st_dev);
        part.inode = static_cast<std::uint64_t>(status.st_ino);
        parts.push_back(part);
    }
    return parts;
}

std::vector<FilePart> planFileParts(const std::vector<std::string>& paths, int jobs,
                                    std::int64_t partBytes) {
    std::vector<FilePart> parts;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        struct stat status {};
        const bool large = jobs > 1 && paths[i] != "-" && ::stat(paths[i].c_str(), &status) == 0 &&
                           S_ISREG(status.st_mode) && status.st_size > partBytes &&
                           !compressed(paths[i]);
        if (!large) {
            parts.push_back(wholeFile(i).front());
            continue;
        }
        const std::int64_t size = status.st_size;
        const std::int64_t count =
            std::max<std::int64_t>(1, std::min<std::int64_t>(4 * jobs, size / partBytes));
        std::vector<std::int64_t> points;
        for (std::int64_t k = 1; k < count; ++k) {
            points.push_back(size / count * k);
        }
        const std::vector<FilePart> split = partsAt(paths[i], i, points);
        parts.insert(parts.end(), split.begin(), split.end());
    }
    return parts;
}

std::optional<std::int64_t> partBytesFromEnvironment() {
    const char* const text = std::getenv(partBytesVariable);
    if (text == nullptr || *text == '\0') {
        return defaultPartBytes;
    }
    const std::optional<std::uint64_t> value =
        wholeNumber(text, std::numeric_limits<std::int64_t>::max());
    if (!value || *value < 1) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*value);
}
