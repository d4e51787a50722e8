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
      compression_(compression),
      decoder_(std::move(decoder)),
      stop_(stop),
      blocks_(blockCount),
      input_(std::make_unique<unsigned char[]>(inputSize)),
      next_(input_.get()),
      inputHeld_(std::min(consumed.size(), inputSize)),
      wake_(mayWaitLong ? ::eventfd(0, EFD_CLOEXEC) : -1) {
    for (Block& block : blocks_) {
        block.text = std::make_unique<char[]>(blockSize);
    }
    // The bytes of the file taken, for the progress meter: the beginning read to tell the format,
    // then each read.
    std::memcpy(input_.get(), consumed.data(), inputHeld_);
    countWork(workCounters().bytes, static_cast<std::int64_t>(consumed.size()));
    try {
        thread_ = std::thread([this] { decodeOrFail(); });
    } catch (const std::system_error&) {
        // No thread for the decoding (the limits of the process leave no room for one): read()
        // decodes each block itself as the reader needs it, the same text, only not ahead.
    } catch (const std::bad_alloc&) {
        // Nor memory for its start: likewise.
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

// Reads the compressed bytes and decodes them into `block` until it is full (more), the text
// ends (ended, with `failure` why it ended short, or ""), or the reader lets go (letGo).
BackgroundDecoding::Filled BackgroundDecoding::fill(Block& block, std::string& failure) {
    const std::string format = compressionName(compression_);
    while (block.size < blockSize) {
        if (inputHeld_ == 0 && !inputEnded_) {
            next_ = input_.get();
            // A regular file's read never waits, and has no event to be woken by.
            if (wake_ >= 0 && !awaitInput()) {
                if (stop_ == nullptr || !stop_->requested()) {
                    return Filled::letGo;
                }
                failure = stoppedReadError();
                return Filled::ended;
            }
            const ssize_t got = ::read(descriptor_, input_.get(), inputSize);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                failure = readFailure(errno);
                return Filled::ended;
            }
            inputHeld_ = static_cast<std::size_t>(got);
            inputEnded_ = got == 0;
            countWork(workCounters().bytes, got);
        }
        DecoderBuffers buffers{next_, inputHeld_, block.text.get() + block.size,
                               blockSize - block.size};
        const std::size_t heldBefore = inputHeld_;
        std::string damage = decoder_->decode(buffers);
        const std::size_t made = blockSize - block.size - buffers.outputSize;
        block.size += made;
        textBytes_ += made;
        next_ = buffers.input;
        inputHeld_ = buffers.inputSize;
        if (damage.empty() && made == 0 && heldBefore > 0 && inputHeld_ == heldBefore) {
            // Input and room, and nothing done with them: no sound stream stalls so.
            damage = "the decoder stalls";
        }
        if (!damage.empty()) {
            failure = "damaged " + format + " stream after " + std::to_string(textBytes_) +
                      " bytes of text: " + damage;
            return Filled::ended;
        }
        // With room left in the block, no text made is the end of what the input holds.
        if (made == 0 && inputEnded_) {
            if (!decoder_->atMemberEnd()) {
                failure = "truncated " + format + " stream after " + std::to_string(textBytes_) +
                          " bytes of text: the file ends inside the stream";
            }
            return Filled::ended;
        }
    }
    return Filled::more;
}

// The thread: fills a block of its own and hands each over, until the file ends, the stream
// turns out damaged, or the reader lets go.
void BackgroundDecoding::decodeAll() {
    Block block;
    block.text = std::make_unique<char[]>(blockSize);
    std::string failure;
    for (;;) {
        const Filled filled = fill(block, failure);
        if (filled == Filled::letGo || (block.size > 0 && !handOver(block))) {
            return;
        }
        block.size = 0;
        if (filled == Filled::ended) {
            break;
        }
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
        failure_ = failure;
    }
    changed_.notify_all();
}

// Without a thread of its own, the decoding fills the ring's next block here, once the reader
// has taken all before it; memory that runs out fails the file, as in the thread.
void BackgroundDecoding::decodeHere() {
    if (finished_ || taken_ < filled_) {
        return;
    }
    Block& block = blocks_[filled_ % blockCount];
    block.size = 0;
    std::string failure;
    Filled filled = Filled::ended;
    try {
        filled = fill(block, failure);
    } catch (const std::bad_alloc&) {
        block.size = 0;
        failure = "out of memory";
    }
    if (block.size > 0) {
        ++filled_;
    }
    // Only the reader lets go, and it is here: the text goes on or ends.
    if (filled != Filled::more) {
        finished_ = true;
        failure_ = failure;
    }
}

long BackgroundDecoding::read(char* into, long size) {
    if (!thread_.joinable()) {
        decodeHere();
    }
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
