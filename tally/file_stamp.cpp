#include "file_stamp.h"

#include <sys/stat.h>

#include <cstring>

bool FileStamp::operator==(const FileStamp& other) const {
    return identity == other.identity && changedNanoseconds == other.changedNanoseconds;
}

std::optional<FileStamp> regularFileStamp(const std::string& path) {
    struct stat status;
    if (path == "-" || ::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    FileStamp stamp;
    stamp.identity.size = static_cast<std::int64_t>(status.st_size);
    stamp.identity.modifiedNanoseconds =
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    stamp.identity.device = static_cast<std::uint64_t>(status.st_dev);
    stamp.identity.inode = static_cast<std::uint64_t>(status.st_ino);
    stamp.changedNanoseconds =
        static_cast<std::int64_t>(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
    return stamp;
}

bool failureOfTheText(const InputFailure& failure) {
    // The reader's failures of the system, as comparison_reader.cpp words them.
    // A file replaced while its parts were read is another file by the next reading; the
    // decoding of a compressed file that ran out of memory (a zstd frame's window of many MiB
    // under ulimit -v) has it the next time.
    for (const char* system :
         {"cannot open:", "cannot seek:", "read error:", "replaced while read:", "out of memory"}) {
        if (failure.what.compare(0, std::strlen(system), system) == 0) {
            return false;
        }
    }
    return true;
}
