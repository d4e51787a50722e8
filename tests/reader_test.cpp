// The reader on hand-made files: what it accepts, and where and how it fails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "comparison_record.h"
#include "read_text.h"
#include "test_support.h"

namespace {

// The opened file is a temporary that lives to the end of the return statement, so it is let go of
// as soon as the reading is complete. A file that cannot be opened still yields an object to
// dereference, and the failure comes back inside the reading, which is what
// FailsOnMissingFileWithoutLine relies on.
TextReading readAll(const std::string& path) {
    return readToTheEnd(*openComparisonFileQuietly(path.c_str()));
}

// The scratch directory is a local, so it outlives the whole read. The reading must therefore be
// complete when this returns, not fetched lazily from the file.
TextReading readText(const std::string& text) {
    ScratchDirectory dir;
    return readAll(dir.write("input.txt", text));
}

const std::string goodLine =
    "3\t 16\t 3\t 0\t 2\t 37\t 1\t =>\t  794.375000  793.315002\t 353.660004\n";

// The name becomes part of the test's name, so it must be unique within the suite and made of
// letters, digits or underscores.
struct AcceptedCase {
    const char* name;
    std::string text;
    std::size_t records;
};

void PrintTo(const AcceptedCase& c, std::ostream* os) {
    *os << c.name;
}

class ReaderAccepts : public ::testing::TestWithParam<AcceptedCase> {};

// Both checks are needed: a count alone would not tell a clean end from a failure after the last
// record.
TEST_P(ReaderAccepts, CountsRecords) {
    const TextReading outcome = readText(GetParam().text);
    EXPECT_FALSE(outcome.failed) << outcome.failure;
    EXPECT_EQ(outcome.records.size(), GetParam().records);
}

// White space matters only where two tokens would otherwise run together. In GluedArrowAndSigns,
// "1-2-3+4 8 6 0=>1-2-3" splits before each sign into the integers 1, -2, -3, 4, 8, 6, 0 and the
// reals 1, -2, -3. An end of file between records is a clean end, so empty text gives 0 records
// and no failure.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ReaderAccepts,
    ::testing::Values(
        AcceptedCase{"Empty", "", 0}, AcceptedCase{"WhiteSpaceOnly", " \t\n\r\n\v\f \n", 0},
        AcceptedCase{"Documented", goodLine + goodLine, 2},
        AcceptedCase{"NoFinalLineFeed", goodLine + "1 2 3 4 8 6 0 => 1 2 3", 2},
        AcceptedCase{"BlankLinesAround", "\n\n  \t\n" + goodLine + "\n \n\t\n" + goodLine + "\n\n",
                     2},
        AcceptedCase{"CarriageReturns", "1 2 3 4 8 6 0 => 1 2 3\r\n1 2 3 4 8 6 0 => 1 2 3\r\n", 2},
        AcceptedCase{"OverSeveralLines", "1\n2\n3\n4\n8\n6\n0\n=>\n1\n2\n3\n", 1},
        AcceptedCase{"TwoOnOneLine", "1 2 3 4 8 6 0 => 1 2 3 1 2 3 4 8 6 0 => 1 2 3\n", 2},
        AcceptedCase{"GluedArrowAndSigns", "1-2-3+4 8 6 0=>1-2-3\n", 1},
        AcceptedCase{"SingleSpacesAndTabs",
                     "1 2 3 4 8 6 0 => 1 2 3\n1\t\t2\t\t3\t4\t8\t6\t0\t=>\t1\t2\t3\n", 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Reader, ReadsValuesAsTheScanDoes) {
    const TextReading outcome = readText(
        "+1 010 -0 0004 +16 -7 2147483647 => 1e2 +.5 -inf\n"
        "-2147483648 0 0 0 2 0 0 => 0x1.8p1 NaN 1e\n");
    ASSERT_FALSE(outcome.failed) << outcome.failure;
    // An assertion rather than an expectation, because the lines below index both records.
    ASSERT_EQ(outcome.records.size(), 2u);
    const ComparisonRecord& a = outcome.records[0];
    EXPECT_EQ(a.param1, 1);
    EXPECT_EQ(a.param2, 10);  // decimal, not octal
    EXPECT_EQ(a.balance, 4);
    EXPECT_EQ(a.scale, 16);
    EXPECT_EQ(a.param6, -7);
    EXPECT_EQ(a.initialisation, 2147483647);
    EXPECT_EQ(a.firstLoss, 100.0f);
    EXPECT_EQ(a.secondLoss, 0.5f);
    // The sign is checked as well, since isinf alone would accept positive infinity.
    EXPECT_TRUE(std::isinf(a.thirdValue) && a.thirdValue < 0);
    const ComparisonRecord& b = outcome.records[1];
    // The literal 2147483648 does not fit a 32-bit int, so it has a wider type and the negation is
    // exact. The comparison is then made in that wider type.
    EXPECT_EQ(b.param1, -2147483648);
    // Hexadecimal 1.8 is 1.5, and p1 doubles it.
    EXPECT_EQ(b.firstLoss, 3.0f);
    EXPECT_TRUE(std::isnan(b.secondLoss));
    EXPECT_EQ(b.thirdValue, 1.0f);  // "1e": the exponent without digits is consumed and dropped
}

struct FailureCase {
    const char* name;
    std::string text;
    std::size_t recordsBefore;
    long line;
    std::string message;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class ReaderFails : public ::testing::TestWithParam<FailureCase> {};

// The records before the bad one must still be delivered, so their count is checked along with the
// message.
TEST_P(ReaderFails, AtTheRecordWithWhatAndWhere) {
    const FailureCase& c = GetParam();
    const TextReading outcome = readText(c.text);
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.records.size(), c.recordsBefore);
    EXPECT_EQ(outcome.line, c.line);
    EXPECT_EQ(outcome.failure, c.message);
}

// A field takes as much text as fits it, and the rest is blamed on the next field. "3.5" gives 3
// to generation and leaves ".5" for balance; "nan(1)" gives NaN to firstLoss and leaves "(1)" for
// secondLoss. Found text is quoted with bytes outside printable ASCII as \x escapes, and very long
// text is cut short with dots. 4294967296 is 2 to the 32nd, which would pass as 0 if the
// conversion merely wrapped around.
INSTANTIATE_TEST_SUITE_P(
    BadInput, ReaderFails,
    ::testing::Values(
        FailureCase{"HeaderLine", "p1 p2 gen bal scale p6 init => a b c\n" + goodLine, 0, 1,
                    "expected an integer for param1, found \"p1\""},
        FailureCase{"TextAfterLastRecord", goodLine + goodLine + "\n# end of run\n", 2, 4,
                    "expected an integer for param1, found \"#\""},
        FailureCase{"CutOffInFirstReal", goodLine + "1 2 3 4 8 6 0 =>\n", 1, 2,
                    "record cut off: expected a real for firstLoss, found the end of the file"},
        FailureCase{"CutOffBeforeArrow", "1 2 3 4 8 6 0", 0, 1,
                    "record cut off: expected \"=>\", found the end of the file"},
        FailureCase{"SpaceInsideArrow", "1 2 3 4 8 6 0 = > 1 2 3\n", 0, 1,
                    "expected \"=>\" after initialisation, found \"=\""},
        FailureCase{"MissingArrow", "1 2 3 4 8 6 0 1 2 3\n", 0, 1,
                    "expected \"=>\" after initialisation, found \"1\""},
        FailureCase{"IntegerTooLarge", "1 2 3 4 2147483648 6 0 => 1 2 3\n", 0, 1,
                    "scale \"2147483648\" is outside the 32-bit integer range"},
        FailureCase{"IntegerTooSmall", "1 2 3 4 8 6\n-2147483649 => 1 2 3\n", 0, 2,
                    "initialisation \"-2147483649\" is outside the 32-bit integer range"},
        FailureCase{"RealWhereIntegerBelongs", "1 2 3.5 4 8 6 0 => 1 2 3\n", 0, 1,
                    "expected an integer for balance, found \".5\""},
        FailureCase{"BrokenInfinity", "1 2 3 4 8 6 0 => infinit 2 3\n", 0, 1,
                    "expected a real for firstLoss, found \"infinit\""},
        FailureCase{"NanWithParenthesis", "1 2 3 4 8 6 0 => nan(1) 2 3\n", 0, 1,
                    "expected a real for secondLoss, found \"(1)\""},
        FailureCase{"NulByte", goodLine + std::string(1, '\0') + "\n", 1, 2,
                    "expected an integer for param1, found \"\\x00\""},
        FailureCase{"NonAscii", "1 2 3 4 8 6 0 => 1 2 \xc3\xa9\n", 0, 1,
                    "expected a real for thirdValue, found \"\\xc3\\xa9\""},
        FailureCase{"LongIntegerTooLarge",
                    goodLine + "1 2 3 4 8 6 -" + std::string(5000, '0') + "2147483649 => 1 2 3\n",
                    1, 2,
                    "initialisation \"-0000000000000000000...\" is outside the 32-bit integer "
                    "range"},
        FailureCase{"IntegerTooLargeAfterZeros", "1 2 3 4 8 6 0000000004294967296 => 1 2 3\n", 0, 1,
                    "initialisation \"0000000004294967296\" is outside the 32-bit integer "
                    "range"}),
    [](const auto& info) { return std::string(info.param.name); });

// The text grows by one token a turn. After seven tokens, for example, all integers are there and
// entry 6 of expectedAfterCutOff has to name the arrow.
TEST(Reader, FailsAtEveryFieldOfACutOffRecord) {
    const std::string fields[] = {"1", "2", "3", "4", "8", "6", "0", "=>", "1.5", "2.5", "3.5"};
    std::string text = goodLine;
    // Stops at 10 because the eleventh token would complete the record. With no token at all the
    // file would end cleanly after the first one.
    for (int cut = 1; cut < 11; ++cut) {
        text += fields[cut - 1] + " ";
        const TextReading outcome = readText(text);
        EXPECT_TRUE(outcome.failed);
        EXPECT_EQ(outcome.records.size(), 1u);
        EXPECT_EQ(outcome.line, 2);
        EXPECT_EQ(outcome.failure, "record cut off: expected " +
                                       std::string(expectedAfterCutOff[cut - 1]) +
                                       ", found the end of the file");
    }
}

// Around the length that the scans read straight from the buffer, and far beyond it.
TEST(Reader, TakesNumbersOfAnyLength) {
    for (const std::size_t length : {998u, 999u, 1000u, 1001u, 1002u, 1003u, 100000u}) {
        SCOPED_TRACE(length);
        // Both numbers are exactly `length` characters long: length - 2 zeros and "12" here, "0."
        // and length - 2 digits below. The significant digits of the integer come last, so a scan
        // that stopped early would not get 12.
        const std::string longZeros = std::string(length - 2, '0') + "12";
        const std::string longFraction = "0." + std::string(length - 2, '2');
        const TextReading outcome =
            readText("1 2 3 4 " + longZeros + " 6 0 => 1 " + longFraction + " 3\n");
        ASSERT_FALSE(outcome.failed) << outcome.failure;
        ASSERT_EQ(outcome.records.size(), 1u);
        EXPECT_EQ(outcome.records[0].scale, 12);
        // The nine digits written here and the endless row of twos round to the same float.
        EXPECT_EQ(outcome.records[0].secondLoss, 0.222222222f);
    }
}

TEST(Reader, FailsOnMissingFileWithoutLine) {
    ScratchDirectory dir;
    const TextReading outcome = readAll(dir.path() + "/missing.txt");
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.line, 0);
    EXPECT_EQ(outcome.failure, "cannot open: No such file or directory");
}

TEST(Reader, FailsOnReadErrorInsteadOfEndingQuietly) {
    ScratchDirectory dir;
    const TextReading outcome = readAll(dir.path());  // a directory opens, but cannot be read
    EXPECT_TRUE(outcome.failed);
    // Unlike a failed open, a failed read has a position: the file was open and reading stood at
    // its first line.
    EXPECT_EQ(outcome.line, 1);
    EXPECT_EQ(outcome.failure, "read error: Is a directory");
}

TEST(Reader, ReadsANamedPipeInSmallPieces) {
    ScratchDirectory dir;
    const std::string path = dir.path() + "/pipe";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    std::string text;
    for (int i = 0; i < 20000; ++i) {
        text += goodLine;
    }
    // Opening a named pipe blocks until its other end is opened too, so writer and reader need a
    // thread each.
    std::thread writer([&] {
        std::FILE* out = std::fopen(path.c_str(), "w");
        // Without a buffer each fwrite goes out by itself. Otherwise stdio would gather the 7-byte
        // pieces into large blocks and the reader would rarely meet a record split between reads.
        std::setvbuf(out, nullptr, _IONBF, 0);
        for (std::size_t at = 0; at < text.size(); at += 7) {
            std::fwrite(text.data() + at, 1, std::min<std::size_t>(7, text.size() - at), out);
        }
        // Closing the only writing end is what gives the reader its end of file; without it
        // readAll would wait forever.
        std::fclose(out);
    });
    const TextReading outcome = readAll(path);
    // The thread uses `text` and `path` by reference, and destroying a thread that was not joined
    // ends the program, so the join comes before anything else.
    writer.join();
    EXPECT_FALSE(outcome.failed) << outcome.failure;
    EXPECT_EQ(outcome.records.size(), 20000u);
}

// A program that uses a few of the values still has every field checked, and the others read as
// 0 whichever scan read the record.
TEST(Reader, ChecksTheFieldsItDoesNotConvert) {
    // Three of the ten values; the other seven are checked for form and range but must come out as
    // 0.
    const FieldSet used = fields::scale | fields::firstLoss | fields::secondLoss;
    ScratchDirectory dir;
    // The common layout, a glued record and one with an exponent and a sign: the quick and the
    // careful scans both get a turn.
    const std::string zeros(2000, '0');
    // In the last record the first loss is 0. followed by 2,000 zeros and a 1, that is 1e-2001,
    // and the exponent e2001 brings it back to exactly 1. Its scale is 4 behind 2,000 zeros.
    const std::string path = dir.write("input.txt", goodLine + "1 2 3 4 8 6 0=>1.5 2.5 3.5\n" +
                                                        "7 8 9 1 16 2 3 => 1e1 -2.5 3\n" +
                                                        // long numbers, used and not
                                                        zeros + " 2 3 4 " + zeros + "4 6 0 => 0." +
                                                        zeros + "1e2001 -2.5 " + zeros + "1\n");
    auto file = openComparisonFileQuietly(path.c_str(), used);
    const struct {
        std::int32_t scale;
        float firstLoss, secondLoss;
    } expected[] = {
        {2, 794.375f, 793.315002f}, {8, 1.5f, 2.5f}, {16, 10.0f, -2.5f}, {4, 1.0f, -2.5f}};
    for (const auto& e : expected) {
        ComparisonRecord r;
        ASSERT_TRUE(readRecord(*file, r)) << failureText(*file);
        EXPECT_EQ(r.scale, e.scale);
        EXPECT_EQ(r.firstLoss, e.firstLoss);
        EXPECT_EQ(r.secondLoss, e.secondLoss);
        // The file holds other values here, such as 7, 8 and 9 in the third record, so a 0 shows
        // that the field was left unconverted.
        for (const std::int32_t unused :
             {r.param1, r.param2, r.generation, r.balance, r.param6, r.initialisation}) {
            EXPECT_EQ(unused, 0);
        }
        EXPECT_EQ(r.thirdValue, 0.0f);
    }
    closeComparisonFile(std::move(file));

    // The faults lie in or after fields that `used` leaves out: text for an integer, a value one
    // past the 32-bit range with and without leading zeros, text stuck to the last real, and a
    // missing last real.
    const std::string broken[] = {
        "x 2 3 4 8 6 0 => 1.5 2.5 3.5\n", "1 2 3 4 8 6 2147483648 => 1.5 2.5 3.5\n",
        "1 2 3 4 8 6 " + std::string(3000, '0') + "2147483648 => 1.5 2.5 3.5\n",
        "1 2 3 4 8 6 0 => 1.5 2.5 3.5x\n", "1 2 3 4 8 6 0 => 1.5 2.5\n"};
    for (const std::string& text : broken) {
        SCOPED_TRACE(text);
        const std::string input = dir.write("broken.txt", goodLine + text);
        // The reading with every field converted serves as the expected result, so the partial
        // reader must agree on count, message and line without these being written out here.
        const TextReading all = readAll(input);
        auto partial = openComparisonFileQuietly(input.c_str(), used);
        ComparisonRecord r;
        int records = 0;
        // readRecord returns false at a clean end and at a failure alike; only readFailed, asked
        // below, tells them apart.
        while (readRecord(*partial, r)) {
            ++records;
        }
        EXPECT_TRUE(all.failed);
        EXPECT_TRUE(readFailed(*partial));
        EXPECT_EQ(records, static_cast<int>(all.records.size()));
        EXPECT_EQ(failureText(*partial), all.failure);
        EXPECT_EQ(failureLine(*partial), all.line);
        closeComparisonFile(std::move(partial));
    }
}

// The reader owns the descriptor it opened, and closes it however it is let go of, a failed
// assertion included; one it was handed stays open, for its owner to close.
TEST(Reader, ClosesTheDescriptorsItOpens) {
    ScratchDirectory dir;
    const std::string path = dir.write("input.txt", goodLine);
    // F_GETFD changes nothing and returns -1 for a number that is not an open descriptor.
    auto isOpen = [](int descriptor) { return ::fcntl(descriptor, F_GETFD) != -1; };
    // The lowest free descriptor is the one the next open() returns.
    const int next = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(next, 0);
    ::close(next);
    {
        auto file = openComparisonFileQuietly(path.c_str());
        // Shows that the reader did take the predicted number. Without this, finding it closed
        // below would prove nothing.
        ASSERT_TRUE(isOpen(next));
    }
    EXPECT_FALSE(isOpen(next));

    const int descriptor = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(descriptor, 0);
    {
        auto file = readComparisonDescriptor(descriptor, "input");
        ComparisonRecord record;
        EXPECT_TRUE(readRecord(*file, record));
        closeComparisonFile(std::move(file));
    }
    // Even an explicit closeComparisonFile must leave a descriptor that was handed in alone.
    EXPECT_TRUE(isOpen(descriptor));
    ::close(descriptor);
}

// The line of a failure, after white space of every length mixed with carriage returns and
// line feeds (counted many bytes at a time), from the start of the file and after records.
TEST(Reader, CountsTheLinesUpToAFailure) {
    std::mt19937 random(1812);
    std::string space(20000, ' ');
    for (char& c : space) {
        // Of 16 rolls, 5 give a line feed, 1 a carriage return, 2 a tab and 8 a space.
        const unsigned roll = random() % 16;
        c = roll < 5 ? '\n' : roll < 6 ? '\r' : roll < 8 ? '\t' : ' ';
    }
    // Bytes 9,000 to 17,999 become nothing but line feeds, the densest text a count can meet. The
    // long stretches below run into it; the short ones stay in the mixed part.
    space.replace(9000, 9000, std::string(9000, '\n'));
    const auto linesIn = [](const std::string& text) {
        return 1 + static_cast<long>(std::count(text.begin(), text.end(), '\n'));
    };
    std::vector<std::pair<long, long>> stretches;
    for (long begin = 0; begin < 70; begin += 3) {
        for (long length = 0; length < 200; ++length) {
            stretches.push_back({begin, length});
        }
    }
    // The furthest stretch begins at 999 and is 19,000 long, so it ends at 19,999, just inside the
    // 20,000 bytes of `space`, and substr never shortens one.
    for (const long length : {8159L, 8160L, 8161L, 16320L, 19000L}) {
        for (const long begin : {0L, 1L, 31L, 999L}) {
            stretches.push_back({begin, length});
        }
    }
    for (const auto& [begin, length] : stretches) {
        const std::string before = goodLine + space.substr(begin, length);
        // The "x" cannot start an integer, so the failure falls right after the white space, on
        // the line that linesIn computes without it.
        const TextReading read = readTextWithReader(before + "x\n");
        ASSERT_TRUE(read.failed);
        ASSERT_EQ(read.line, linesIn(before)) << begin << " " << length;
    }
}

// The line of each record where it begins, asked after every record or after some only, through
// several refills of the buffer, with records spread over lines and blank lines between them; then
// the line of a failure after them.
TEST(Reader, GivesTheLineOfEachRecordAsItIsRead) {
    std::mt19937 random(2024);
    std::string text;
    std::vector<long> lines;
    long line = 1;
    for (int i = 0; i < 20000; ++i) {
        // Noted before the record is added, so that it is the line where the record begins even if
        // it spreads over three.
        lines.push_back(line);
        const bool spread = random() % 8 == 0;
        text += spread ? "3 16 3\n0 2 37 1 =>\n 794.375 793.315 353.66\n" : goodLine;
        line += spread ? 3 : 1;
        // A quarter of the records are followed by 0 to 4 blank lines, which move the start of the
        // next record but do not belong to it.
        const long blank = random() % 4 == 0 ? static_cast<long>(random() % 5) : 0;
        text += std::string(static_cast<std::size_t>(blank), '\n');
        line += blank;
    }
    // The stray text is on the first line of its record, so `line` is both where that record
    // begins and where the failure is expected.
    text += "3 16 x\n";
    ScratchDirectory dir;
    const std::string path = dir.write("input.txt", text);
    // With 7 or 1,000 the line is asked for only now and then, and the answer must still take in
    // the lines of all records read in between.
    for (const std::size_t every : {1, 7, 1000}) {
        const auto file = openComparisonFileQuietly(path.c_str());
        ComparisonRecord record;
        std::size_t n = 0;
        for (; readRecord(*file, record); ++n) {
            if (n % every == 0) {
                ASSERT_EQ(recordLine(*file), lines[n]) << "record " << n << ", every " << every;
            }
        }
        EXPECT_EQ(n, lines.size());
        EXPECT_TRUE(readFailed(*file));
        EXPECT_EQ(failureLine(*file), line);
    }
}

// Good means that the first loss is greater, Bad that it is smaller. Everything else is Id,
// including a NaN on either side, for which both comparisons are false.
TEST(Classify, ComparesTheLossesAsRead) {
    const float nan = std::nanf("");
    const float inf = INFINITY;
    struct Case {
        float first, second;
        Outcome outcome;
    } const cases[] = {{2, 1, Outcome::Good},       {1, 2, Outcome::Bad},
                       {1, 1, Outcome::Id},         {0.0f, -0.0f, Outcome::Id},
                       {nan, 1, Outcome::Id},       {1, nan, Outcome::Id},
                       {inf, 1e30f, Outcome::Good}, {-inf, -1e30f, Outcome::Bad}};
    for (const Case& c : cases) {
        ComparisonRecord record{};
        record.firstLoss = c.first;
        record.secondLoss = c.second;
        EXPECT_EQ(classify(record), c.outcome) << c.first << " vs " << c.second;
    }
    // Texts that differ only beyond single precision read as the same value.
    const TextReading outcome = readText("1 2 3 4 8 6 0 => 1 1.00000001 3\n");
    ASSERT_EQ(outcome.records.size(), 1u);
    EXPECT_EQ(classify(outcome.records[0]), Outcome::Id);
}

}  // namespace
