// The classes of the 64 bytes of a record window (white space, digit, point) as bit masks, once
// for each instruction set the window scan is built for.
//
// The window scan (record_window.h) is one body of code written against a "byte set": a type
// with the three classifications and a bit count. The plain one runs anywhere, eight bytes a
// word; SSE2, sixteen bytes at a time, on every x86-64 processor. AVX2 is compiled with the target
// attributes of its instruction sets and is only called where the processor has them
// (instruction_set.h chooses at start-up): it classifies 32 bytes an instruction, and
// comes with BMI1, BMI2 and POPCNT, so that the bit scans, the clearing of the lowest bit, the
// counts and the selection of the k-th token the scan does become one instruction each or two.
// (An AVX-512 set, classifying the window in one compare a class, measured a few per cent slower
// than this one on a processor that has both: each 64-byte load of a window crosses a cache line.)
#pragma once

#include <cstdint>

#include "scan_chars.h"
#include "scan_digits.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define WINDOW_WIDE_BYTE_SETS 1
#else
#define WINDOW_WIDE_BYTE_SETS 0
#endif

namespace scan {
namespace window {

// Bit i of each mask describes byte i of the window.
struct ByteClasses {
    std::uint64_t space;  // one of the six white-space characters
    std::uint64_t digit;  // '0' to '9'
    std::uint64_t point;  // '.'
};

// The bits of the bytes that `test` marks, eight bytes at a time in a 64-bit word, for targets
// without a vector unit the window is built for: the test leaves the top bit of each byte of the
// class set and the rest clear, and the eight top bits are gathered into one byte of the mask by a
// multiplication. (A loop of one byte at a time costs four times the instructions.)
template <typename Test>
inline std::uint64_t wordBytesWhere(const char* p, Test test) {
    std::uint64_t bits = 0;
    for (int w = 0; w < 8; ++w) {
        const std::uint64_t tops = test(digits::loadEight(p + 8 * w));
        bits |= (((tops >> 7) * 0x0102040810204080) >> 56) << (8 * w);
    }
    return bits;
}

// Tests of the bytes of a word that set exactly the top bit of each byte they hold for: no carry
// or borrow crosses into the next byte.
namespace word {
inline constexpr std::uint64_t ones = 0x0101010101010101;
inline constexpr std::uint64_t tops = 0x8080808080808080;
inline constexpr std::uint64_t lows = 0x7F7F7F7F7F7F7F7F;
inline std::uint64_t nonZeroBytes(std::uint64_t x) {
    return (((x & lows) + lows) | x) & tops;
}
inline std::uint64_t bytesEqual(std::uint64_t x, unsigned char c) {
    return ~nonZeroBytes(x ^ (ones * c)) & tops;
}
// Bytes of at least n, 1 <= n <= 128: below the top bit, adding 128 - n carries into it just where
// the byte's low seven bits reach n; a byte with the top bit set is at least n anyway.
inline std::uint64_t bytesAtLeast(std::uint64_t x, unsigned char n) {
    return (((x & lows) + ones * static_cast<unsigned char>(128 - n)) | x) & tops;
}
inline std::uint64_t bytesBetween(std::uint64_t x, unsigned char low, unsigned char high) {
    return bytesAtLeast(x, low) & ~bytesAtLeast(x, static_cast<unsigned char>(high + 1));
}
}  // namespace word

// Counted in place: the x86-64 baseline has no instruction for it, and the compiler's builtin
// becomes a library call there.
inline int bitCount(std::uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555;
    x = (x & 0x3333333333333333) + ((x >> 2) & 0x3333333333333333);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0F;
    return static_cast<int>((x * 0x0101010101010101) >> 56);
}

#if defined(__SSE2__)

// Sets the bytes of x that lie between low and high (unsigned), as "min(x - low, high - low) ==
// x - low".
inline __m128i inRange(__m128i x, char low, char high) {
    const __m128i offset = _mm_sub_epi8(x, _mm_set1_epi8(low));
    return _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(static_cast<char>(high - low))),
                          offset);
}

// The bits of the bytes that `test` sets, sixteen bytes at a time.
template <typename Test>
inline std::uint64_t bytesWhere(const char* p, Test test) {
    std::uint64_t bits = 0;
    for (int part = 0; part < 4; ++part) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
        bits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(test(bytes))))
                << (16 * part);
    }
    return bits;
}

#endif

