/*
 * Hands out zstd decoding without exposing libzstd's header.
 */
#pragma once

#include <memory>

#include "stream_decoder.h"

/* Never null: short of memory, this or decode() throws std::bad_alloc. */
std::unique_ptr<StreamDecoder> zstdDecoder();
