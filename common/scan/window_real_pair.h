// The two losses of a record in the usual shape, converted together in one AVX2 register: the
// window scan's widest byte set uses this where a program wants both losses and nothing else of
// the reals.
//
// Each real is one to eight digits, a point and one to eight digits, fifteen digits at most in
// all (a real of sixteen is left to the careful scan). Its sixteen bytes up to its end are loaded
// into one half of the register, and one shuffle both drops the point and moves the digits into a
// sixteen-digit number with leading zeros, whatever the two lengths are (a table holds the shuffle
// for each pair of lengths). Then the digits are merged as in vector_digits.h, two into one, four,
// eight, with multiply-adds, and the two eight-digit halves into one 64-bit mantissa per real. From
// there on it is the scalar window conversion's arithmetic: the mantissa to double (exactly, below
// 2^52), times the nearest double to the power of ten, and the same test of whether that rounds to
// the nearest float.
//
// It replaces two independent scalar conversions of some fifty instructions each with one of
// about forty for both.
#pragma once

#include <array>
#include <cstdint>

#include "scan_real.h"
#include "vector_digits.h"
#include "window_byte_classes.h"

namespace scan {
namespace window {

// Where a real lies in the window: the places of its first byte, its point, and the byte after it.
struct RealPlace {
    int start;
    int point;
    int end;
};

#if WINDOW_WIDE_BYTE_SETS

// For a real of `whole` digits before the point and `fraction` after it, both from 1 to 8, loaded
// as the sixteen bytes that end where it ends: which byte goes to each place of the sixteen-digit
// number. The fraction stays where it is, the whole part moves up one place over the point, and
// the places before it take 0x80, which the shuffle fills with zero.
struct RealShuffles {
    alignas(16) std::uint8_t control[64][16];
};

constexpr RealShuffles makeRealShuffles() {
    RealShuffles table{};
    for (int whole = 1; whole <= 8; ++whole) {
        for (int fraction = 1; fraction <= 8; ++fraction) {
            std::uint8_t* control = table.control[(whole - 1) * 8 + (fraction - 1)];
            for (int i = 0; i < 16; ++i) {
                if (i >= 16 - fraction) {
                    control[i] = static_cast<std::uint8_t>(i);
                } else if (i >= 16 - fraction - whole) {
                    control[i] = static_cast<std::uint8_t>(i - 1);
                } else {
                    control[i] = 0x80;
                }
            }
        }
    }
    return table;
}

inline constexpr RealShuffles realShuffles = makeRealShuffles();

// Converts the two reals at `first` and `second` in the window at `p` into out[0] and out[1];
// returns whether both are certainly the nearest floats to their decimal values. Their lengths
// must already be known to be 1 to 8 on both sides of the point, and 15 at most in all (others
// give some value, and the caller rejects the record), and each must end at least sixteen bytes
// after p - 8.
WINDOW_AVX2_TARGET inline bool convertRealPair(const char* p, RealPlace first, RealPlace second,
                                               float* out) {
    const auto shuffleOf = [](RealPlace real) {
        const int whole = (real.point - real.start - 1) & 7;
        const int fraction = (real.end - real.point - 2) & 7;
        return _mm_load_si128(
            reinterpret_cast<const __m128i*>(realShuffles.control[whole * 8 + fraction]));
    };
    const __m256i text = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + second.end - 16),
                                             reinterpret_cast<const __m128i*>(p + first.end - 16));
    const __m256i shuffle = _mm256_set_m128i(shuffleOf(second), shuffleOf(first));
    // The shuffle's zeros stay zero; the digits lose their '0'.
    const __m256i digits =
        _mm256_subs_epu8(_mm256_shuffle_epi8(text, shuffle), _mm256_set1_epi8('0'));
    const __m256i eights = mergeEightDigitGroups(digits);
    // Each half now holds the real's high eight digits in its first 32 bits and the low eight in
    // the next: one 64-bit mantissa in each half's first 64 bits.
    const __m256i mantissas = _mm256_add_epi64(
        _mm256_mul_epu32(eights, _mm256_set1_epi64x(100000000)), _mm256_srli_epi64(eights, 32));
    // Below 2^52, the mantissa's bits under those of 2^52 make a double of 2^52 + mantissa,
    // exactly.
    const __m256i twoTo52 = _mm256_set1_epi64x(0x4330000000000000);
    const __m256i small = _mm256_cmpgt_epi64(_mm256_set1_epi64x(std::int64_t{1} << 52), mantissas);
    const __m256d exact = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(mantissas, twoTo52)),
                                        _mm256_castsi256_pd(twoTo52));
    const __m256d powers = _mm256_set_m128d(
        _mm_load_sd(&detail::reciprocalPowersOfTen[(second.end - second.point - 1) & 15]),
        _mm_load_sd(&detail::reciprocalPowersOfTen[(first.end - first.point - 1) & 15]));
    const __m256d d = _mm256_mul_pd(exact, powers);
    // roundsToNearestFloat(), for both: the 29 bits beyond float's precision more than 4 away from
    // a midpoint, and d in float's normal range.
    const __m256i bits = _mm256_castpd_si256(d);
    const __m256i offMidpoint =
        _mm256_sub_epi64(_mm256_and_si256(bits, _mm256_set1_epi64x((std::int64_t{1} << 29) - 1)),
                         _mm256_set1_epi64x((std::int64_t{1} << 28) - 4));
    const __m256i nearMidpoint =
        _mm256_andnot_si256(_mm256_cmpgt_epi64(_mm256_setzero_si256(), offMidpoint),
                            _mm256_cmpgt_epi64(_mm256_set1_epi64x(9), offMidpoint));
    const __m256d inRange =
        _mm256_and_pd(_mm256_cmp_pd(d, _mm256_set1_pd(0x1p-126), _CMP_GE_OQ),
                      _mm256_cmp_pd(d, _mm256_set1_pd(0x1.fffffep127), _CMP_LT_OQ));
    const __m256d good =
        _mm256_and_pd(_mm256_and_pd(inRange, _mm256_castsi256_pd(small)),
                      _mm256_castsi256_pd(_mm256_xor_si256(nearMidpoint, _mm256_set1_epi64x(-1))));
    // Both halves' first doubles: places 0 and 2.
    const __m128 floats = _mm256_cvtpd_ps(d);
    _mm_storel_pi(reinterpret_cast<__m64*>(out), _mm_shuffle_ps(floats, floats, 0b1000));
    return (_mm256_movemask_pd(good) & 0b0101) == 0b0101;
}

#endif

}  // namespace window
}  // namespace scan
