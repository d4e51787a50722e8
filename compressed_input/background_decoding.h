// The text of a compressed file, decoded by a thread of its own while the reader reads the text
// decoded before: the two run side by side, as a decompressor piped into the reader would, and
// through a few fixed blocks, so that memory stays the same whatever the size of the file. Where
// the system makes no thread, the reader's own thread decodes each block as it needs it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "input_source.h"
#include "stop_request.h"
#include "stream_decoder.h"

class BackgroundDecoding : public InputSource {
  public:
    // Decodes what `descriptor` holds from where it stands, after the `consumed` bytes that were
    // already read from it, in the format `compression`. Closes the descriptor at the end if it
    // `owned` it. `mayWaitLong`: a read of it may wait for a writer (a pipe, a terminal; not a
    // regular file), so the reader's letting go must be able to wake it. With `stop`, a wait for
    // a pipe's writer ends once it is requested, and the text then ends in a read error.
    BackgroundDecoding(int descriptor, bool owned, bool mayWaitLong, std::string consumed,
                       Compression compression, std::unique_ptr<StreamDecoder> decoder,
                       const StopRequest* stop = nullptr);
    ~BackgroundDecoding() override;
    BackgroundDecoding(const BackgroundDecoding&) = delete;
    BackgroundDecoding& operator=(const BackgroundDecoding&) = delete;

    long read(char* into, long size) override;
    std::string failure() const override;
    bool countsFileBytes() const override { return true; }

  private:
    struct Block {
        std::unique_ptr<char[]> text;
        std::size_t size = 0;
    };

    enum class Filled { more, ended, letGo };

    Filled fill(Block& block, std::string& failure);
    void decodeOrFail();
    void decodeAll();
    void decodeHere();
    bool awaitInput();
    bool handOver(Block& block);
    std::string readFailure(int error) const;

    int descriptor_;
    bool owned_;
    Compression compression_;
    std::unique_ptr<StreamDecoder> decoder_;
    const StopRequest* stop_;

    // Blocks go round: the thread fills block `filled_ % count`, the reader empties block
    // `taken_ % count`; each waits for the other where the ring is full or empty.
    std::vector<Block> blocks_;
    std::uint64_t filled_ = 0;
    std::uint64_t taken_ = 0;
    std::size_t takenFrom_ = 0;  // how much of the block being emptied the reader has taken
    bool finished_ = false;      // no block will follow those filled
    bool stopping_ = false;      // the reader has let go: the thread stops
    std::string failure_;        // why the text ended short, or ""
    // The compressed bytes read and not yet decoded, and how far the decoding got: the decoding
    // thread's alone (the reader's, where there is none).
    std::unique_ptr<unsigned char[]> input_;
    const unsigned char* next_;
    std::size_t inputHeld_;
    bool inputEnded_ = false;
    std::uint64_t textBytes_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    // An event that the reader signals as it lets go, for the thread that waits on a pipe; -1 for
    // a regular file, or where none could be made.
    int wake_;
    std::thread thread_;
};
