// The checksum of a cache entry: the sum over its key, stamp and tally in little-endian 8-byte
// words, so that a cache made on one machine is read on another, and by later versions.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "tally_bytes.h"
#include "tally_cache.h"
#include "test_support.h"

namespace {

// The sum, a byte at a time.
class ByteChecksum {
  public:
    // The word is mixed in by exclusive or and a multiplication modulo 2^64, in the manner of
    // FNV-1a but eight bytes at a time. A product carries bits only upwards, so the shift brings
    // high bits back down to where later words can meet them.
    void add(std::uint64_t word) {
        hash_ ^= word;
        hash_ *= 0x100000001b3;
        hash_ ^= hash_ >> 29;
    }
    // The length goes in first, so that bytes moved from one string to the next change the sum.
    // The first byte is the lowest of its word: "/a" adds 2, then 0x612f.
    void add(const std::string& bytes) {
        add(bytes.size());
        std::uint64_t word = 0;
        std::size_t i = 0;
        for (; i < bytes.size(); ++i) {
            // A byte from 0x80 up is negative where char is signed; unsigned char keeps its sign
            // out of the word's higher bits.
            word |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * (i % 8));
            if (i % 8 == 7) {
                add(word);
                word = 0;
            }
        }
        // This runs after whole words too: the 8 bytes of "/1234567" add 8, their word, then a
        // zero word.
        add(word);
    }
    std::int64_t value() const { return static_cast<std::int64_t>(hash_); }

  private:
    std::uint64_t hash_ = 0xcbf29ce484222325;
};

TEST(TallyCacheChecksum, IsTheSumOfTheEntrysLittleEndianWords) {
    const ScratchDirectory scratch;
    const std::string database = scratch.path() + "/cache.db";
    FileTally tally;
    tally.path = "results/EM2/my_test_comp_loss.txt";
    tally.records = 3;
    tally.identity = FileIdentity{123456789, 1700000000123456789, 64769, 987654321};
    for (FieldValues& field : tally.fields) {
        field.tallied = true;
        field.values.push_back(ValueCount{0, 2, 1, 1, 1, 1});
        field.values.push_back(ValueCount{70000, 1, 1, 0, 3, 3});
    }
    FileStamp stamp;
    stamp.identity = *tally.identity;
    stamp.changedNanoseconds = 1700000001987654321;
    // Keys of every length modulo 8, so that the last word is short or whole.
    const std::string keys[] = {"/a", "/results/EM2/my_test_comp_loss.txt", "/12345678",
                                "/1234567"};
    {
        TallyCache cache(database, TallyCache::Opening::use);
        for (const std::string& key : keys) {
            cache.keep(key, stamp, 1800000000000000000, tally);
        }
        // Until the commit, the separate connection below would not see the rows.
        cache.commit();
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* select = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT path, read_ns, tally, checksum FROM tallies", -1,
                                 &select, nullptr),
              SQLITE_OK);
    int rows = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
        ++rows;
        // A blob may hold zero bytes, so its length comes from SQLite, and it is copied because
        // the next step invalidates the pointer.
        const auto blob = [select](int column) {
            return std::string(static_cast<const char*>(sqlite3_column_blob(select, column)),
                               static_cast<std::size_t>(sqlite3_column_bytes(select, column)));
        };
        const std::string tallyBlob = blob(2);
        EXPECT_EQ(tallyBlob, tallyBytes(tally));
        // The order of the additions is part of the sum. The time of reading is taken from the
        // row, the stamp from the test.
        ByteChecksum sum;
        sum.add(blob(0));
        sum.add(stamp.identity.device);
        sum.add(stamp.identity.inode);
        sum.add(static_cast<std::uint64_t>(stamp.identity.size));
        sum.add(static_cast<std::uint64_t>(stamp.identity.modifiedNanoseconds));
        sum.add(static_cast<std::uint64_t>(stamp.changedNanoseconds));
        sum.add(static_cast<std::uint64_t>(sqlite3_column_int64(select, 1)));
        sum.add(tallyBlob);
        EXPECT_EQ(sqlite3_column_int64(select, 3), sum.value()) << blob(0);
    }
    // Without this count an empty table would pass, as the loop would check nothing.
    EXPECT_EQ(rows, 4);
    sqlite3_finalize(select);
    sqlite3_close(db);
}

}  // namespace
