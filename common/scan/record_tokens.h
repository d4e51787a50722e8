// Scan of the records that the window scan does not take: white space of any run and mix between
// the fields, or none where the next number cannot continue the previous one, signs and leading
// zeros in the integers, long reals with exponents.
//
// The careful scan finds each field where the previous one ended, so that every record is a chain
// of data-dependent branches, one field after the other. Here the text is classified 64 bytes at
// a time into bit masks, and the starts and ends of its tokens come from the masks and are written
// out as two lists of offsets, block after block, for as many records as the run reads. Every
// record is then eleven entries of each list: its integers are converted without a branch on their
// length, and its reals are scanned from their starts, independently of each other. No byte is
// classified twice, and the white space between records costs nothing beyond its classification.
//
// Token boundaries are those at which the careful scan starts a new field: runs of white space;
// before a "=", where a number ends and the arrow begins; after the ">" of an arrow; and before a
// sign that follows a digit or a point, where no number can go on. The scan gives exactly the
// record that the careful scan gives, or stops and leaves it to that scan: unless each integer
// token is an optional sign and one to eight digits, the eighth token is "=>", and every real the
// careful scan reads ends where its token ends. A token that the careful scan would read
// differently (a point or an exponent in an integer, a "nan" glued to a sign) never passes those
// tests.
#pragma once

#include <cstdint>
#include <cstring>

#include "comparison_record.h"
#include "instruction_set.h"
#include "plain_real.h"
#include "record_window.h"
#include "scan_digits.h"
#include "scan_real.h"
#include "token_bytes.h"
#include "window_byte_classes.h"

namespace scan {

// The longest run of records the token scan reads at once.
inline constexpr int recordTokenRunLength = 32;

// Reads records from `p`, where the first begins, for as long as the token scan takes them, at
// most `capacity` (up to recordTokenRunLength). Every token of a record taken ends before
// `limits.lastEnd`, and the text is read up to there, so that the longest number must be buffered
// behind it; a record beginning at `limits.stop` or after it is not read. The records in `out`
// hold 0 in the fields outside `used` beforehand: those are not written.
using RecordTokenRunScan = WindowRun (*)(const char* p, WindowRunLimits limits, FieldSet used,
                                         ScannedRecord* out, int capacity);

// The run for the field set, or nullptr where `set` is not the one it is built for.
RecordTokenRunScan recordTokenRun(InstructionSet set, FieldSet used);

#if WINDOW_WIDE_BYTE_SETS

namespace tokens {

// What a block needs of the bytes before it: as 0 or 1, whether the last is part of a token,
// "=", the ">" of an arrow, a digit or a point, a sign; and the last block's runs of digits, as
// the masks of the bytes that end a run of one, two and four digits.
// Before the first block stands white space, as the run starts at a record.
struct BlockCarry {
    std::uint64_t word = 0;
    std::uint64_t equals = 0;
    std::uint64_t arrowEnd = 0;
    std::uint64_t number = 0;
    std::uint64_t sign = 0;
    std::uint64_t digits1 = 0;
    std::uint64_t digits2 = 0;
    std::uint64_t digits4 = 0;
};

// The mask moved up by n bytes, 0 < n < 64, the top n bits of the block before filling in.
inline std::uint64_t shiftedIn(std::uint64_t bits, std::uint64_t before, int n) {
    return bits << n | before >> (64 - n);
}

// Where the block's tokens start, and where they end: at the white space or the boundary
// character after each. Taken over the blocks in order, the k-th end belongs to the k-th start.
// And the bytes that no integer token may hold: any but digits and signs, a sign inside a token,
// whatever follows a sign but a digit, and the ninth digit in a row. A token of integers without
// any is an optional sign and one to eight digits: the careful scan reads it whole, in range.
struct BlockTokens {
    std::uint64_t starts;
    std::uint64_t ends;
    std::uint64_t notInteger;
};

[[gnu::always_inline]] WINDOW_AVX2_TARGET inline BlockTokens classifyBlock(const char* q,
                                                                           BlockCarry& carry) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 32));
    const std::uint64_t space = maskOfBoth<spaceBytes>(low, high);
    const std::uint64_t digit = maskOfBoth<digitBytes>(low, high);
    const std::uint64_t point = maskOfBoth<pointBytes>(low, high);
    const std::uint64_t sign = maskOfBoth<signBytes>(low, high);
    const std::uint64_t equals = maskOfBoth<equalsBytes>(low, high);
    const std::uint64_t greater = maskOfBoth<greaterBytes>(low, high);
    const std::uint64_t word = ~space;
    const std::uint64_t number = digit | point;
    const std::uint64_t afterWord = word << 1 | carry.word;
    const std::uint64_t arrowEnd = greater & (equals << 1 | carry.equals);
    const std::uint64_t afterArrow = arrowEnd << 1 | carry.arrowEnd;
    const std::uint64_t signAfterNumber = sign & (number << 1 | carry.number);
    const std::uint64_t boundary = (equals | afterArrow | signAfterNumber) & word;
    const std::uint64_t starts = word & (~afterWord | boundary);
    const std::uint64_t afterSign = sign << 1 | carry.sign;
    // Bit i of digitsN: the N bytes up to byte i are digits.
    const std::uint64_t digits2 = digit & shiftedIn(digit, carry.digits1, 1);
    const std::uint64_t digits4 = digits2 & shiftedIn(digits2, carry.digits2, 2);
    const std::uint64_t digits8 = digits4 & shiftedIn(digits4, carry.digits4, 4);
    const std::uint64_t ninthDigit = digits8 & shiftedIn(digit, carry.digits1, 8);
    carry = {word >> 63, equals >> 63, arrowEnd >> 63, number >> 63,
             sign >> 63, digit,        digits2,        digits4};
    return {starts, afterWord & (space | boundary),
            (word & ~digit & ~sign) | (sign & ~starts) | (afterSign & ~digit) | ninthDigit};
}

