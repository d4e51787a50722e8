/*
 * Counts line feeds with the widest loop the processor supports, picked on the first call and kept
 * in a function pointer. Each loop takes whole blocks and passes its remainder to the next
 * narrower one, down to single bytes. With AVX2, 55 bytes go as one block of 32, one of 16 and 7
 * single bytes.
 */
#include "line_feeds.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define LINE_FEEDS_AVX2 1
#else
#define LINE_FEEDS_AVX2 0
#endif

namespace {

long countEachByte(const char* begin, const char* end) {
    long total = 0;
    for (; begin != end; ++begin) {
        total += (*begin == '\n');
    }
    return total;
}

long countSixteenAtATime(const char* begin, const char* end) {
    long total = 0;
#if defined(__SSE2__)
    const __m128i lineFeed = _mm_set1_epi8('\n');
    while (end - begin >= 16) {
        // A lane gains at most 1 per block, so 255 blocks are the most a byte can count without
        // wrapping to 0.
        const long blocks = std::min<long>((end - begin) / 16, 255);
        __m128i counts = _mm_setzero_si128();
        for (long i = 0; i < blocks; ++i, begin += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin));
            // An equal byte compares as 0xFF, which is -1, so subtracting it adds 1 to the lane.
            counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(bytes, lineFeed));
        }
        // Sums the lanes into two 64-bit halves, eight lanes each: at most 8 * 255 = 2040 per
        // half, far more than a byte holds.
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        total += _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
    }
#endif
    return total + countEachByte(begin, end);
}

#if LINE_FEEDS_AVX2

// The attribute allows AVX2 instructions in this function alone, so it may run only after
// widestCount() has found AVX2 on the processor.
__attribute__((target("avx2"))) long countThirtyTwoAtATime(const char* begin, const char* end) {
    long total = 0;
    const __m256i lineFeed = _mm256_set1_epi8('\n');
    while (end - begin >= 32) {
        const long blocks = std::min<long>((end - begin) / 32, 255);
        __m256i counts = _mm256_setzero_si256();
        for (long i = 0; i < blocks; ++i, begin += 32) {
            const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(begin));
            counts = _mm256_sub_epi8(counts, _mm256_cmpeq_epi8(bytes, lineFeed));
        }
        const __m256i sums = _mm256_sad_epu8(counts, _mm256_setzero_si256());
        const __m128i halves =
            _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
        total += _mm_cvtsi128_si64(halves) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(halves, halves));
    }
    return total + countSixteenAtATime(begin, end);
}

#endif

using LineFeedCount = long (*)(const char*, const char*);

LineFeedCount widestCount() {
#if LINE_FEEDS_AVX2
    if (__builtin_cpu_supports("avx2")) {
        return countThirtyTwoAtATime;
    }
#endif
    return countSixteenAtATime;
}

}  // namespace

long countLineFeeds(const char* begin, const char* end) {
    static const LineFeedCount count = widestCount();
    return count(begin, end);
}
