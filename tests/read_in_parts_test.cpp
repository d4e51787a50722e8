// A file read in parts gives exactly what one sequential read gives: the same records, each on
// the same line, the same failure on the same line, the same tallies. The split points are forced
// at every offset of small files built around the records that make a guessed boundary wrong.
#include "read_in_parts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "file_parts.h"
#include "level_tally.h"
#include "level_tally_parts.h"
#include "outcome_tally_parts.h"
#include "run_outcome_test.h"
#include "test_support.h"
#include "work_counters.h"

namespace {

const std::string plain = "1 2 3 1 2 0 1 => 0.5 0.25 1\n";

struct Fixture {
    const char* name;
    std::string text;
};

// Records as the experiments print them, which the reader takes many at a time, ahead of its
// caller: more than one such run, with a record at `odd` (if any) that none of them takes.
std::string printedRecords(int count, int odd, const std::string& oddRecord) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += i == odd ? oddRecord
                         : std::to_string(i % 10) + "\t 1\t " + std::to_string(i % 3) +
                               "\t 1\t 16\t 19\t 1\t =>\t  476.257996  46" +
                               std::to_string(i % 10) + ".687988\t 73.900002\n";
    }
    return text;
}

// Each holds plain records before and after the hard part, so that parts begin on both sides.
const std::vector<Fixture> fixtures = {
    {"printed records", printedRecords(40, -1, "")},
    {"printed records, one spread over lines", printedRecords(40, 35, "1 2 3 1\n2 0 1 => 2 1 1\n")},
    {"printed records, one level out of range",
     printedRecords(40, 37, "1\t 2\t 7\t 1\t 2\t 0\t 1\t =>\t  2.0  1.0\t 1.0\n")},
    {"record spanning lines", plain + "4 1 2\n0 8\n1\n1 =>\n0.5\n 0.75\n\n1\n" + plain +
                                  "2 2 2 2\n 16 2 0 =>\n1 2\n3\n" + plain},
    {"several records on a line",
     plain + "1 1 1 1 4 1 1 => 1 2 3 2 2 2 2 8 2 0 => 3 2 1 3 3 3 0 16 1 1 => 1 1 1\n" + plain +
         "0 0 0 0 32 0 0 => 2 1 0\t9 9 4 2 2 9 1 => 1 2 3\n"},
    {"long white-space runs", plain + std::string(300, ' ') + "\n\n\n\t\t\r\n" +
                                  std::string(70, '\n') + plain + "1 2 3 1 2 0 1" +
                                  std::string(200, ' ') + "=> 0.5" + std::string(90, '\n') +
                                  " 0.25 1\n" + plain + "   \n\n  "},
    {"broken token, lines after it", plain + plain + "1 2 3\n1 x 0 1 => 1 2 3\n" + plain + plain},
    {"broken arrow on a later line", plain + "\n\n" + plain + "1 2 3 1 2 0\n1 -> 1 2 3\n" + plain},
    {"record cut off", plain + plain + "1 2\n3 1 2 0 1 =>\n 0.5"},
    {"level out of range", plain + "\n" + plain + "1 2 7 1 2 0 1 => 2 1 1\n" + plain + plain},
    {"scale out of range", plain + plain + "\n\n1 2 3 1 9 0 1 => 2 1 1\n" + plain},
    {"text after the last record", plain + plain + "end\n"},
    {"only white space", "\n\n   \n\t\n"},
};

// What a reading found: every record with its line, and the failure, if any.
struct Reading {
    std::vector<ComparisonRecord> records;
    std::vector<long> lines;
    std::optional<InputFailure> failure;
};

Reading readRecordsAndLines(ComparisonFile& file) {
    Reading reading;
    ComparisonRecord record;
    while (readRecord(file, record)) {
        reading.records.push_back(record);
        reading.lines.push_back(recordLine(file));
    }
    if (readFailed(file)) {
        reading.failure = readFailure(file);
    }
    return reading;
}

Reading readSequentially(const std::string& path) {
    return readRecordsAndLines(*openComparisonFileQuietly(path.c_str()));
}

Reading readInPartsAt(const std::string& path, const std::vector<std::int64_t>& splitPoints) {
    Reading reading;
    const auto readPart = [](const std::string& partPath, const OpenInput& open) {
        return readRecordsAndLines(*open(partPath.c_str(), fields::all));
    };
    const auto joinPart = [&](const FilePart&, const Reading& part, long lineBase) {
        reading.records.insert(reading.records.end(), part.records.begin(), part.records.end());
        for (const long line : part.lines) {
            reading.lines.push_back(line + lineBase);
        }
        if (part.failure) {
            reading.failure = inFile(*part.failure, lineBase);
            return false;
        }
        return true;
    };
    readInParts<Reading>({path}, partsAt(path, 0, splitPoints), 3, openComparisonFileQuietly,
                         readPart, joinPart);
    return reading;
}

