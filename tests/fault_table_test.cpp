// Every program against every kind of broken input and broken output: the standard output, the
// exit status and the standard error of each run. Where a run succeeds, its output is what the
// plain C reference prints for the same files, and standard error is empty.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "programs_under_test.h"
#include "test_support.h"

namespace {

// Valid records in every level of every program, all five scale values.
std::string validRecords() {
    std::string text;
    for (int i = 0; i < 30; ++i) {
        // The scale 2 << (i % 5) runs through 2, 4, 8, 16 and 32. The first real is 0.25, 1.25,
        // 2.25 or 3.25, so it falls on both sides of the 1.5 after it.
        text += std::to_string(i % 7) + "\t " + std::to_string(i % 11) + "\t " +
                std::to_string(i % 5) + "\t " + std::to_string(i % 3) + "\t " +
                std::to_string(2 << (i % 5)) + "\t 9\t " + std::to_string(i % 2) + "\t =>\t  " +
                std::to_string(i % 4) + ".25  1.5\t 0.1\n";
    }
    return text;
}

// A record with `field` (1 to 7) set to `value`, all else valid.
std::string recordWith(int field, const std::string& value) {
    std::string text;
    const char* const valid[] = {"1", "2", "3", "1", "8", "6", "1"};
    for (int f = 1; f <= 7; ++f) {
        // `field` counts from 1, the array from 0: recordWith(5, "12") begins "1\t 2\t 3\t 1\t
        // 12\t 6\t 1\t =>". The value is text, so a number too large for an int can be written
        // too.
        text += (f == field ? value : std::string(valid[f - 1])) + "\t ";
    }
    return text + "=>\t  2.5  1.5\t 0.5\n";
}

// What to do to the program's last input path, and what must come of it.
struct Fault {
    // Becomes part of the GoogleTest name, so it must be unique among the rows and hold only
    // letters, digits and underscores. The test body also looks for "NamedPipe".
    std::string name;
    std::function<void(const ScratchDirectory&, const std::string& path)> make;
    // Standard error for a program, with "{program}" and "{path}" replaced; empty if the run
    // succeeds.
    std::function<std::string(const Program&)> err;
};

// `rest` brings its own colon because a failure to open has no line number, while the others put
// ":31: " or the like straight after the path.
std::string failure(const Program& program, const std::string& rest) {
    return program.name + ": " + program.paths.back() + rest + "\n";
}

void write(const ScratchDirectory& dir, const std::string& path, const std::string& text) {
    dir.write(path, text);
}

std::vector<Fault> faults() {
    // In the Directory row, writing path + "/x" makes the path itself a directory. Linux lets a
    // directory be opened for reading and fails only the read, hence an error with a line number
    // where Missing has none.
    std::vector<Fault> rows = {
        {"Missing", [](const ScratchDirectory&, const std::string&) {},
         [](const Program& p) { return failure(p, ": cannot open: No such file or directory"); }},
        {"Directory",
         [](const ScratchDirectory& dir, const std::string& path) { dir.write(path + "/x", ""); },
         [](const Program& p) { return failure(p, ":1: read error: Is a directory"); }},
        {"Empty",
         [](const ScratchDirectory& dir, const std::string& path) { write(dir, path, ""); },
         [](const Program&) { return std::string(); }},
        {"WhiteSpaceOnly",
         [](const ScratchDirectory& dir, const std::string& path) {
             // The six characters that isspace accepts in the C locale. Alone they must count as
             // no records, not as a record cut off.
             write(dir, path, "\n \t\r\n\v\f\n");
         },
         [](const Program&) { return std::string(); }},
        {"BrokenToken",
         [](const ScratchDirectory& dir, const std::string& path) {
             // The fourth field is 4, outside the balance levels 0 to 2, yet the token is what
             // must be reported, even by a program that ranks by balance: the record's form is
             // checked before its levels.
             write(dir, path, validRecords() + "1 2 3 4 8 6 0 =< 1 2 3\n");
         },
         [](const Program& p) {
             return failure(p, ":31: expected \"=>\" after initialisation, found \"=<\"");
         }},
        {"HeaderLine",
         [](const ScratchDirectory& dir, const std::string& path) {
             write(dir, path, "param1 param2 generation\n" + validRecords());
         },
         [](const Program& p) {
             return failure(p, ":1: expected an integer for param1, found \"param1\"");
         }},
        {"TextAfterLastRecord",
         [](const ScratchDirectory& dir, const std::string& path) {
             write(dir, path, validRecords() + "\n-- end --\n");
         },
         [](const Program& p) {
             return failure(p, ":32: expected an integer for param1, found \"--\"");
         }},
        {"IntegerOutOfRange",
         [](const ScratchDirectory& dir, const std::string& path) {
             // One below the smallest 32-bit integer, -2147483648.
             write(dir, path, validRecords() + recordWith(6, "-2147483649"));
         },
         [](const Program& p) {
             return failure(p, ":31: param6 \"-2147483649\" is outside the 32-bit integer range");
         }},
        {"UnexpectedScaleAfterValidRecords",
         [](const ScratchDirectory& dir, const std::string& path) {
             // The valid records at the end matter to programs that accept the 12: their output
             // must match the reference, so they have to read on past it.
             write(dir, path, validRecords() + recordWith(5, "12") + validRecords());
         },
         [](const Program& p) {
             return !p.ranksLevels()
                        ? std::string()
                        : failure(p, ":31: unexpected scale value 12 (expected 2, 4, 8, 16 or 32)");
         }},
        {"NamedPipe",
         [](const ScratchDirectory& dir, const std::string& path) {
             write(dir, path, validRecords());  // replaced by a pipe for the program's run
         },
         [](const Program&) { return std::string(); }},
    };
    // A record has eleven fields, so cuts of 1 to 10 leave out at least one. A cut of 0 would be a
    // valid file. The space after each field ends its token, so what is missing is the whole next
    // field.
    for (int cut = 1; cut <= 10; ++cut) {
        const char* const fields[] = {"1", "2", "3", "1", "8", "6", "1", "=>", "2.5", "1.5"};
        std::string partial;
        for (int f = 0; f < cut; ++f) {
            partial += std::string(fields[f]) + " ";
        }
        rows.push_back({"CutOffBefore" + std::to_string(cut + 1),
                        [partial](const ScratchDirectory& dir, const std::string& path) {
                            write(dir, path, validRecords() + partial);
                        },
                        [cut](const Program& p) {
                            // Index cut - 1 names the field after the last one present: with cut 8
                            // the text ends in "=> " and entry 7 describes the ninth field.
                            return failure(p, ":31: record cut off: expected " +
                                                  std::string(expectedAfterCutOff[cut - 1]) +
                                                  ", found the end of the file");
                        }});
    }
    rows.push_back({"CutOffInsideToken",
                    [](const ScratchDirectory& dir, const std::string& path) {
                        // No space follows, so the file ends within the token. That is reported as
                        // a wrong token, not as a record cut off.
                        write(dir, path, validRecords() + "1 2 3 1 8 6 1 =");
                    },
                    [](const Program& p) {
                        return failure(p, ":31: expected \"=>\" after initialisation, found \"=\"");
                    }});
    // A level outside the range of one level field: a failure for the programs that rank by it,
    // a record like any other for the rest.
    const struct {
        int field;
        const char* name;
        int levels;
    } levelFields[] = {{3, "generation", 5}, {4, "balance", 3}, {7, "initialisation", 2}};
    for (const auto& level : levelFields) {
        // The first value past either end: for generation 5 and -1, around the levels 0 to 4.
        for (const int value : {level.levels, -1}) {
            // Copied so that the lambdas can hold them by value: they run after this function has
            // returned and `levelFields` is gone.
            const int field = level.field;
            const std::string name = level.name;
            const int levels = level.levels;
            rows.push_back(
                {std::string("Level") + (value < 0 ? "Negative" : "TooHigh") + "In" + name,
                 [field, value](const ScratchDirectory& dir, const std::string& path) {
                     write(dir, path, validRecords() + recordWith(field, std::to_string(value)));
                 },
                 [field, value, name, levels](const Program& p) {
                     // levelField uses the same numbering as recordWith, so a program fails only
                     // on the field it ranks by and must match the reference on the other two.
                     if (p.levelField != field) {
                         return std::string();
                     }
                     return failure(p, ":31: " + name + " value " + std::to_string(value) +
                                           " is outside the levels 0 to " +
                                           std::to_string(levels - 1));
                 }});
        }
    }
    return rows;
}

struct Row {
    Program program;
    Fault fault;
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.program.name << "/" << row.fault.name;
}

std::vector<Row> rows() {
    std::vector<Row> all;
    for (const Program& program : programs) {
        for (const Fault& fault : faults()) {
            all.push_back({program, fault});
        }
    }
    return all;
}

// Covers the last path as well, since a program prints the notice for a path before it tries to
// open it.
std::string notices(const Program& program) {
    std::string text;
    for (const std::string& path : program.paths) {
        text += "Opening file:" + path + "\nPlease wait...\n";
    }
    return text;
}

// Feeds `text` into the named pipe at `path` while the program reads it.
class PipeWriter {
  public:
    PipeWriter(const std::string& path, std::string text) : text_(std::move(text)) {
        // The fault has left a regular file here, and mkfifo fails on a name that exists.
        std::remove(path.c_str());
        ::mkfifo(path.c_str(), 0600);
        // Opening a pipe for writing blocks until a reader opens it, so on the caller's thread it
        // would hang before the program starts. The thread reads text_ through `this`, which is
        // set by now and must stay in place until the join.
        thread_ = std::thread([path, this] {
            std::FILE* out = std::fopen(path.c_str(), "w");
            if (out != nullptr) {
                std::fwrite(text_.data(), 1, text_.size(), out);
                // Closing the only writing end is what gives the reader its end of file.
                std::fclose(out);
            }
        });
    }
    // Destroying a thread that is still joinable would end the test process. The join waits for
    // the writer, so the program must have opened the pipe by then.
    ~PipeWriter() { thread_.join(); }

