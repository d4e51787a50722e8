/*
 * Reads a whole record out of byte masks: findTokens marks the token boundaries, the k-th start
 * and end give the k-th token, and its position decides which field it fills. The integers and the
 * arrow are tested before a real is read. A failed test returns nullptr, by which time fields of
 * the record may already be overwritten. Callers get the scan through recordTokenScanForProcessor,
 * which checks the processor first and may itself return nullptr.
 */
#include "record_tokens.h"

#include "scan_real.h"

namespace scan {

#if WINDOW_WIDE_BYTE_SETS

namespace {

using tokens::Bits;

constexpr int integerTokens = fields::integerCount;
constexpr int arrowToken = integerTokens;
constexpr int recordTokens = arrowToken + 1 + static_cast<int>(std::size(realFields));

// Tries the quick conversion first, then scanReal, whose end must meet the end found in the masks;
// otherwise the token is refused, although `out` has been written.
template <bool convert>
WINDOW_AVX2_TARGET inline bool readReal(const char* p, int start, int end, float& out) {
    if (tokens::plainReal<convert>(p + start, end - start, out)) {
        return true;
    }
    const RealScan scanned = scanReal<convert>(p + start);
    out = scanned.value;
    return scanned.status == ScanStatus::ok && scanned.end == p + end;
}

WINDOW_AVX2_TARGET const char* scanRecordTokens(const char* p, FieldSet used,
                                                ComparisonRecord& record) {
    const tokens::Tokens found = tokens::findTokens(p);
    // Ends are counted, not starts: a token cut off at byte 128 has a start but no end.
    if (tokens::bitCount(found.ends) < recordTokens) {
        return nullptr;
    }
    const int lowStarts = static_cast<int>(_mm_popcnt_u64(found.starts.low));
    const int lowEnds = static_cast<int>(_mm_popcnt_u64(found.ends.low));
    int starts[recordTokens];
    int ends[recordTokens];
    for (int k = 0; k < recordTokens; ++k) {
        starts[k] = tokens::selectBit(found.starts, lowStarts, k);
        ends[k] = tokens::selectBit(found.ends, lowEnds, k);
    }

    // Before the arrow: digits and signs only, each sign at a token's start and followed by a
    // digit, so that each token is a sign and digits, or digits; and no more than eight digits in
    // any, so that none can be out of range. The tests are joined, so that only one branch
    // depends on them.
    const Bits integers = tokens::before(starts[arrowToken]);
    const Bits signs = found.sign & integers;
    bool shaped = tokens::none(found.word & integers & ~(found.digit | found.sign)) &&
                  tokens::none(signs & ~found.starts) &&
                  tokens::none(tokens::fromByteBefore(signs) & ~found.digit);
    unsigned digitsLessOne = 0;
    for (int k = 0; k < integerTokens; ++k) {
        const char* const token = p + starts[k];
        const int length = ends[k] - starts[k];
        record.*integerFields[k] = tokens::smallInteger(token, length);
        const int hasSign = (token[0] == '+') | (token[0] == '-');
        // One to eight digits give 0 to 7, which or-ed together stay below 8; nine digits give 8,
        // and a lone sign gives -1, which sets the high bits.
        digitsLessOne |= static_cast<unsigned>(length - hasSign - 1);
    }
    shaped &= digitsLessOne < 8;
    shaped &= ends[arrowToken] - starts[arrowToken] == 2 && p[starts[arrowToken]] == '=' &&
              p[starts[arrowToken] + 1] == '>';
    if (!shaped) {
        return nullptr;
    }
    bool read = true;
    for (int r = 0; r < static_cast<int>(std::size(realFields)); ++r) {
        const int k = arrowToken + 1 + r;
        float& out = record.*realFields[r];
        // `&=` does not short-circuit, so each real is read whatever the earlier ones gave; an
        // unused one is still checked for its end.
        read &= fields::hasReal(used, r) ? readReal<true>(p, starts[k], ends[k], out)
                                         : readReal<false>(p, starts[k], ends[k], out);
    }
    return read ? p + ends[recordTokens - 1] : nullptr;
}

// selectBit needs tzcnt and pdep besides popcnt, so avx2 alone is not enough.
bool processorHasTokenSet() {
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}

}  // namespace

RecordTokenScan recordTokenScanForProcessor() {
    static const bool supported = processorHasTokenSet();
    return supported ? scanRecordTokens : nullptr;
}

#else

RecordTokenScan recordTokenScanForProcessor() {
    return nullptr;
}

#endif

}  // namespace scan
