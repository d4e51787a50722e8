// zstd with libzstd. Frames follow each other as zstd -d reads them: the text is theirs joined,
// and skippable frames hold none.
#include "zstd_decoder.h"

#include <zstd.h>
#include <zstd_errors.h>

#include <new>

namespace {

class ZstdDecoder : public StreamDecoder {
  public:
    ZstdDecoder() : stream_(ZSTD_createDStream()) {}
    ~ZstdDecoder() override { ZSTD_freeDStream(stream_); }
    ZstdDecoder(const ZstdDecoder&) = delete;
    ZstdDecoder& operator=(const ZstdDecoder&) = delete;

    std::string decode(DecoderBuffers& buffers) override {
        // No memory for the decoder is no fault of the stream's.
        if (stream_ == nullptr) {
            throw std::bad_alloc();
        }
        // Also with no input left: text may be waiting in the decoder for room.
        while (buffers.outputSize > 0 && !(buffers.inputSize == 0 && atFrameEnd_)) {
            ZSTD_inBuffer input{buffers.input, buffers.inputSize, 0};
            ZSTD_outBuffer output{buffers.output, buffers.outputSize, 0};
            const std::size_t status = ZSTD_decompressStream(stream_, &output, &input);
            buffers.input += input.pos;
            buffers.inputSize -= input.pos;
            buffers.output += output.pos;
            buffers.outputSize -= output.pos;
            if (ZSTD_isError(status)) {
                if (ZSTD_getErrorCode(status) == ZSTD_error_memory_allocation) {
                    throw std::bad_alloc();
                }
                return ZSTD_getErrorName(status);
            }
            // 0: the frame is decoded and all its text handed out.
            atFrameEnd_ = status == 0;
            if (input.pos == 0 && output.pos == 0) {
                break;  // it needs more input
            }
        }
        return "";
    }

    bool atMemberEnd() const override { return atFrameEnd_; }

  private:
    ZSTD_DStream* stream_;
    bool atFrameEnd_ = false;
};

}  // namespace

std::unique_ptr<StreamDecoder> zstdDecoder() {
    return std::make_unique<ZstdDecoder>();
}