  private:
    std::string text_;
    std::thread thread_;
};

class FaultTable : public ::testing::TestWithParam<Row> {};

TEST_P(FaultTable, OutputStatusAndDiagnostic) {
    const Program& program = GetParam().program;
    const Fault& fault = GetParam().fault;
    ScratchDirectory dir;
    // Leaves out the last path, which the fault fills or leaves missing. Writing i + 1 < size
    // avoids the unsigned wrap of size - 1.
    for (std::size_t i = 0; i + 1 < program.paths.size(); ++i) {
        dir.write(program.paths[i], validRecords());
    }
    fault.make(dir, program.paths.back());
    const std::string err = fault.err(program);
    // The expected diagnostic picks the branch: a failure is checked against fixed texts, and the
    // reference is run only where success is expected.
    if (!err.empty()) {
        const ProgramRun run = runProgram(program.binary(), dir.path());
        EXPECT_EQ(run.out, notices(program) + "Problem: stopping\n");
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.err, err);
        return;
    }
    // Must come before the pipe is made: the reference reads the same path while it is still a
    // regular file.
    const ProgramRun expected =
        runProgram(program.reference(), dir.path(), program.referenceArguments());
    ASSERT_EQ(expected.status, 0);
    ProgramRun run;
    if (fault.name == "NamedPipe") {
        const std::string path = dir.path() + "/" + program.paths.back();
        // The file is read back before the constructor's body removes it. The writer lives to the
        // end of this block, so it is joined after the run.
        PipeWriter writer(path, readWholeFile(path));
        run = runProgram(program.binary(), dir.path());
    } else {
        run = runProgram(program.binary(), dir.path());
    }
    EXPECT_EQ(run.out, expected.out);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, FaultTable, ::testing::ValuesIn(rows()),
                         [](const auto& info) {
                             return info.param.program.name + "_" + info.param.fault.name;
                         });