std::string shown(const std::optional<InputFailure>& failure) {
    return failure ? failure->path + ":" + std::to_string(failure->line) + ": " + failure->what
                   : "no failure";
}

void expectSameReading(const Reading& expected, const Reading& found, const std::string& where) {
    ASSERT_EQ(found.records.size(), expected.records.size()) << where;
    for (std::size_t i = 0; i < expected.records.size(); ++i) {
        EXPECT_EQ(std::memcmp(&found.records[i], &expected.records[i], sizeof(ComparisonRecord)), 0)
            << where << ", record " << i;
    }
    EXPECT_EQ(found.lines, expected.lines) << where;
    EXPECT_EQ(shown(found.failure), shown(expected.failure)) << where;
}

// The first split's offsets: every one in a small fixture, and in a long one enough of them to
// fall everywhere in its records (a step that is prime to a record's length), as each placement
// reads the whole file again.
std::int64_t splitStep(std::int64_t size) {
    return size <= 600 ? 1 : 23;
}

// One split at each of those offsets, then two: each with a second one a little after it, where
// the first part's last record may run past both.
std::vector<std::vector<std::int64_t>> splitPlacements(std::int64_t size) {
    std::vector<std::vector<std::int64_t>> placements;
    for (std::int64_t at = 1; at < size; at += splitStep(size)) {
        placements.push_back({at});
        for (const std::int64_t gap : {1, 2, 5, 17, 40}) {
            if (at + gap < size) {
                placements.push_back({at, at + gap});
            }
        }
    }
    return placements;
}

std::string describe(const char* fixture, const std::vector<std::int64_t>& points) {
    std::string text = std::string(fixture) + ", split at";
    for (const std::int64_t point : points) {
        text += " " + std::to_string(point);
    }
    return text;
}

// The records that the reader takes many at a time keep their own lines, in the sequential read
// the others are held against, and a tally's failure at one of them names its line.
TEST(ReadInParts, RecordsReadAheadKeepTheirLines) {
    ScratchDirectory scratch;
    const Reading spread = readSequentially(
        scratch.write("spread.txt", printedRecords(70, 40, "1 2 3 1\n2 0 1 => 2 1 1\n")));
    std::vector<long> lines;
    for (long i = 0; i < 70; ++i) {
        lines.push_back(i <= 40 ? i + 1 : i + 2);
    }
    EXPECT_EQ(spread.lines, lines);
    EXPECT_EQ(shown(spread.failure), "no failure");

    const std::string bad = scratch.write(
        "bad.txt", printedRecords(40, 37, "1\t 2\t 7\t 1\t 2\t 0\t 1\t =>\t  2.0  1.0\t 1.0\n"));
    const LevelField generation{&ComparisonRecord::generation, "generation", 5};
    const std::vector<FieldTally> tally =
        tallyLevelFields({bad}, {generation}, nullptr, openComparisonFileQuietly);
    EXPECT_EQ(shown(tally[0].failure),
              bad + ":38: generation value 7 is outside the levels 0 to 4");
}

TEST(ReadInParts, RecordsLinesAndFailuresAreThoseOfOneSequentialRead) {
    ScratchDirectory scratch;
    for (const Fixture& fixture : fixtures) {
        const std::string path = scratch.write("parts.txt", fixture.text);
        const Reading expected = readSequentially(path);
        for (const auto& points : splitPlacements(static_cast<std::int64_t>(fixture.text.size()))) {
            expectSameReading(expected, readInPartsAt(path, points),
                              describe(fixture.name, points));
            if (HasFailure()) {
                return;  // one placement's mismatch says it all
            }
        }
    }
}

// A run of white space longer than the reader's buffer, over many parts: each part reads its own
// share of it and no more, so the file is read about once (the parts in it, whose first record is
// not where the reading before them stopped, at most once again), not once for every part before
// the run's end. The reading is still the sequential one, a failure after the run on its line.
TEST(ReadInParts, AWhiteSpaceRunOverManyPartsIsReadOnce) {
    ScratchDirectory scratch;
    std::string run;
    for (int i = 0; i < 1'000'000; ++i) {
        run += i % 3 == 0 ? "\n" : i % 3 == 1 ? " \t\n" : "     \r\n";
    }
    // A line of white space longer than a part, too: the parts within it share their start.
    const std::string text = plain + plain + run + plain + std::string(1'500'000, ' ') + run +
                             "1 2 3\n1 x 0 1 => 1 2 3\n";
    const std::string path = scratch.write("blank.txt", text);
    const Reading expected = readSequentially(path);
    ASSERT_EQ(shown(expected.failure),
              path + ":2000005: expected an integer for scale, found \"x\"");
    const auto size = static_cast<std::int64_t>(text.size());
    // Parts of a million bytes, four times the reader's buffer, and for the reading alone parts
    // about as large as it, the splits at other offsets.
    for (const auto& [first, step] : std::vector<std::pair<std::int64_t, std::int64_t>>{
             {1'000'000, 1'000'000}, {777'777, 1'000'003}, {1, 262'147}, {123'456, 300'007}}) {
        std::vector<std::int64_t> points;
        for (std::int64_t at = first; at < size; at += step) {
            points.push_back(at);
        }
        workCounters().bytes = 0;
        expectSameReading(expected, readInPartsAt(path, points), describe("white space", points));
        if (step == 1'000'000) {
            EXPECT_LE(workCounters().bytes.load(), 2 * size);
        }
    }
}

