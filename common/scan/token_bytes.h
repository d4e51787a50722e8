// The AVX2 tests of a byte's class that the token scan and its reals are built from: each gives
// all ones in the bytes of the class, and the masks give one bit a byte.
#pragma once

#include <cstdint>

#include "window_byte_classes.h"

#if WINDOW_WIDE_BYTE_SETS

namespace scan {
namespace tokens {

// The window scan's AVX2 tests of white space and digits.
WINDOW_AVX2_TARGET inline __m256i spaceBytes(__m256i b) {
    return window::Avx2Bytes::isSpace(b);
}
WINDOW_AVX2_TARGET inline __m256i digitBytes(__m256i b) {
    return window::Avx2Bytes::inRange(b, '0', '9');
}
WINDOW_AVX2_TARGET inline __m256i equalsBytes(__m256i b) {
    return _mm256_cmpeq_epi8(b, _mm256_set1_epi8('='));
}
WINDOW_AVX2_TARGET inline __m256i greaterBytes(__m256i b) {
    return _mm256_cmpeq_epi8(b, _mm256_set1_epi8('>'));
}
WINDOW_AVX2_TARGET inline __m256i signBytes(__m256i b) {
    return _mm256_or_si256(_mm256_cmpeq_epi8(b, _mm256_set1_epi8('+')),
                           _mm256_cmpeq_epi8(b, _mm256_set1_epi8('-')));
}
WINDOW_AVX2_TARGET inline __m256i pointBytes(__m256i b) {
    return _mm256_cmpeq_epi8(b, _mm256_set1_epi8('.'));
}

WINDOW_AVX2_TARGET inline std::uint32_t maskOf(__m256i m) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(m));
}

// The bytes of the class in both halves of 32 bytes, as one mask of 64.
template <__m256i (*test)(__m256i)>
WINDOW_AVX2_TARGET inline std::uint64_t maskOfBoth(__m256i low, __m256i high) {
    return window::Avx2Bytes::join(test(low), test(high));
}

}  // namespace tokens
}  // namespace scan

#endif
