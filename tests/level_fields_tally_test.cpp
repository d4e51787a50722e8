// Several fields tallied in one reading give, field by field, what a tally of that field alone
// gives: the same counts, and the same failure at the same record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "level_tally.h"
#include "test_support.h"

namespace {

// A record with the given generation, balance, initialisation and scale; Good if `good`.
std::string record(int generation, int balance, int initialisation, bool good = true, int scale = 8,
                   int param6 = 6) {
    // The first real is 2.5 or 0.5 against a second of 1.5, which makes the record Good or Bad.
    // The second field is fixed at 2, so the tally of param2 meets a single value.
    return "1\t 2\t " + std::to_string(generation) + "\t " + std::to_string(balance) + "\t " +
           std::to_string(scale) + "\t " + std::to_string(param6) + "\t " +
           std::to_string(initialisation) + "\t =>\t  " + (good ? "2.5" : "0.5") + "  1.5\t 0.5\n";
}

// Three lines, with the levels at both ends of each range and the second record Bad. It must be
// defined before `fieldsCases`, whose initialisers copy it.
const std::string valid = record(0, 0, 0) + record(4, 2, 1, false) + record(2, 1, 0);

struct FieldsCase {
    const char* name;
    std::vector<std::string> files;  // their contents
    // An index into `files`. The entry there must still exist, though its text is not used, so
    // that the paths keep their numbers.
    int absent = -1;                 // the file that is not there, if any
};

const FieldsCase fieldsCases[] = {
    {"AllValid", {valid, valid + record(3, 1, 1, false, 32, 90)}},
    {"BalanceOutOfRangeStopsOnlyBalance", {valid, record(1, 1, 1) + record(1, 3, 1) + valid}},
    {"EachFieldAtItsOwnRecord", {record(7, 0, 0) + valid, valid + record(0, 5, 1), valid}},
    {"ScaleStopsTheFieldsStillCounting",
     {valid + record(1, 9, 0), valid + record(1, 1, 1, true, 3)}},
    {"BrokenRecordStopsTheRest", {valid + record(0, 0, 2), valid + "1 2 3 4 8 6 0 -> 1 2 3\n"}},
    {"EveryFieldOnOneRecord", {valid, record(5, 3, 2) + valid}},
    {"MissingFile", {valid, "", valid}, 1},
    {"Empty", {"", ""}},
};

void PrintTo(const FieldsCase& c, std::ostream* out) {
    *out << c.name;
}

class LevelFieldsTally : public ::testing::TestWithParam<FieldsCase> {};

TEST_P(LevelFieldsTally, EachFieldAsIfTalliedAlone) {
    ScratchDirectory dir;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < GetParam().files.size(); ++i) {
        const std::string name = "file" + std::to_string(i) + ".txt";
        // The absent file gets a path but is not written, so opening it fails.
        paths.push_back(static_cast<int>(i) == GetParam().absent
                            ? dir.path() + "/" + name
                            : dir.write(name, GetParam().files[i]));
    }
    // This field and the next give 0 as their number of levels and set a flag instead, so the
    // comparison also covers fields without a fixed range. Only AllValid has a second value of
    // param6, the 90.
    LevelField automatic{&ComparisonRecord::param6, "param6", 0};
    automatic.automaticCount = true;
    LevelField seen{&ComparisonRecord::param2, "param2", 0};
    seen.seenLevels = true;
    const std::vector<LevelField> levels = {
        {&ComparisonRecord::generation, "generation", 5},
        {&ComparisonRecord::balance, "balance", 3},
        {&ComparisonRecord::initialisation, "initialisation", 2},
        automatic,
        seen};
    const std::vector<FieldTally> together =
        tallyLevelFields(paths, levels, nullptr, openComparisonFileQuietly);
    // The results are matched to `levels` by position, so a wrong size has to stop the test before
    // the loop indexes them.
    ASSERT_EQ(together.size(), levels.size());
    for (std::size_t k = 0; k < levels.size(); ++k) {
        SCOPED_TRACE(levels[k].name);
        LevelTally alone;
        // A fresh tally for each field, filled by a separate reading of the same paths.
        const auto failure =
            tallyLevels(paths, levels[k], nullptr, openComparisonFileQuietly, alone);
        // Fatal on a mismatch, because the lines below dereference both failures.
        ASSERT_EQ(together[k].failure.has_value(), failure.has_value());
        if (failure) {
            EXPECT_EQ(together[k].failure->path, failure->path);
            EXPECT_EQ(together[k].failure->line, failure->line);
            EXPECT_EQ(together[k].failure->what, failure->what);
            // After a failure only the failure is compared, not the counts gathered before it.
            continue;
        }
        EXPECT_EQ(together[k].tally.recordCount, alone.recordCount);
        EXPECT_EQ(together[k].tally.fileRecords, alone.fileRecords);
        EXPECT_EQ(together[k].tally.levelTotal, alone.levelTotal);
        EXPECT_EQ(together[k].tally.levelGood, alone.levelGood);
        EXPECT_EQ(together[k].tally.levelValues, alone.levelValues);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LevelFieldsTally, ::testing::ValuesIn(fieldsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The fixture holds what the table claims: balance fails alone, the others count every record.
TEST(LevelFieldsTally, OneFieldOutOfRangeLeavesTheOthersWhole) {
    ScratchDirectory dir;
    const std::vector<std::string> paths = {dir.write("a.txt", valid),
                                            dir.write("b.txt", record(1, 3, 1) + valid)};
    const std::vector<FieldTally> tallies =
        tallyLevelFields(paths,
                         {{&ComparisonRecord::generation, "generation", 5},
                          {&ComparisonRecord::balance, "balance", 3}},
                         nullptr, openComparisonFileQuietly);
    ASSERT_TRUE(tallies[1].failure.has_value());
    EXPECT_EQ(tallies[1].failure->line, 1);
    EXPECT_EQ(tallies[1].failure->what, "balance value 3 is outside the levels 0 to 2");
    ASSERT_FALSE(tallies[0].failure.has_value());
    EXPECT_EQ(tallies[0].tally.recordCount, 7);
    EXPECT_EQ(tallies[0].tally.fileRecords, (std::vector<std::int64_t>{3, 4}));
    // `valid` holds generations 0, 4 and 2 and is read twice, which gives 2 for each of them. The
    // extra record adds 1 to generation 1, and no record has generation 3.
    EXPECT_EQ(tallies[0].tally.levelTotal, (std::vector<std::int64_t>{2, 1, 2, 0, 2}));
    // As the totals, but for generation 4, whose two records are both Bad.
    EXPECT_EQ(tallies[0].tally.levelGood, (std::vector<std::int64_t>{2, 1, 2, 0, 0}));
}

}  // namespace