// Both tallies over two files, the second in parts: counts, per-file counts and failures equal.
TEST(ReadInParts, TalliesAreThoseOfOneSequentialRead) {
    ScratchDirectory scratch;
    const std::string first = scratch.write("first.txt", plain + plain);
    const std::vector<LevelField> levels = {{&ComparisonRecord::generation, "generation", 5},
                                            {&ComparisonRecord::balance, "balance", 3},
                                            {&ComparisonRecord::param2, "param2", 0, true},
                                            {&ComparisonRecord::param6, "param6", 0, false, true}};
    for (const Fixture& fixture : fixtures) {
        const std::string second = scratch.write("second.txt", fixture.text);
        const std::vector<std::string> paths = {first, second};
        const std::vector<FieldTally> expected =
            tallyLevelFields(paths, levels, nullptr, openComparisonFileQuietly);
        std::vector<OutcomeTally> expectedOutcomes(2);
        std::optional<FileFailure> expectedFailure;
        for (std::size_t i = 0; i < paths.size() && !expectedFailure; ++i) {
            if (auto failure = tallyOutcomes(paths[i], nullptr, openComparisonFileQuietly,
                                             expectedOutcomes[i])) {
                expectedFailure = FileFailure{i, *failure};
            }
        }
        const auto size = static_cast<std::int64_t>(fixture.text.size());
        for (std::int64_t at = 1; at < size; at += splitStep(size)) {
            std::vector<FilePart> parts = partsAt(first, 0, {});
            const std::vector<FilePart> split = partsAt(second, 1, {at});
            parts.insert(parts.end(), split.begin(), split.end());
            const std::string where = describe(fixture.name, {at});

            const std::vector<FieldTally> found = tallyLevelFieldsInParts(
                paths, levels, nullptr, openComparisonFileQuietly, parts, 2);
            for (std::size_t k = 0; k < levels.size(); ++k) {
                EXPECT_EQ(shown(found[k].failure), shown(expected[k].failure)) << where;
                if (!expected[k].failure) {
                    EXPECT_EQ(found[k].tally.recordCount, expected[k].tally.recordCount) << where;
                    EXPECT_EQ(found[k].tally.fileRecords, expected[k].tally.fileRecords) << where;
                    EXPECT_EQ(found[k].tally.levelTotal, expected[k].tally.levelTotal) << where;
                    EXPECT_EQ(found[k].tally.levelGood, expected[k].tally.levelGood) << where;
                    EXPECT_EQ(found[k].tally.levelValues, expected[k].tally.levelValues) << where;
                }
            }

            std::vector<OutcomeTally> outcomes;
            const auto failure =
                tallyOutcomeFilesInParts(paths, openComparisonFileQuietly, parts, 2, outcomes);
            EXPECT_EQ(failure.has_value(), expectedFailure.has_value()) << where;
            if (failure && expectedFailure) {
                EXPECT_EQ(failure->file, expectedFailure->file) << where;
                EXPECT_EQ(shown(failure->failure), shown(expectedFailure->failure)) << where;
            }
            const std::size_t complete = expectedFailure ? expectedFailure->file : paths.size();
            for (std::size_t i = 0; i < complete; ++i) {
                EXPECT_EQ(std::memcmp(&outcomes[i], &expectedOutcomes[i], sizeof(OutcomeTally)), 0)
                    << where << ", file " << i;
            }
            if (HasFailure()) {
                return;
            }
        }
    }
}

