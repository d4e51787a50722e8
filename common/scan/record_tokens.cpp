#include "record_tokens.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <utility>

#include "field_set_builds.h"
#include "plain_real_pair.h"
#include "scan_real.h"

namespace scan {

#if WINDOW_WIDE_BYTE_SETS

namespace {

constexpr int integerTokens = fields::integerCount;
constexpr int arrowToken = integerTokens;
constexpr int recordTokens = arrowToken + 1 + static_cast<int>(std::size(realFields));

// Room for the offsets of the tokens a run reads, those of the records it does not take yet, and
// those written past the count (tokens::appendPositions).
constexpr int positionRoom = recordTokenRunLength * recordTokens + recordTokens + 64;
// The blocks a run classifies at most: room for 32 records of 256 bytes each. A run that reaches
// the last leaves the rest to the next run, or a record that long to the careful scan.
constexpr int blockRoom = 128;

// The bytes of the classified blocks that no integer may hold (tokens::BlockTokens), and how
// many stand before each block, so that a range of any length is tested with two counts.
struct NotIntegerBytes {
    std::uint64_t bits[blockRoom];
    int before[blockRoom + 1];

    WINDOW_AVX2_TARGET int countBefore(int offset) const {
        const int block = offset >> 6;
        return before[block] +
               static_cast<int>(_mm_popcnt_u64(_bzhi_u64(bits[block], offset & 63)));
    }
};

// The careful scan of a real token, which must end where the token ends.
template <bool convert>
[[gnu::always_inline]] inline bool scanRealToken(const char* token, const char* end, float& out) {
    const RealScan scanned = scanReal<convert>(token);
    out = scanned.value;
    return scanned.status == ScanStatus::ok && scanned.end == end;
}

template <bool convert>
[[gnu::always_inline]] WINDOW_AVX2_TARGET inline bool readReal(const char* token, const char* end,
                                                               float& out) {
    return tokens::plainReal<convert>(token, static_cast<int>(end - token), out) ||
           scanRealToken<convert>(token, end, out);
}

// The two losses into losses[0] and losses[1], converted together where both have the plain form.
// The pair leaves a real that it cannot be sure of to its conversion on its own, and a real of
// another form to the careful scan.
[[gnu::always_inline]] WINDOW_AVX2_TARGET inline bool readLossPair(const char* p, const int* starts,
                                                                   const int* ends, float* losses) {
    const tokens::detail::PlainRealForm forms[] = {
        tokens::detail::plainRealForm(p + starts[0], ends[0] - starts[0]),
        tokens::detail::plainRealForm(p + starts[1], ends[1] - starts[1])};
    unsigned decided = 0;
    if (__builtin_expect(forms[0].plain & forms[1].plain, true)) {
        decided = tokens::plainRealPair(forms[0], forms[1], losses);
        if (__builtin_expect(decided == 0b11, true)) {
            return true;
        }
    }
    bool read = true;
    for (int r = 0; r < 2; ++r) {
        read &= (decided >> r & 1) != 0 ||
                (forms[r].plain && tokens::detail::plainRealValue(forms[r], losses[r])) ||
                scanRealToken<true>(p + starts[r], p + ends[r], losses[r]);
    }
    return read;
}

// Reads the record of the eleven tokens at `starts` and `ends`, offsets from `p`, into `record`:
// the fields in the set used, which is that of scanRecordWindowWith(). False where the careful
// scan is to read it.
template <FieldSet fixedUsed, std::size_t... k>
[[gnu::always_inline]] WINDOW_AVX2_TARGET inline bool readRecord(
    const char* p, const int* starts, const int* ends, const NotIntegerBytes& notInteger,
    FieldSet givenUsed, ComparisonRecord& record, std::index_sequence<k...>) {
    const FieldSet used = fieldsOfBuild<fixedUsed>(givenUsed);
    // Up to the arrow, every token is an optional sign and one to eight digits; the arrow is "=>",
    // and ends after its ">", where a token always ends. A sign that no digit follows is marked
    // on the byte after it, which for a sign glued to the arrow is the arrow's own "=": so the
    // byte before the arrow is tested apart. The tests are joined, so that only one branch
    // depends on them.
    const char* const arrow = p + starts[arrowToken];
    const bool shaped =
        (notInteger.countBefore(starts[arrowToken]) == notInteger.countBefore(starts[0])) &
        (arrow[0] == '=') & (arrow[1] == '>') & (arrow[-1] != '+') & (arrow[-1] != '-');
    if (!shaped) {
        return false;
    }
    // A sign is below '0'.
    const auto digitCount = [&](int token) {
        return ends[token] - starts[token] - static_cast<int>(p[starts[token]] < '0');
    };
    // The integers the build converts whatever it is asked for: none where they are known only
    // at run time.
    constexpr FieldSet knownIntegers = fieldsOfBuild<fixedUsed>(0) & integerFieldBits;
    if constexpr (__builtin_popcount(knownIntegers) == 2) {
        // The scale and the ranked field of the fixed programs' rankings, converted together.
        constexpr int a = __builtin_ctz(knownIntegers);
        constexpr int b = __builtin_ctz(knownIntegers & (knownIntegers - 1));
        tokens::integerPairValues(p + starts[a], digitCount(a), p + starts[b], digitCount(b),
                                  record.*integerFields[a], record.*integerFields[b]);
    } else {
        ((fields::hasInteger(used, k)
              ? void(record.*integerFields[k] = tokens::integerValue(p + starts[k], digitCount(k)))
              : void()),
         ...);
    }
    bool read = true;
    int r = 0;
    static_assert(offsetof(ComparisonRecord, secondLoss) ==
                      offsetof(ComparisonRecord, firstLoss) + sizeof(float),
                  "the losses side by side");
    if (fields::hasReal(used, 0) && fields::hasReal(used, 1)) {
        read = readLossPair(p, starts + arrowToken + 1, ends + arrowToken + 1, &record.firstLoss);
        r = 2;
    }
    for (; r < static_cast<int>(std::size(realFields)); ++r) {
        const int t = arrowToken + 1 + r;
        float unused;
        read &= fields::hasReal(used, r)
                    ? readReal<true>(p + starts[t], p + ends[t], record.*realFields[r])
                    : readReal<false>(p + starts[t], p + ends[t], unused);
    }
    return read;
}

// The blocks of 64 bytes are classified one after the other, and after each the records whose
// eleven tokens have ended are read. The last block is cut at the limit: a token that reaches it
// has no end, so that a record is never taken on a number that the text beyond might continue.
template <FieldSet fixedUsed>
WINDOW_AVX2_TARGET WindowRun scanRecordTokenRun(const char* p, WindowRunLimits limits,
                                                FieldSet used, ScannedRecord* out, int capacity) {
    WindowRun run{0, false};
    const auto here = reinterpret_cast<std::uintptr_t>(p);
    if (limits.lastEnd <= here) {
        return run;
    }
    const int room =
        static_cast<int>(std::min<std::uintptr_t>(limits.lastEnd - here, blockRoom * 64));
    capacity = std::min(capacity, recordTokenRunLength);
    int starts[positionRoom];
    int ends[positionRoom];
    NotIntegerBytes notInteger;
    notInteger.before[0] = 0;
    int startCount = 0;
    int endCount = 0;
    int next = 0;  // the first token of the next record
    tokens::BlockCarry carry;
    for (int base = 0, block = 0; base < room; base += 64, ++block) {
        tokens::BlockTokens found = tokens::classifyBlock(p + base, carry);
        if (room - base < 64) {
            const std::uint64_t kept = _bzhi_u64(~std::uint64_t{0}, room - base);
            found.starts &= kept;
            found.ends &= kept;
        }
        notInteger.bits[block] = found.notInteger;
        notInteger.before[block + 1] =
            notInteger.before[block] + static_cast<int>(_mm_popcnt_u64(found.notInteger));
        tokens::appendPositions(starts, startCount, found.starts, base);
        tokens::appendPositions(ends, endCount, found.ends, base);
        while (endCount - next >= recordTokens) {
            const char* const start = p + starts[next];
            if (reinterpret_cast<std::uintptr_t>(start) >= limits.stop) {
                return run;
            }
            if (!readRecord<fixedUsed>(p, starts + next, ends + next, notInteger, used, out->record,
                                       std::make_index_sequence<integerTokens>())) {
                run.missed = true;
                return run;
            }
            out->start = start;
            out->end = p + ends[next + recordTokens - 1];
            ++out;
            ++run.count;
            next += recordTokens;
            if (run.count == capacity) {
                return run;
            }
        }
    }
    run.missed = true;
    return run;
}

template <FieldSet fixedUsed>
struct TokenRun {
    static constexpr RecordTokenRunScan scan = scanRecordTokenRun<fixedUsed>;
};

}  // namespace

RecordTokenRunScan recordTokenRun(InstructionSet set, FieldSet used) {
    return set == InstructionSet::avx2 ? runBuildFor<TokenRun>(used) : nullptr;
}

#else

RecordTokenRunScan recordTokenRun(InstructionSet, FieldSet) {
    return nullptr;
}

#endif

}  // namespace scan