// Eight bytes a word: what every processor has.
struct PlainBytes {
    static std::uint64_t spaceBits(const char* p) {
        return wordBytesWhere(p, [](std::uint64_t x) {
            return word::bytesBetween(x, '\t', '\r') | word::bytesEqual(x, ' ');
        });
    }
    static std::uint64_t digitBits(const char* p) {
        return wordBytesWhere(p, [](std::uint64_t x) { return word::bytesBetween(x, '0', '9'); });
    }
    static std::uint64_t pointBits(const char* p) {
        return wordBytesWhere(p, [](std::uint64_t x) { return word::bytesEqual(x, '.'); });
    }
    static int count(std::uint64_t x) { return bitCount(x); }
    static constexpr bool selectsBits = false;
    static constexpr bool convertsRealPairs = false;
};

#if defined(__SSE2__)

// Sixteen bytes at a time: what every x86-64 processor has.
struct Sse2Bytes {
    static std::uint64_t spaceBits(const char* p) {
        return bytesWhere(p, [](__m128i bytes) {
            return _mm_or_si128(inRange(bytes, '\t', '\r'),
                                _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')));
        });
    }
    static std::uint64_t digitBits(const char* p) {
        return bytesWhere(p, [](__m128i bytes) { return inRange(bytes, '0', '9'); });
    }
    static std::uint64_t pointBits(const char* p) {
        return bytesWhere(p,
                          [](__m128i bytes) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8('.')); });
    }
    static int count(std::uint64_t x) { return bitCount(x); }
    static constexpr bool selectsBits = false;
    static constexpr bool convertsRealPairs = false;
};

#endif

#if WINDOW_WIDE_BYTE_SETS

#define WINDOW_AVX2_TARGET __attribute__((target("avx2,bmi,bmi2,popcnt")))

struct Avx2Bytes {
    // The masks of the window's two halves of 32 bytes, joined.
    WINDOW_AVX2_TARGET static std::uint64_t join(__m256i low, __m256i high) {
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
               static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high)))
                   << 32;
    }
    WINDOW_AVX2_TARGET static __m256i load(const char* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    WINDOW_AVX2_TARGET static __m256i inRange(__m256i x, char low, char high) {
        const __m256i offset = _mm256_sub_epi8(x, _mm256_set1_epi8(low));
        return _mm256_cmpeq_epi8(
            _mm256_min_epu8(offset, _mm256_set1_epi8(static_cast<char>(high - low))), offset);
    }
    // The six white-space characters have six different low halves: 0 (space), 9 to 13 (tab to
    // carriage return). A byte is white space when the table entry at its low half is the byte
    // itself; the other entries hold 0, which only the NUL could match, and its entry holds the
    // space. A byte with its top bit set shuffles to 0 and matches nothing either.
    WINDOW_AVX2_TARGET static __m256i isSpace(__m256i x) {
        const __m256i spaceOfLowHalf =
            _mm256_setr_epi8(' ', 0, 0, 0, 0, 0, 0, 0, 0, '\t', '\n', '\v', '\f', '\r', 0, 0, ' ',
                             0, 0, 0, 0, 0, 0, 0, 0, '\t', '\n', '\v', '\f', '\r', 0, 0);
        return _mm256_cmpeq_epi8(_mm256_shuffle_epi8(spaceOfLowHalf, x), x);
    }
    WINDOW_AVX2_TARGET static std::uint64_t spaceBits(const char* p) {
        return join(isSpace(load(p)), isSpace(load(p + 32)));
    }
    WINDOW_AVX2_TARGET static std::uint64_t digitBits(const char* p) {
        return join(inRange(load(p), '0', '9'), inRange(load(p + 32), '0', '9'));
    }
    WINDOW_AVX2_TARGET static std::uint64_t pointBits(const char* p) {
        const __m256i point = _mm256_set1_epi8('.');
        return join(_mm256_cmpeq_epi8(load(p), point), _mm256_cmpeq_epi8(load(p + 32), point));
    }
    WINDOW_AVX2_TARGET static int count(std::uint64_t x) {
        return static_cast<int>(_mm_popcnt_u64(x));
    }
    // The place of the k-th set bit of the mask (from 0), which must have more than k: the bit
    // deposited there is found by a count of the zeros below it.
    static constexpr bool selectsBits = true;
    WINDOW_AVX2_TARGET static int select(std::uint64_t mask, int k) {
        return static_cast<int>(_tzcnt_u64(_pdep_u64(std::uint64_t{1} << k, mask)));
    }
    // The bits of `mask` where `selector` has its set bits, packed from the lowest up.
    WINDOW_AVX2_TARGET static std::uint64_t extract(std::uint64_t mask, std::uint64_t selector) {
        return _pext_u64(mask, selector);
    }
    // The two losses converted together (window_real_pair.h).
    static constexpr bool convertsRealPairs = true;
};

#endif

}  // namespace window
}  // namespace scan
