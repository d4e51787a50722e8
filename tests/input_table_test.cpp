// Every program against the plain C reference on a table of inputs that the generated families
// leave out: how the files end, which levels and scale values hold records, how many records meet
// the simulation, files larger than a read, paths that are not plain files, and a command line
// given for nothing. Standard output and the exit status must be the reference's, byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "built_programs.h"
#include "programs_under_test.h"
#include "test_support.h"

namespace {

// The position of `path` among the paths of its family (0 to 3), or 0 for an outcome-test file.
int positionInFamily(const std::string& path) {
    for (const Program& program : programs) {
        for (std::size_t i = 0; i < program.paths.size(); ++i) {
            if (program.paths[i] == path) {
                return static_cast<int>(i);
            }
        }
    }
    return 0;
}

// One record; `ending` is what follows the third real.
std::string inputRecord(int generation, int balance, int initialisation, int scale,
                        const char* first, const char* second, const char* ending = "\n") {
    return "1\t 2\t " + std::to_string(generation) + "\t " + std::to_string(balance) + "\t " +
           std::to_string(scale) + "\t 6\t " + std::to_string(initialisation) + "\t =>\t  " +
           first + "  " + second + "\t 0.5" + ending;
}

// The losses of a Good, a Bad and an Id record, by i mod 3.
const char* firstLoss(int i) {
    return i % 3 == 0 ? "2" : i % 3 == 1 ? "0.5" : "nan";
}

// `count` records of scale value `scale`, outcomes and levels taken in turn from `i`.
std::string scaleRecords(int scale, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += inputRecord(i % 5, i % 3, i % 2, scale, firstLoss(i * 7 / 5), "1");
    }
    return text;
}

struct InputCase {
    std::string name;
    // The text of the file at `path`, one of the program's paths.
    std::function<std::string(const std::string& path)> content;
    // Done to the directory after the program's files are written; may be empty.
    std::function<void(const ScratchDirectory& dir, const Program& program)> prepare;
    std::string arguments;  // given to our program, never to the reference
    bool unprivileged = false;
    // What the program prints on standard error: nothing, or the diagnostic of its failure.
    std::function<std::string(const Program&)> err;
};

std::string noError(const Program&) {
    return "";
}

// A record of every outcome and of every level of every field, all five scale values.
std::string validRecords(int seed) {
    std::string text;
    for (int i = 0; i < 30; ++i) {
        const int k = i + seed;
        text += inputRecord(k % 5, k % 3, k % 2, 2 << (k % 5), firstLoss(k), "1");
    }
    return text;
}

// A file of `records` records in `layout`, from make_comparison_file; made once for each seed.
std::string generated(const std::string& layout, int records, int seed) {
    static std::map<int, std::string> made;
    if (const auto found = made.find(seed); found != made.end()) {
        return found->second;
    }
    ScratchDirectory dir;
    const std::string target = dir.path() + "/generated.txt";
    const ProgramRun run =
        runProgram(makeComparisonFile, dir.path(),
                   "--seed " + std::to_string(seed) + " --records " + std::to_string(records) +
                       " --layout " + layout + " " + quoted(target));
    EXPECT_EQ(run.status, 0) << run.err;
    return made[seed] = readWholeFile(target);
}

// `command` run as a user who owns none of the files where the tests run as root, who may read
// any file; elsewhere `command` as it is.
std::string withoutPrivileges(const std::string& command) {
    return ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " + command
                            : command;
}