// The first path missing: nothing but its notice before the stop.
TEST(FaultTable, FirstPathMissing) {
    // The directory is empty, so no path exists, yet only the first may be named: the program
    // stops there and does not go on to the next.
    for (const Program& program : programs) {
        ScratchDirectory dir;
        const ProgramRun run = runProgram(program.binary(), dir.path());
        EXPECT_EQ(run.out,
                  "Opening file:" + program.paths[0] + "\nPlease wait...\nProblem: stopping\n");
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.err, program.name + ": " + program.paths[0] +
                               ": cannot open: No such file or directory\n");
    }
}

// A report that cannot be written is a failure, not a success.
TEST(FaultTable, StandardOutputThatCannotBeWritten) {
    for (const Program& program : programs) {
        ScratchDirectory dir;
        // With valid input everywhere, the output is the only thing left that can fail.
        for (const std::string& path : program.paths) {
            dir.write(path, validRecords());
        }
        // Writes to /dev/full fail with ENOSPC, as on a full disk.
        const ProgramRun full = runProgramWithOutput(program.binary(), dir.path(), ">/dev/full");
        EXPECT_EQ(full.status, 255) << program.name;
        EXPECT_EQ(full.err,
                  program.name + ": standard output: write error: No space left on device\n");
        // The shell closes descriptor 1 before the program starts, so writing to it gives EBADF.
        const ProgramRun closed = runProgramWithOutput(program.binary(), dir.path(), ">&-");
        EXPECT_EQ(closed.status, 255) << program.name;
        EXPECT_EQ(closed.err,
                  program.name + ": standard output: write error: Bad file descriptor\n");
    }
}

}  // namespace
