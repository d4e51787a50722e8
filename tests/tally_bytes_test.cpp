// The cache's form of a tally: every tally comes back as it went in, and bytes that are cut short
// or changed are refused or read as some tally, never read past their end.
#include "tally_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "comparison_record.h"
#include "read_tally.h"
#include "test_support.h"

namespace {

std::string record(int param1, int generation, int scale, bool good) {
    return std::to_string(param1) + " 2 " + std::to_string(generation) + " 1 " +
           std::to_string(scale) + " 6 0 => " + (good ? "2.5" : "0.5") + " 1.5 0.5\n";
}

const FieldSet everyInteger = (1u << fields::integerCount) - 1;

FileTally tallyOf(const ScratchDirectory& scratch, const std::string& name, const std::string& text,
                  FieldSet wanted = everyInteger) {
    const std::string path = scratch.write(name, text);
    FileTally tally = tallyFile(path, TallyNeeds{wanted, {}}, [](const char* file, FieldSet used) {
        return openComparisonFileQuietly(file, used);
    });
    tally.identity = fileIdentity(path);
    return tally;
}

std::vector<FileTally> sampleTallies(const ScratchDirectory& scratch) {
    std::string plain;
    std::string many;
    for (int i = 0; i < 300; ++i) {
        plain += record(i % 7, i % 5, 2 << (i % 5), i % 3 == 0);
    }
    // More distinct values of param1 than a field holds, and negative ones.
    for (int i = 0; i < 66000; ++i) {
        many += record(i - 100, i % 5, 2 << (i % 5), i % 2 == 0);
    }
    std::vector<FileTally> tallies = {
        tallyOf(scratch, "plain.txt", plain),
        tallyOf(scratch, "cut.txt", plain + "1 2 3 1 2\n0 1 => 1.5"),
        tallyOf(scratch, "header.txt", "p1 p2 generation\n" + plain),
        tallyOf(scratch, "empty.txt", ""),
        tallyOf(scratch, "many.txt", many),
        tallyOf(scratch, "scale-only.txt", plain, fields::scale),
    };
    tallies.back().identity.reset();
    return tallies;
}

TEST(TallyBytes, EveryTallyComesBackAsItWentIn) {
    const ScratchDirectory scratch;
    for (const FileTally& tally : sampleTallies(scratch)) {
        SCOPED_TRACE(tally.path);
        const FileTally back = tallyOfBytes(tally.path, tallyBytes(tally));
        EXPECT_TRUE(back == tally);
        ASSERT_EQ(back.failure.has_value(), tally.failure.has_value());
        if (tally.failure) {
            EXPECT_EQ(back.failure->path, tally.path);
        }
    }
}

TEST(TallyBytes, TheTallyTakesThePathItIsGiven) {
    const ScratchDirectory scratch;
    const FileTally cut = sampleTallies(scratch)[1];
    ASSERT_TRUE(cut.failure.has_value());
    const FileTally back = tallyOfBytes("elsewhere/cut.txt", tallyBytes(cut));
    EXPECT_EQ(back.path, "elsewhere/cut.txt");
    EXPECT_EQ(back.failure->path, "elsewhere/cut.txt");
    EXPECT_EQ(back.failure->line, cut.failure->line);
    EXPECT_EQ(back.failure->what, cut.failure->what);
}

TEST(TallyBytes, BytesCutShortAreRefused) {
    const ScratchDirectory scratch;
    for (const FileTally& tally : sampleTallies(scratch)) {
        const std::string bytes = tallyBytes(tally);
        const std::size_t step = bytes.size() > 5000 ? 997 : 1;
        for (std::size_t size = 0; size < bytes.size(); size += step) {
            EXPECT_THROW(tallyOfBytes("x", bytes.substr(0, size)), std::runtime_error)
                << tally.path << " cut to " << size << " bytes";
        }
        EXPECT_THROW(tallyOfBytes("x", bytes + '\0'), std::runtime_error);
    }
}

// Every single bit of a small tally changed: refused, or read as a tally that reading could have
// made, which is written back as the same bytes; the cache's checksum tells the rest.
TEST(TallyBytes, ChangedBytesAreNeverReadPastTheirEnd) {
    const ScratchDirectory scratch;
    const FileTally cut = sampleTallies(scratch)[1];
    const std::string bytes = tallyBytes(cut);
    int refused = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            std::string changed = bytes;
            changed[i] = static_cast<char>(changed[i] ^ (1 << bit));
            try {
                const FileTally back = tallyOfBytes("x", changed);
                EXPECT_EQ(tallyBytes(back), changed) << "bit " << bit << " of byte " << i;
            } catch (const std::runtime_error&) {
                ++refused;
            }
        }
    }
    EXPECT_GT(refused, 0);
}

// Counts near the largest integer, as changed bytes may hold them: values whose records add up
// to the file's only once their sum wraps are refused.
TEST(TallyBytes, CountsWhoseSumWrapsAreRefused) {
    const std::int64_t records = std::int64_t{1} << 62;
    FileTally tally;
    tally.path = "x";
    tally.records = records;
    for (FieldValues& field : tally.fields) {
        field.tallied = true;
        // Five times 2^62 is 2^62 once 2^64 is taken away.
        for (std::int32_t value = 0; value < 5; ++value) {
            field.values.push_back(ValueCount{value, records, 0, 0, 1, 1});
        }
    }
    EXPECT_THROW(tallyOfBytes("x", tallyBytes(tally)), std::runtime_error);
}

}  // namespace
