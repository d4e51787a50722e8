#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "foreign_link.h"

namespace {

std::string reason(const char* what, int error) {
    return std::string(what) + std::strerror(error);
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The permissions of the file replaced, where it is the user's own; otherwise those a file made
// by open() would get. Another user's file may be open to all (0666, in a folder that a group
// shares), which the user's file, made in its place, must not be because of it.
mode_t modeOfNewFile(const struct stat* replaced) {
    if (replaced != nullptr && replaced->st_uid == ::geteuid()) {
        return replaced->st_mode & 07777;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
    if (path_ == "-") {
        // What stdio holds still goes first.
        std::fflush(stdout);
        descriptor_ = STDOUT_FILENO;
        return;
    }
    // A link is followed to the file it names, so that the link stays a link; one to a file not
    // made yet leads to where that file is made, and a loop of links is replaced.
    const LinkEnd end = followLinks(path_);
    if (end.throughAnothersLink) {
        failure_ =
            "cannot write: it is a symbolic link that another user made, or leads through one";
        return;
    }
    target_ = end.path;
    struct stat status {};
    const bool exists = ::stat(path_.c_str(), &status) == 0;
    if (exists && !S_ISREG(status.st_mode)) {
        // Put in a folder that others may write, one would keep the run waiting at its end for a
        // reader, or read the report.
        if (S_ISFIFO(status.st_mode) && madeByAnotherUser(status)) {
            failure_ = "cannot write: a pipe that another user made";
            return;
        }
        // By its own name: /dev/stdout on a pipe leads to "/proc/self/fd/pipe:[...]", a link's
        // text that names no file.
        descriptor_ = ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (descriptor_ < 0) {
            failure_ = reason("cannot write: ", errno);
        }
        return;
    }
    // Replacing a file needs only its folder's permission, so a file the user may not write (a
    // read-only one, or another's) would go unseen: it is refused as writing to it would be.
    if (exists && ::access(target_.c_str(), W_OK) != 0) {
        failure_ = reason("cannot write: ", errno);
        return;
    }
    // The name is cut short where it would make the temporary's too long for the folder (255
    // bytes): the temporary needs only to be unique, which mkostemp() sees to.
    const std::string name = nameOf(target_).substr(0, 200);
    std::string pattern = folderOf(target_) + "/." + name + ".XXXXXX";
    descriptor_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor_ < 0) {
        failure_ = reason("cannot write: ", errno);
        return;
    }
    temporary_ = pattern;
    if (::fchmod(descriptor_, modeOfNewFile(exists ? &status : nullptr)) != 0) {
        failure_ = reason("cannot write: ", errno);
    }
}

OutputFile::~OutputFile() {
    if (descriptor_ >= 0 && descriptor_ != STDOUT_FILENO) {
        ::close(descriptor_);
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
    }
}

void OutputFile::write(const char* data, std::size_t size) {
    while (size > 0 && failure_.empty()) {
        const ssize_t written = ::write(descriptor_, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            failure_ = reason("write error: ", written < 0 ? errno : ENOSPC);
            return;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

std::optional<OutputFailure> OutputFile::finish() {
    if (descriptor_ >= 0 && descriptor_ != STDOUT_FILENO) {
        // On the disk before it takes the old file's place: renamed while its blocks were still
        // only in memory, a crash could leave an empty file where the old one was, on some file
        // systems.
        if (!temporary_.empty() && failure_.empty() && ::fsync(descriptor_) != 0) {
            failure_ = reason("write error: ", errno);
        }
        // Some file systems report a failed write only at the close.
        if (::close(descriptor_) != 0 && failure_.empty()) {
            failure_ = reason("write error: ", errno);
        }
    }
    descriptor_ = -1;
    if (!failure_.empty()) {
        return OutputFailure{path_ == "-" ? "standard output" : path_, failure_};
    }
    return std::nullopt;
}

std::optional<OutputFailure> OutputFile::commit() {
    if (auto failure = finish()) {
        return failure;
    }
    if (!temporary_.empty()) {
        if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
            failure_ = reason("cannot write: ", errno);
        } else {
            temporary_.clear();
        }
    }
    if (!failure_.empty()) {
        return OutputFailure{path_ == "-" ? "standard output" : path_, failure_};
    }
    return std::nullopt;
}

std::optional<OutputFailure> writeWholeFile(const std::string& path, const std::string& contents) {
    OutputFile file(path);
    file.write(contents);
    return file.commit();
}

namespace {

// Where writing `path` puts its bytes, as an absolute path: the file a link leads to (where it
// would be made, for a link to none yet), without "." and ".." steps or links on the way.
std::string placeOf(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(followLinks(path).path, error);
    if (error) {
        return path;
    }
    const std::filesystem::path place = std::filesystem::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal().string() : place.string();
}

bool sameInode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// sameFile() with both files looked up already (each status where it is there).
bool sameFileAs(const std::string& a, bool firstThere, const struct stat& first,
                const std::string& b, bool secondThere, const struct stat& second) {
    if (firstThere || secondThere) {
        return firstThere && secondThere && sameInode(first, second);
    }
    return a == b || placeOf(a) == placeOf(b);
}

}  // namespace

bool sameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    const bool firstThere = ::stat(a.c_str(), &first) == 0;
    const bool secondThere = ::stat(b.c_str(), &second) == 0;
    return sameFileAs(a, firstThere, first, b, secondThere, second);
}

bool isStandardOutput(const std::string& path) {
    struct stat output {};
    struct stat file {};
    return path != "-" && ::fstat(STDOUT_FILENO, &output) == 0 && S_ISREG(output.st_mode) &&
           ::stat(path.c_str(), &file) == 0 && sameInode(output, file);
}

InputFiles::InputFiles(std::vector<std::string> paths)
    : paths_(std::move(paths)), found_(paths_.size()) {}

std::optional<std::string> InputFiles::replacedBy(const std::string& output) const {
    if (output == "-") {
        return std::nullopt;
    }
    struct stat written {};
    const bool there = ::stat(output.c_str(), &written) == 0;
    // Only what holds its bytes can be lost this way: a regular file, which is replaced, or a
    // disk, which is written over. A terminal, /dev/null or a pipe takes what is written and
    // keeps nothing that was read from it, also where it is an input by the same name.
    if (there && !S_ISREG(written.st_mode) && !S_ISBLK(written.st_mode)) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < paths_.size(); ++i) {
        const std::string& input = paths_[i];
        if (input == output) {
            return input;
        }
        Found& found = found_[i];
        if (!found.looked) {
            found.looked = true;
            found.there = input == "-" ? ::fstat(STDIN_FILENO, &found.status) == 0
                                       : ::stat(input.c_str(), &found.status) == 0;
        }
        const bool same =
            input == "-" ? there && found.there && sameInode(found.status, written)
                         : sameFileAs(output, there, written, input, found.there, found.status);
        if (same) {
            return input;
        }
    }
    return std::nullopt;
}

std::optional<std::string> inputReplacedBy(const std::string& output,
                                           const std::vector<std::string>& inputs) {
    return InputFiles(inputs).replacedBy(output);
}

void holdClosedStandardDescriptors() {
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // The lowest free number: this one, as the ones below it are open by now. A path
        // descriptor can be neither read nor written, and its name (/dev/stdout, /proc/self/fd/1)
        // opens a folder, which cannot be written or read as text either: /dev/null there would
        // take a page given as -o /dev/stdout and lose it with a status of success.
        const int held = ::open("/", O_PATH | O_DIRECTORY);
        if (held >= 0 && held != descriptor) {
            ::dup2(held, descriptor);
            ::close(held);
        }
    }
}

bool hasExtension(const std::string& path, const std::vector<std::string>& extensions) {
    for (const std::string& extension : extensions) {
        if (path.size() < extension.size()) {
            continue;
        }
        const std::size_t at = path.size() - extension.size();
        bool same = true;
        for (std::size_t k = 0; k < extension.size(); ++k) {
            const char c = path[at + k];
            same = same &&
                   (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == extension[k];
        }
        if (same) {
            return true;
        }
    }
    return false;
}
