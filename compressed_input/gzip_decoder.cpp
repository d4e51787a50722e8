// gzip with zlib. Members follow each other as gunzip reads them: the text is theirs joined.
#include "gzip_decoder.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace {

// zlib counts in 32-bit words: larger pieces are taken a word's worth at a time.
uInt piece(std::size_t size) {
    return static_cast<uInt>(std::min<std::size_t>(size, std::numeric_limits<uInt>::max()));
}

class GzipDecoder : public StreamDecoder {
  public:
    GzipDecoder() {
        // 16 + 15: a gzip header and trailer around a stream of the largest window.
        ready_ = inflateInit2(&stream_, 16 + MAX_WBITS) == Z_OK;
    }
    ~GzipDecoder() override { inflateEnd(&stream_); }
    GzipDecoder(const GzipDecoder&) = delete;
    GzipDecoder& operator=(const GzipDecoder&) = delete;

    std::string decode(DecoderBuffers& buffers) override {
        if (!ready_) {
            return "cannot start the decoder: out of memory";
        }
        // Also with no input left: text may be waiting in the decoder for room.
        while (buffers.outputSize > 0) {
            if (atMemberEnd_) {
                if (buffers.inputSize == 0) {
                    break;
                }
                // Another member follows: its header is checked as the first one's was.
                inflateReset(&stream_);
                atMemberEnd_ = false;
            }
            stream_.next_in = const_cast<Bytef*>(buffers.input);
            stream_.avail_in = piece(buffers.inputSize);
            stream_.next_out = reinterpret_cast<Bytef*>(buffers.output);
            stream_.avail_out = piece(buffers.outputSize);
            const uInt inputBefore = stream_.avail_in;
            const uInt outputBefore = stream_.avail_out;
            const int status = inflate(&stream_, Z_NO_FLUSH);
            const std::size_t used = inputBefore - stream_.avail_in;
            const std::size_t made = outputBefore - stream_.avail_out;
            buffers.input += used;
            buffers.inputSize -= used;
            buffers.output += made;
            buffers.outputSize -= made;
            if (status == Z_NEED_DICT) {
                return "the stream needs a preset dictionary";
            }
            if (status == Z_MEM_ERROR) {
                return "out of memory";
            }
            if (status != Z_OK && status != Z_BUF_ERROR && status != Z_STREAM_END) {
                return stream_.msg != nullptr ? stream_.msg : "unreadable stream";
            }
            atMemberEnd_ = status == Z_STREAM_END;
            if (used == 0 && made == 0 && !atMemberEnd_) {
                break;  // it needs more input
            }
        }
        return "";
    }

    bool atMemberEnd() const override { return atMemberEnd_; }

  private:
    z_stream stream_{};
    bool ready_ = false;
    bool atMemberEnd_ = false;
};

}  // namespace

std::unique_ptr<StreamDecoder> gzipDecoder() {
    return std::make_unique<GzipDecoder>();
}
