// One compressed format's decoder, driven a piece of input at a time by BackgroundDecoding.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "compression_format.h"

struct DecoderBuffers {
    const unsigned char* input;  // compressed bytes not yet decoded
    std::size_t inputSize;
    char* output;  // room for text
    std::size_t outputSize;
};

class StreamDecoder {
  public:
    virtual ~StreamDecoder() = default;
    // Decodes what it can of the input into the output, moving both on. Returns "" or, where the
    // input is not a sound stream, the library's reason.
    // Memory that runs out is std::bad_alloc, not a fault of the stream.
    virtual std::string decode(DecoderBuffers& buffers) = 0;
    // Whether the input decoded so far ends where a member (gzip) or a frame (zstd) does: only
    // then is the end of the file the end of the text.
    virtual bool atMemberEnd() const = 0;
};

// The decoder of `compression`; none for a format this build cannot read.
std::unique_ptr<StreamDecoder> decoderFor(Compression compression);

inline const char* compressionName(Compression compression) {
    return compression == Compression::gzip ? "gzip" : "zstd";
}
