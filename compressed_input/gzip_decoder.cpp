// gzip with ISA-L's igzip, which decodes about three times as fast as zlib here. Members follow
// each other as gunzip reads them: the text is theirs joined.
#include "gzip_decoder.h"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// igzip counts in 32-bit words: larger pieces are taken a word's worth at a time.
std::uint32_t piece(std::size_t size) {
    return static_cast<std::uint32_t>(
        std::min<std::size_t>(size, std::numeric_limits<std::uint32_t>::max()));
}

// igzip says what went wrong by a number alone.
const char* reasonOf(int status) {
    switch (status) {
        case ISAL_INVALID_BLOCK:
            return "invalid deflate block";
        case ISAL_INVALID_SYMBOL:
            return "invalid deflate symbol";
        case ISAL_INVALID_LOOKBACK:
            return "invalid distance too far back";
        case ISAL_INVALID_WRAPPER:
            return "invalid gzip header or trailer";
        case ISAL_UNSUPPORTED_METHOD:
            return "unknown compression method";
        case ISAL_INCORRECT_CHECKSUM:
            return "incorrect data check";
        case ISAL_NEED_DICT:
            return "the stream needs a preset dictionary";
        default:
            return "unreadable stream";
    }
}

class GzipDecoder : public StreamDecoder {
  public:
    GzipDecoder() : state_(std::make_unique<inflate_state>()) { start(); }

    std::string decode(DecoderBuffers& buffers) override {
        // Also with no input left: text may be waiting in the decoder for room.
        while (buffers.outputSize > 0) {
            if (atMemberEnd_) {
                if (buffers.inputSize == 0) {
                    break;
                }
                // Another member follows, or bytes that are none: igzip would wait for a whole
                // header before it looked at them, and take a short run of them for a cut-off
                // member.
                if (buffers.input[0] != 0x1f ||
                    (buffers.inputSize > 1 && buffers.input[1] != 0x8b)) {
                    return "bytes after the last member that begin no gzip member";
                }
                start();
                atMemberEnd_ = false;
            }
            if (const char* reason = headerFlagsAmiss(buffers)) {
                return reason;
            }
            state_->next_in = const_cast<std::uint8_t*>(buffers.input);
            state_->avail_in = piece(buffers.inputSize);
            state_->next_out = reinterpret_cast<std::uint8_t*>(buffers.output);
            state_->avail_out = piece(buffers.outputSize);
            const std::uint32_t inputBefore = state_->avail_in;
            const std::uint32_t outputBefore = state_->avail_out;
            const int status = isal_inflate(state_.get());
            // At a member's end igzip gives back the bytes it read beyond it.
            const std::size_t used = inputBefore - state_->avail_in;
            const std::size_t made = outputBefore - state_->avail_out;
            buffers.input += used;
            buffers.inputSize -= used;
            memberBytes_ += used;
            buffers.output += made;
            buffers.outputSize -= made;
            if (status < 0 || status == ISAL_NEED_DICT) {
                return reasonOf(status);
            }
            atMemberEnd_ = state_->block_state == ISAL_BLOCK_FINISH;
            if (used == 0 && made == 0 && !atMemberEnd_) {
                break;  // it needs more input
            }
        }
        return "";
    }

    bool atMemberEnd() const override { return atMemberEnd_; }

  private:
    // The flags of the member's header (its fourth byte), where it is among the input: a flag
    // that gzip does not define may announce a field that igzip, which ignores such flags, would
    // take for compressed data; gunzip refuses the member, and so does this.
    const char* headerFlagsAmiss(const DecoderBuffers& buffers) const {
        constexpr std::size_t flagsAt = 3;
        constexpr unsigned char reservedFlags = 0xe0;
        if (memberBytes_ <= flagsAt && flagsAt - memberBytes_ < buffers.inputSize &&
            (buffers.input[flagsAt - memberBytes_] & reservedFlags) != 0) {
            return "reserved flags set in the gzip header";
        }
        return nullptr;
    }

    void start() {
        memberBytes_ = 0;
        isal_inflate_init(state_.get());
        state_->crc_flag = ISAL_GZIP;  // the header, and the trailer's check sum and length
    }

    std::unique_ptr<inflate_state> state_;
    bool atMemberEnd_ = false;
    std::size_t memberBytes_ = 0;  // of the member's input taken by igzip so far
};

}  // namespace

std::unique_ptr<StreamDecoder> gzipDecoder() {
    return std::make_unique<GzipDecoder>();
}