// A file renamed over the path after its parts were planned (as a tool that writes a new
// version beside the old and renames it does) is not read as parts of two files joined: the
// reading fails at the path, with no line, whichever part finds the other file first.
TEST(ReadInParts, AFileReplacedAfterThePlanFails) {
    ScratchDirectory scratch;
    const std::string record = "1 2 3 1 2 0 1 => 2 1 1\n";
    std::string text;
    for (int i = 0; i < 40; ++i) {
        text += record;
    }
    const std::string path = scratch.write("run.txt", text);
    const std::string newer = scratch.write("newer.txt", text);
    for (const std::vector<std::int64_t>& points :
         std::vector<std::vector<std::int64_t>>{{1}, {230, 460, 690}}) {
        SCOPED_TRACE(describe("40 records", points));
        const std::vector<FilePart> parts = partsAt(path, 0, points);
        ASSERT_EQ(std::rename(newer.c_str(), path.c_str()), 0);
        Reading reading;
        readInParts<std::optional<InputFailure>>(
            {path}, parts, 3, openComparisonFileQuietly,
            [](const std::string& partPath, const OpenInput& open) {
                return readRecordsAndLines(*open(partPath.c_str(), fields::all)).failure;
            },
            [&](const FilePart&, const std::optional<InputFailure>& failure, long) {
                reading.failure = failure;
                return !failure;
            });
        EXPECT_EQ(shown(reading.failure),
                  path + ":0: replaced while read: another file is at this path now");
        scratch.write("newer.txt", text);
    }
}

// A part that a thread could not read (memory ran out) ends the run only where the joining
// reaches it: a failure in an earlier part is still the one reported, as one reading in order
// reports it, however late that part's reading ends. Here the first part ends only once the
// third has run out of memory.
TEST(ReadInParts, AnEarlierFailureComesBeforeALaterPartThatRanOutOfMemory) {
    ScratchDirectory scratch;
    const std::string record = "1 2 3 1 2 0 1 => 2 1 1\n";  // 23 bytes
    std::string text;
    for (int i = 0; i < 30; ++i) {
        text += record;
    }
    const std::string good = scratch.write("good.txt", text);
    const std::string bad = scratch.write("bad.txt", text.replace(54, 1, "x"));
    for (const std::string& path : {bad, good}) {
        SCOPED_TRACE(path);
        std::mutex mutex;
        std::condition_variable changed;
        bool outOfMemory = false;
        std::optional<InputFailure> failure;
        const auto readPart = [&](const std::string& partPath, const OpenInput& open) {
            std::unique_ptr<ComparisonFile> file = open(partPath.c_str(), fields::all);
            if (file->offset() >= 460) {
                const std::lock_guard<std::mutex> lock(mutex);
                outOfMemory = true;
                changed.notify_all();
                throw std::bad_alloc();
            }
            if (file->offset() == 0) {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait_for(lock, std::chrono::seconds(10), [&] { return outOfMemory; });
            }
            return readRecordsAndLines(*file).failure;
        };
        const auto joinPart = [&](const FilePart&, const std::optional<InputFailure>& found,
                                  long lineBase) {
            if (found) {
                failure = inFile(*found, lineBase);
            }
            return !found;
        };
        bool thrown = false;
        try {
            readInParts<std::optional<InputFailure>>({path}, partsAt(path, 0, {230, 460}), 3,
                                                     openComparisonFileQuietly, readPart, joinPart);
        } catch (const std::bad_alloc&) {
            thrown = true;
        }
        if (path == bad) {
            EXPECT_FALSE(thrown);
            EXPECT_EQ(shown(failure), bad + ":3: expected an integer for scale, found \"x\"");
        } else {
            EXPECT_TRUE(thrown);
            EXPECT_EQ(shown(failure), "no failure");
        }
    }
}

// The guesses: each part starts at a line start at or after its split point, a part without one
// before the next split point shares the next one's start, and the parts tile the file.
TEST(FileParts, PartsBeginAtTheFirstLineStartAtOrAfterEachSplitPoint) {
    ScratchDirectory scratch;
    const std::string path = scratch.write("lines.txt", "ab\ncd\n\nefghij\nk");
    struct Case {
        std::vector<std::int64_t> points;
        std::vector<std::int64_t> starts;
    };
    const std::vector<Case> cases = {
        {{}, {0}},
        {{1}, {0, 3}},
        {{3}, {0, 3}},
        {{4}, {0, 6}},
        {{6}, {0, 6}},
        {{7, 8}, {0, 7, 14}},
        {{8, 9, 14}, {0, 14, 14, 14}},
        {{14}, {0, 14}},
        {{15, 99}, {0}},
    };
    for (const Case& c : cases) {
        const std::vector<FilePart> parts = partsAt(path, 0, c.points);
        std::vector<std::int64_t> starts;
        for (std::size_t k = 0; k < parts.size(); ++k) {
            starts.push_back(parts[k].start);
            EXPECT_EQ(parts[k].stop, k + 1 < parts.size() ? parts[k + 1].start : 15);
            EXPECT_EQ(parts[k].firstOfFile, k == 0);
            EXPECT_EQ(parts[k].lastOfFile, k + 1 == parts.size());
        }
        EXPECT_EQ(starts, c.starts) << describe("lines", c.points);
    }
    EXPECT_TRUE(partsAt("-", 0, {3}).front().whole);
    EXPECT_TRUE(partsAt(scratch.path(), 0, {3}).front().whole);  // not a regular file
}

}  // namespace