std::vector<InputCase> inputCases() {
    return {
        {"ArgumentsAreIgnored",
         [](const std::string& path) { return validRecords(static_cast<int>(path.size())); },
         nullptr, "--help -x 'a b' EM2/my_test_comp_loss.txt missing.txt", false, noError},
        // The last record of each file ends in another way, or not at all.
        {"NoFinalLineFeed",
         [](const std::string& path) {
             const char* const endings[] = {"", "\r", " \t", "\r\n"};
             return validRecords(3) +
                    inputRecord(4, 2, 1, 32, "0.5", "0.25", endings[positionInFamily(path)]);
         },
         nullptr, "", false, noError},
        // Records in the highest level of every field only: the empty levels tie ahead of it.
        // The outcome tests see one Bad record, of the last scale value.
        {"OnlyTheHighestLevelAndScale",
         [](const std::string&) { return inputRecord(4, 2, 1, 32, "1", "2"); }, nullptr, "", false,
         noError},
        // One outcome per scale value, or two: ratios of 0, +infinity and NaN for the simulation,
        // shares of 100 and 0 for the levels.
        {"OneOutcomePerScale",
         [](const std::string&) {
             std::string text;
             for (int i = 0; i < 12; ++i) {
                 text += inputRecord(i % 5, i % 3, i % 2, 2, "2", "1") +
                         inputRecord(i % 5, i % 3, i % 2, 4, "1", "2") +
                         inputRecord(i % 5, i % 3, i % 2, 8, "1", "1") +
                         inputRecord(0, 0, 0, 16, i % 2 ? "2" : "nan", "1") +
                         inputRecord(4, 2, 1, 32, i % 2 ? "-1" : "-0", "0");
             }
             return text;
         },
         nullptr, "", false, noError},
        // Record counts on either side of where the simulation changes the way it draws (8 or 16
        // lanes, blocks of the generator), in calls that continue one sequence.
        {"SimulationThresholds",
         [](const std::string&) {
             return scaleRecords(2, 127) + scaleRecords(4, 255) + scaleRecords(8, 4095) +
                    scaleRecords(16, 8193) + scaleRecords(32, 1);
         },
         nullptr, "", false, noError},
        // Files many times as long as one read, in the layout with every spelling.
        {"SeveralReadsPerFile",
         [](const std::string& path) {
             return generated("exotic", 25000,
                              31 + 4 * static_cast<int>(path.size()) + positionInFamily(path));
         },
         nullptr, "", false, noError},
        // The last path of every program is a character device that holds nothing.
        {"CharacterDevice",
         [](const std::string& path) { return validRecords(static_cast<int>(path.size())); },
         [](const ScratchDirectory& dir, const Program& program) {
             const std::string last = dir.path() + "/" + program.paths.back();
             ::unlink(last.c_str());
             ASSERT_EQ(::symlink("/dev/null", last.c_str()), 0);
         },
         "", false, noError},
        // The last path of every program is a file that its user may not read.
        {"Unreadable",
         [](const std::string& path) { return validRecords(static_cast<int>(path.size())); },
         [](const ScratchDirectory& dir, const Program& program) {
             // Only the file is closed to the user: the folders on the way stay open.
             ::chmod(dir.path().c_str(), 0755);
             for (const std::string& path : program.paths) {
                 const std::string folder = dir.path() + "/" + path.substr(0, path.rfind('/') + 1);
                 ::chmod(folder.c_str(), 0755);
             }
             ::chmod((dir.path() + "/" + program.paths.back()).c_str(), 0);
         },
         "", true,
         [](const Program& program) {
             return program.name + ": " + program.paths.back() +
                    ": cannot open: Permission denied\n";
         }},
    };
}

struct InputRow {
    Program program;
    InputCase input;
};

void PrintTo(const InputRow& row, std::ostream* os) {
    *os << row.program.name << "/" << row.input.name;
}

std::vector<InputRow> inputRows() {
    std::vector<InputRow> all;
    for (const InputCase& input : inputCases()) {
        for (const Program& program : programs) {
            all.push_back({program, input});
        }
    }
    return all;
}

class InputTable : public ::testing::TestWithParam<InputRow> {};

TEST_P(InputTable, SameOutputAndStatusAsReference) {
    const Program& program = GetParam().program;
    const InputCase& input = GetParam().input;
    ScratchDirectory dir;
    for (const std::string& path : program.paths) {
        dir.write(path, input.content(path));
    }
    if (input.prepare) {
        input.prepare(dir, program);
    }
    std::string ours = programCommand(program.binary()) + " " + input.arguments;
    std::string reference =
        programCommand(program.reference()) + " " + program.referenceArguments();
    if (input.unprivileged) {
        if (runShell(dir.path(), withoutPrivileges("test -x " + quoted(program.binary()) +
                                                   " -a -x " + quoted(program.reference())))
                .status != 0) {
            GTEST_SKIP() << "no unprivileged user who may run the programs";
        }
        ours = withoutPrivileges(ours);
        reference = withoutPrivileges(reference);
    }
    const ProgramRun expected = runShell(dir.path(), reference);
    const ProgramRun actual = runShell(dir.path(), ours);
    EXPECT_EQ(actual.out, expected.out);
    EXPECT_EQ(actual.status, expected.status);
    EXPECT_EQ(actual.err, input.err(program));
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, InputTable, ::testing::ValuesIn(inputRows()),
                         [](const auto& info) {
                             return info.param.program.name + "_" + info.param.input.name;
                         });

}  // namespace
