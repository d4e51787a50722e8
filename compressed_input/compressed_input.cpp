#include "compressed_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "background_decoding.h"
#include "compression_format.h"
#include "descriptor_status.h"
#include "input_source.h"
#include "stream_decoder.h"

namespace {

// The text of a pipe whose first bytes were read to see what it holds: those bytes, then the
// rest as it comes.
class PlainAfterBeginning : public InputSource {
  public:
    PlainAfterBeginning(int descriptor, bool owned, std::string beginning, int error,
                        const StopRequest* stop)
        : descriptor_(descriptor),
          owned_(owned),
          beginning_(std::move(beginning)),
          error_(error),
          stop_(stop) {}
    ~PlainAfterBeginning() override {
        if (owned_) {
            ::close(descriptor_);
        }
    }
    PlainAfterBeginning(const PlainAfterBeginning&) = delete;
    PlainAfterBeginning& operator=(const PlainAfterBeginning&) = delete;

    long read(char* into, long size) override {
        if (given_ < beginning_.size()) {
            const std::size_t count =
                std::min(beginning_.size() - given_, static_cast<std::size_t>(size));
            std::memcpy(into, beginning_.data() + given_, count);
            given_ += count;
            return static_cast<long>(count);
        }
        while (error_ == 0) {
            if (stop_ != nullptr && !awaitReadable(descriptor_, *stop_)) {
                error_ = EINTR;
                break;
            }
            const ssize_t got = ::read(descriptor_, into, static_cast<std::size_t>(size));
            if (got >= 0) {
                return got;
            }
            if (errno != EINTR) {
                error_ = errno;
            }
        }
        return -1;
    }
    std::string failure() const override {
        return std::string("read error: ") + std::strerror(error_);
    }

  private:
    int descriptor_;
    bool owned_;
    std::string beginning_;
    std::size_t given_ = 0;
    int error_;
    const StopRequest* stop_;
};

// A compressed file that this build cannot decode.
class Undecodable : public InputSource {
  public:
    explicit Undecodable(Compression compression) : compression_(compression) {}
    long read(char*, long) override { return -1; }
    std::string failure() const override {
        return std::string(compressionName(compression_)) +
               "-compressed, and this build of the program reads no " +
               compressionName(compression_);
    }

  private:
    Compression compression_;
};

// Up to `size` bytes from the descriptor's position; the error of a failed read, or 0. A stop
// requested first is EINTR, which a read never leaves.
int readBeginning(int descriptor, unsigned char* into, std::size_t size, std::size_t& got,
                  const StopRequest* stop) {
    got = 0;
    while (got < size) {
        if (stop != nullptr && !awaitReadable(descriptor, *stop)) {
            return EINTR;
        }
        const ssize_t n = ::read(descriptor, into + got, size - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

// Opens `path` for reading. A named pipe's opening waits for a writer; with `stop` it does not,
// and the first read's wait, which the stop ends, waits for the writer instead.
int openForReading(const char* path, const StopRequest* stop) {
    if (stop == nullptr) {
        return ::open(path, O_RDONLY | O_CLOEXEC);
    }
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    const int flags = descriptor < 0 ? -1 : ::fcntl(descriptor, F_GETFL);
    if (flags >= 0) {
        ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
    }
    return descriptor;
}

// The file at `path` as its first bytes show it, its waits ended by `stop`.
std::unique_ptr<ComparisonFile> openAsFound(const char* path, FieldSet used,
                                            const StopRequest* stop) {
    const bool standardInput = std::strcmp(path, "-") == 0;
    const int descriptor = standardInput ? STDIN_FILENO : openForReading(path, stop);
    if (descriptor < 0) {
        return openComparisonFileQuietly(path, used);  // which says why it cannot be opened
    }
    const bool owned = !standardInput;
    // Taken once here, and handed on with the descriptor: the reader sizes its buffer by it, and a
    // tally knows the file by it.
    const std::optional<DescriptorStatus> status = descriptorStatus(descriptor);
    const bool regular = status && status->regular;
    unsigned char magic[compressionMagicBytes];
    std::size_t got = 0;
    int error = 0;
    if (regular) {
        // Looked at where reading will begin, and left there: a file just opened begins at 0.
        const off_t at = owned ? 0 : ::lseek(descriptor, 0, SEEK_CUR);
        const ssize_t n = at < 0 ? -1 : ::pread(descriptor, magic, sizeof magic, at);
        got = n > 0 ? static_cast<std::size_t>(n) : 0;
    } else {
        error = readBeginning(descriptor, magic, sizeof magic, got, stop);
    }
    const Compression compression = compressionOf(magic, got);
    if (compression == Compression::none && regular && owned) {
        return readOpenedComparisonFile(descriptor, *status, path, used);
    }
    // Stopped before its first bytes, it fails at the first read, as a read error.
    if (compression == Compression::none &&
        (regular || (error != 0 && error != EINTR && got == 0))) {
        // Read as it always was; one that cannot be read (a folder) fails there as before.
        if (standardInput) {
            return readComparisonDescriptor(descriptor, path, used);
        }
        ::close(descriptor);
        return openComparisonFileQuietly(path, used);
    }
    std::unique_ptr<StreamDecoder> decoder =
        compression == Compression::none ? nullptr : decoderFor(compression);
    std::unique_ptr<ComparisonFile> file;
    if (compression == Compression::none) {
        std::string beginning(reinterpret_cast<const char*>(magic), got);
        file = readComparisonSource(std::make_unique<PlainAfterBeginning>(
                                        descriptor, owned, std::move(beginning), error, stop),
                                    path, used);
    } else if (decoder == nullptr) {
        if (owned) {
            ::close(descriptor);
        }
        file = readComparisonSource(std::make_unique<Undecodable>(compression), path, used);
    } else {
        std::string consumed =
            regular ? "" : std::string(reinterpret_cast<const char*>(magic), got);
        file = readComparisonSource(
            std::make_unique<BackgroundDecoding>(descriptor, owned, !regular, std::move(consumed),
                                                 compression, std::move(decoder), stop),
            path, used);
    }
    if (status && owned) {
        file->setOpenedStatus(*status);
    }
    return file;
}

}  // namespace

std::unique_ptr<ComparisonFile> openComparisonInput(const char* path, FieldSet used,
                                                    const StopRequest* stop) {
    std::unique_ptr<ComparisonFile> file = openAsFound(path, used, stop);
    file->stopOn(stop);
    return file;
}

std::optional<std::string> foundForm(const std::string& plainPath) {
    struct stat status {};
    for (const char* suffix : {"", ".gz", ".zst"}) {
        std::string path = plainPath + suffix;
        if (::lstat(path.c_str(), &status) == 0) {
            return path;
        }
    }
    return std::nullopt;
}

std::string presentForm(const std::string& plainPath) {
    return foundForm(plainPath).value_or(plainPath);
}
