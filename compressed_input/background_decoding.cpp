#include "background_decoding.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <system_error>

#include "work_counters.h"

namespace {

// Blocks of text in the ring, and the compressed bytes read at a time: about a millisecond of
// decoding each, so that the hand-overs cost little next to it.
constexpr std::size_t blockCount = 4;
constexpr std::size_t blockSize = 256 * 1024;
constexpr std::size_t inputSize = 128 * 1024;

}  // namespace

BackgroundDecoding::BackgroundDecoding(int descriptor, bool owned, bool mayWaitLong,
                                       std::string consumed, Compression compression,
                                       std::unique_ptr<StreamDecoder> decoder,
                                       const StopRequest* stop)
    : descriptor_(descriptor),
      owned_(owned),
      consumed_(std::move(consumed)),
      compression_(compression),
      decoder_(std::move(decoder)),
      stop_(stop),
      blocks_(blockCount),
      wake_(mayWaitLong ? ::eventfd(0, EFD_CLOEXEC) : -1) {
    for (Block& block : blocks_) {
        block.text = std::make_unique<char[]>(blockSize);
    }
    try {
        thread_ = std::thread([this] { decodeOrFail(); });
    } catch (const std::system_error& error) {
        // No thread for the decoding (the limits of the process leave no room for one): the file
        // fails as a read error would, rather than the program.
        finished_ = true;
        failure_ = "cannot start decoding: " + error.code().message();
    }
}

BackgroundDecoding::~BackgroundDecoding() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (wake_ >= 0) {
        const std::uint64_t one = 1;
        (void)!::write(wake_, &one, sizeof one);
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    if (wake_ >= 0) {
        ::close(wake_);
    }
    if (owned_) {
        ::close(descriptor_);
    }
}

// Waits until the descriptor has bytes (or its end) to read; false if the reader has let go
// first, or the stop was requested. A pipe's writer may keep it open long after the reader has
// its answer: the wait ends then, not when the writer closes it.
bool BackgroundDecoding::awaitInput() {
    pollfd watched[2] = {{descriptor_, POLLIN, 0}, {wake_, POLLIN, 0}};
    return awaitReady(watched, 2, stop_) && watched[1].revents == 0;
}

// Waits for room in the ring and passes `block` on; false if the reader has let go.
bool BackgroundDecoding::handOver(Block& block) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return stopping_ || filled_ - taken_ < blockCount; });
    if (stopping_) {
        return false;
    }
    std::swap(blocks_[filled_ % blockCount], block);
    ++filled_;
    lock.unlock();
    changed_.notify_all();
    return true;
}

std::string BackgroundDecoding::readFailure(int error) const {
    return std::string("read error: ") + std::strerror(error);
}

// Memory that runs out in the thread fails the file, as a read error would, rather than the
// program.
void BackgroundDecoding::decodeOrFail() {
    try {
        decodeAll();
    } catch (const std::bad_alloc&) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
            failure_ = "out of memory";
        }
        changed_.notify_all();
    }
}

// The thread: reads the compressed bytes, decodes them into a block of its own and hands each
// full block over, until the file ends, the stream turns out damaged, or the reader lets go.
void BackgroundDecoding::decodeAll() {
    const std::unique_ptr<unsigned char[]> input = std::make_unique<unsigned char[]>(inputSize);
    std::size_t inputHeld = std::min(consumed_.size(), inputSize);
    std::memcpy(input.get(), consumed_.data(), inputHeld);
    // The bytes of the file taken, for the progress meter: the beginning read to tell the format,
    // then each read.
    countWork(workCounters().bytes, static_cast<std::int64_t>(consumed_.size()));
    const unsigned char* next = input.get();
    bool inputEnded = false;
    std::uint64_t textBytes = 0;  // handed over, or about to be
    std::string failure;
    Block block;
    block.text = std::make_unique<char[]>(blockSize);
    for (;;) {
        if (inputHeld == 0 && !inputEnded) {
            next = input.get();
            // A regular file's read never waits, and has no event to be woken by.
            if (wake_ >= 0 && !awaitInput()) {
                if (stop_ == nullptr || !stop_->requested()) {
                    return;  // the reader has let go
                }
                failure = stoppedReadError();
                break;
            }
            const ssize_t got = ::read(descriptor_, input.get(), inputSize);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                failure = readFailure(errno);
                break;
            }
            inputHeld = static_cast<std::size_t>(got);
            inputEnded = got == 0;
            countWork(workCounters().bytes, got);
        }
        DecoderBuffers buffers{next, inputHeld, block.text.get() + block.size,
                               blockSize - block.size};
        const std::size_t heldBefore = inputHeld;
        std::string damage = decoder_->decode(buffers);
        const std::size_t made = blockSize - block.size - buffers.outputSize;
        block.size += made;
        textBytes += made;
        next = buffers.input;
        inputHeld = buffers.inputSize;
        const std::string format = compressionName(compression_);
        if (damage.empty() && made == 0 && heldBefore > 0 && inputHeld == heldBefore) {
            // Input and room, and nothing done with them: no sound stream stalls so.
            damage = "the decoder stalls";
        }
        if (!damage.empty()) {
            failure = "damaged " + format + " stream after " + std::to_string(textBytes) +
                      " bytes of text: " + damage;
            break;
        }
        if (block.size == blockSize) {
            if (!handOver(block)) {
                return;
            }
            block.size = 0;
            continue;
        }
        // With room left in the block, no text made is the end of what the input holds.
        if (made == 0 && inputEnded) {
            if (!decoder_->atMemberEnd()) {
                failure = "truncated " + format + " stream after " + std::to_string(textBytes) +
                          " bytes of text: the file ends inside the stream";
            }
            break;
        }
    }
    if (block.size > 0 && !handOver(block)) {
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
        failure_ = failure;
    }
    changed_.notify_all();
}

long BackgroundDecoding::read(char* into, long size) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return finished_ || taken_ < filled_; });
    if (taken_ == filled_) {
        return failure_.empty() ? 0 : -1;
    }
    const Block& block = blocks_[taken_ % blockCount];
    lock.unlock();
    // The block is the reader's until it is given back: the thread fills only the others.
    const std::size_t count =
        std::min(block.size - takenFrom_, static_cast<std::size_t>(std::max(size, 0L)));
    std::memcpy(into, block.text.get() + takenFrom_, count);
    takenFrom_ += count;
    if (takenFrom_ == block.size) {
        takenFrom_ = 0;
        lock.lock();
        ++taken_;
        lock.unlock();
        changed_.notify_all();
    }
    return static_cast<long>(count);
}

std::string BackgroundDecoding::failure() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
}
