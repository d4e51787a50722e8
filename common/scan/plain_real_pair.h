// The two losses of a record converted together in one AVX2 register, for the token scan, once
// the form check (plain_real.h) has found both of the plain form.
//
// Converted on its own, each real's digits are merged in a register of their own, taken out to
// the integer registers piece by piece, and then converted, multiplied and tested as doubles: a
// long chain of dependent steps, much of it moving values between the two kinds of register.
// Here each real has one sixteen-byte half of the register: its first sixteen significant digits,
// the point dropped, are merged there, and the two mantissas, their products with the powers of
// ten and the tests of those products are computed side by side, two doubles at a time.
//
// Sixteen digits are enough. Those after them lower the value by less than 10^-15 of it, which
// with the three roundings of the product (the mantissa, the power of ten, the product itself,
// each within half a unit of the last place) puts the product within 12.1 units of the last
// place of the decimal value. The test of the product keeps 16 units from a float midpoint, so
// that wherever it passes, no midpoint lies between the value and the product, and the product
// rounds to the float nearest to the value. Where it does not pass (about one real in sixteen
// million, and every exact midpoint), the real is converted again on its own, with 19 digits and
// a narrower margin, and by the careful scan where that cannot decide either.
#pragma once

#include <cstdint>
#include <cstring>

#include "plain_real.h"
#include "scan_real.h"
#include "vector_digits.h"

#if WINDOW_WIDE_BYTE_SETS

namespace scan {
namespace tokens {
namespace detail {

// The digits of each real converted, from its first significant one.
inline constexpr int pairedDigits = 16;
// How far from a float midpoint, in units of the double's last place, a product must lie.
inline constexpr std::int64_t pairedMargin = 16;

// 128 bytes of all ones, then sixteen of zeros: the sixteen bytes from place 128 - n have all
// ones in their first n places, for any n from 0 to 128, without a branch to bound it.
struct LeadingOnes {
    alignas(16) std::uint8_t bytes[144];
};
constexpr LeadingOnes makeLeadingOnes() {
    LeadingOnes table{};
    for (int i = 0; i < 128; ++i) {
        table.bytes[i] = 0xff;
    }
    return table;
}
inline constexpr LeadingOnes leadingOnes = makeLeadingOnes();

// The places below n, 0 <= n <= 128, in a half of sixteen bytes.
inline const std::uint8_t* placesBelow(int n) {
    return leadingOnes.bytes + 128 - n;
}

// The sixteen bytes at `low` and those at `high` as the two halves of one register.
WINDOW_AVX2_TARGET inline __m256i twoHalves(const void* high, const void* low) {
    return _mm256_loadu2_m128i(static_cast<const __m128i*>(high), static_cast<const __m128i*>(low));
}

}  // namespace detail

// Converts the two reals of the plain form `a` and `b` into out[0] and out[1]. Returns a bit for
// each, bit 0 for `a`: set where its float is certainly the nearest to its decimal value; where it
// is not, the caller reads that real again (its value in `out` is then some float).
WINDOW_AVX2_TARGET inline unsigned plainRealPair(const detail::PlainRealForm& a,
                                                 const detail::PlainRealForm& b, float* out) {
    using namespace detail;
    // Sixteen bytes from the first significant digit, and from the byte after it, blended so that
    // the point drops out: the bytes before it from the first, those after it from the second.
    // The places past the significant digits are zeroed.
    const __m256i fromFirst = twoHalves(b.first, a.first);
    const __m256i fromSecond = twoHalves(b.first + 1, a.first + 1);
    const __m256i run = _mm256_blendv_epi8(
        fromSecond, fromFirst, twoHalves(placesBelow(b.pointInRun), placesBelow(a.pointInRun)));
    const __m256i values =
        _mm256_and_si256(_mm256_sub_epi8(run, _mm256_set1_epi8('0')),
                         twoHalves(placesBelow(b.significant), placesBelow(a.significant)));
    // Each half's first 32 bits now hold its first eight digits' value, the next 32 bits the last
    // eight's: gathered as the high eights of both, then the low eights of both, and made doubles.
    const __m256i eights = window::mergeEightDigitGroups(values);
    const __m256d parts = _mm256_cvtepi32_pd(_mm256_castsi256_si128(
        _mm256_permutevar8x32_epi32(eights, _mm256_setr_epi32(0, 4, 1, 5, 0, 4, 1, 5))));
    // The high eights times 10^8 are exact doubles (below 2^27 times 5^8 times 2^8), so that the
    // sum is the sixteen-digit mantissa rounded once.
    const __m128d mantissas =
        _mm_add_pd(_mm_mul_pd(_mm256_castpd256_pd128(parts), _mm_set1_pd(1e8)),
                   _mm256_extractf128_pd(parts, 1));

    // An exponent beyond the table takes its first power, 10^-64: that puts any mantissa of 16
    // digits far below float's normal range, where the test below refuses it.
    const auto powerOf = [](const PlainRealForm& real) {
        const int power = real.decimalExponent - pairedDigits - scan::detail::lowestPowerOfTen;
        constexpr unsigned last = scan::detail::highestPowerOfTen - scan::detail::lowestPowerOfTen;
        return &scan::detail::nearestPowersOfTen[power & -static_cast<int>(
                                                             static_cast<unsigned>(power) <= last)];
    };
    const __m128d d = _mm_mul_pd(mantissas, _mm_loadh_pd(_mm_load_sd(powerOf(a)), powerOf(b)));

    // roundsToNearestFloat() for both, with the wider margin: the 29 bits beyond float's
    // precision more than pairedMargin away from a midpoint, and d in float's normal range.
    const __m128i offMidpoint =
        _mm_sub_epi64(_mm_and_si128(_mm_castpd_si128(d), _mm_set1_epi64x((1ll << 29) - 1)),
                      _mm_set1_epi64x((1ll << 28) - pairedMargin));
    const __m128i nearMidpoint =
        _mm_andnot_si128(_mm_cmpgt_epi64(_mm_setzero_si128(), offMidpoint),
                         _mm_cmpgt_epi64(_mm_set1_epi64x(2 * pairedMargin + 1), offMidpoint));
    const __m128d inRange = _mm_and_pd(_mm_cmpge_pd(d, _mm_set1_pd(0x1p-126)),
                                       _mm_cmplt_pd(d, _mm_set1_pd(0x1.fffffep127)));
    const auto rounded = static_cast<unsigned>(
        _mm_movemask_pd(_mm_andnot_pd(_mm_castsi128_pd(nearMidpoint), inRange)));

    // The floats' signs, and zeros where there are no significant digits, set on their bits.
    std::uint64_t bits =
        static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_castps_si128(_mm_cvtpd_ps(d))));
    const bool zeroA = a.significant == 0;
    const bool zeroB = b.significant == 0;
    bits &= (std::uint64_t{static_cast<std::uint32_t>(zeroB) - 1} << 32) |
            (static_cast<std::uint32_t>(zeroA) - 1);
    bits |= std::uint64_t{b.negative} << 63 | std::uint64_t{a.negative} << 31;
    std::memcpy(out, &bits, sizeof bits);
    return rounded | static_cast<unsigned>(zeroA) | static_cast<unsigned>(zeroB) << 1;
}

}  // namespace tokens
}  // namespace scan

#endif
