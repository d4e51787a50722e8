/*
 * Compares tallies by value and takes a file's identity from the file system. Equality of a
 * FileTally works down through its fields to the counts and first place of each value. Each
 * operator names its members by hand, so a member added to a struct goes uncompared until it is
 * listed here too.
 */
#include "file_tally.h"

#include <sys/stat.h>

#include <tuple>

bool ValueCount::operator==(const ValueCount& other) const {
    return std::tie(value, records, good, bad, firstRecord, firstLine) ==
           std::tie(other.value, other.records, other.good, other.bad, other.firstRecord,
                    other.firstLine);
}

bool RecordPlace::operator==(const RecordPlace& other) const {
    return std::tie(value, record, line) == std::tie(other.value, other.record, other.line);
}

bool FieldValues::operator==(const FieldValues& other) const {
    return tallied == other.tallied && values == other.values &&
           tooManyValues == other.tooManyValues;
}

bool FileIdentity::operator==(const FileIdentity& other) const {
    return std::tie(size, modifiedNanoseconds, device, inode) ==
           std::tie(other.size, other.modifiedNanoseconds, other.device, other.inode);
}

namespace {

bool sameFailure(const std::optional<InputFailure>& a, const std::optional<InputFailure>& b) {
    if (!a || !b) {
        // Equal if both are absent, unequal if just one is; past this point both can be
        // dereferenced.
        return a.has_value() == b.has_value();
    }
    return std::tie(a->path, a->line, a->what) == std::tie(b->path, b->line, b->what);
}

}  // namespace

bool FileTally::operator==(const FileTally& other) const {
    return path == other.path && identity == other.identity && records == other.records &&
           fields == other.fields && sameFailure(failure, other.failure) &&
           cutShort == other.cutShort;
}

std::vector<int> integerFieldsOf(FieldSet set) {
    std::vector<int> indices;
    // Counting upward gives the indices in ascending order; an empty set gives an empty vector.
    for (int k = 0; k < fields::integerCount; ++k) {
        if (fields::hasInteger(set, k)) {
            indices.push_back(k);
        }
    }
    return indices;
}

std::optional<FileIdentity> fileIdentity(const std::string& path) {
    struct stat status;
    // "-" is ruled out first, so a file really named that is never looked up. Folders and pipes do
    // get an identity.
    if (path == "-" || ::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    FileIdentity identity;
    identity.size = static_cast<std::int64_t>(status.st_size);
    // Widened before multiplying, so the product is formed in 64 bits: 2 s and 5 ns give
    // 2000000005.
    identity.modifiedNanoseconds =
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    identity.device = static_cast<std::uint64_t>(status.st_dev);
    identity.inode = static_cast<std::uint64_t>(status.st_ino);
    return identity;
}