// The places of the set bits of `bits`, each plus `base`, appended to `positions` after its
// `count` entries. Twelve are written whatever the count, as a block of the other layouts holds
// fewer nearly always, and a branch on the count would be mispredicted often: the entries past the
// count are written over by the next block's. So `positions` needs 64 entries of room.
WINDOW_AVX2_TARGET inline void appendPositions(int* positions, int& count, std::uint64_t bits,
                                               int base) {
    constexpr int written = 12;
    int* const out = positions + count;
    const auto n = static_cast<int>(_mm_popcnt_u64(bits));
    for (int i = 0; i < written; ++i) {
        out[i] = base + static_cast<int>(_tzcnt_u64(bits));
        bits = _blsr_u64(bits);
    }
    for (int i = written; i < n; ++i) {
        out[i] = base + static_cast<int>(_tzcnt_u64(bits));
        bits = _blsr_u64(bits);
    }
    count += n;
}

// The value of an integer token: a sign or a digit, then digits only, `digitCount` digits in all,
// one to eight. Their word is loaded whole, the bytes past them shifted out.
inline std::int32_t integerValue(const char* token, int digitCount) {
    const auto magnitude = static_cast<std::int32_t>(digits::leadingDigitsValue(
        digits::loadEight(token + static_cast<int>(token[0] < '0')), digitCount));
    const auto negative = static_cast<std::int32_t>(token[0] == '-');
    return (magnitude ^ -negative) + negative;
}

// The values of two integer tokens as integerValue() gives them, at once: the eight bytes from
// each token's first digit in one half of a register, each moved up by its own count so that only
// its digits are left, at the top, and both merged as mergeEightDigits() merges one word.
WINDOW_AVX2_TARGET inline void integerPairValues(const char* a, int aDigits, const char* b,
                                                 int bDigits, std::int32_t& aValue,
                                                 std::int32_t& bValue) {
    const bool aSigned = a[0] < '0';
    const bool bSigned = b[0] < '0';
    const __m128i words = _mm_castpd_si128(_mm_loadh_pd(
        _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + aSigned))),
        reinterpret_cast<const double*>(b + bSigned)));
    const __m128i digits =
        _mm_and_si128(_mm_sllv_epi64(words, _mm_set_epi64x(8 * (8 - bDigits), 8 * (8 - aDigits))),
                      _mm_set1_epi8(0x0F));
    const __m128i pairs = _mm_maddubs_epi16(digits, _mm_set1_epi16(1 << 8 | 10));
    const __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(1 << 16 | 100));
    const __m128i eights =
        _mm_madd_epi16(_mm_packus_epi32(fours, fours), _mm_set1_epi32(1 << 16 | 10000));
    const auto aNegative = static_cast<std::int32_t>(a[0] == '-');
    const auto bNegative = static_cast<std::int32_t>(b[0] == '-');
    aValue = (_mm_cvtsi128_si32(eights) ^ -aNegative) + aNegative;
    bValue = (_mm_extract_epi32(eights, 1) ^ -bNegative) + bNegative;
}

}  // namespace tokens

#endif

}  // namespace scan
