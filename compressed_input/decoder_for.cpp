// The decoders this build has: both where the libraries were found when it was configured.
#include "stream_decoder.h"

#if COMPRESSED_INPUT
#include "gzip_decoder.h"
#include "zstd_decoder.h"
#endif

std::unique_ptr<StreamDecoder> decoderFor(Compression compression) {
#if COMPRESSED_INPUT
    return compression == Compression::gzip ? gzipDecoder() : zstdDecoder();
#else
    (void)compression;
    return nullptr;
#endif
}
