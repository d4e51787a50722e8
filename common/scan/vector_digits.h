// Decimal digits merged in an AVX2 register, for the quick scans that convert numbers whose
// digits they have already put in place.
#pragma once

#include "window_byte_classes.h"

#if WINDOW_WIDE_BYTE_SETS

namespace scan {
namespace window {

// Each sixteen-byte half of `digits` holds sixteen digit values (0 to 9), the first, the highest,
// at the lowest address. Neighbouring digits are merged into two-digit values, those into
// four-digit values, and those into eight-digit values: each half's first 32 bits then hold its
// first eight digits' value, the next 32 bits its last eight's. Each weight pair of the
// multiply-adds puts the higher part, at the lower address, first.
WINDOW_AVX2_TARGET inline __m256i mergeEightDigitGroups(__m256i digits) {
    const __m256i pairs = _mm256_maddubs_epi16(digits, _mm256_set1_epi16(1 << 8 | 10));
    const __m256i fours = _mm256_madd_epi16(pairs, _mm256_set1_epi32(1 << 16 | 100));
    return _mm256_madd_epi16(_mm256_packus_epi32(fours, fours), _mm256_set1_epi32(1 << 16 | 10000));
}

}  // namespace window
}  // namespace scan

#endif
