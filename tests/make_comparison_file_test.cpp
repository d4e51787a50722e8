// make_comparison_file's command line: --help, and a usage line with status 2 for every mistake.
#include <gtest/gtest.h>

#include <string>

#include "built_programs.h"
#include "test_support.h"

namespace {

// Runs the generator with one command line at a time and checks both output streams, the exit
// status and, except for --help, what lies in f.txt. Help goes to standard output with status 0;
// every listed mistake leaves standard output empty and puts one line on standard error. Each run
// gets its own scratch directory, so nothing carries over.
TEST(MakeComparisonFileArguments, Help) {
    ScratchDirectory dir;
    const ProgramRun run = runProgram(makeComparisonFile, dir.path(), "--help");
    EXPECT_EQ(run.out.rfind("usage: make_comparison_file [--records N]", 0), 0u);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

// A near miss such as 'vareid' gets a suggestion, while 'fancy' gets the list of choices. The
// twenty nines exceed 2^64 - 1, so overflow is reported like any other bad number.
TEST(MakeComparisonFileArguments, UsageErrors) {
    const struct {
        const char* arguments;
        // The part of the message between the program name and the closing hint to --help.
        const char* what;
    } cases[] = {
        {"--records -1 f.txt", "--records: expected a whole number, 0 or more, found '-1'"},
        {"--records 12x f.txt", "--records: expected a whole number, 0 or more, found '12x'"},
        {"--records '' f.txt", "--records: expected a whole number, 0 or more, found ''"},
        {"--records 99999999999999999999 f.txt",
         "--records: expected a whole number, 0 or more, found '99999999999999999999'"},
        {"--seed x f.txt", "--seed: expected a whole number, 0 or more, found 'x'"},
        {"--seed= f.txt", "--seed: expected a whole number, 0 or more, found ''"},
        {"--layout fancy f.txt", "--layout: unknown layout 'fancy' (documented, varied or exotic)"},
        {"--layout vareid f.txt", "--layout: unknown layout 'vareid'; did you mean 'varied'?"},
        {"--records 5", "no output path"},
        {"a.txt b.txt", "one output path, not 2"},
        {"--records", "--records needs a value"},
        {"--records 5 --records 6 f.txt", "--records given twice"},
        {"--seeds 5 f.txt", "unknown option --seeds; did you mean --seed?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        ScratchDirectory dir;
        const ProgramRun run = runProgram(makeComparisonFile, dir.path(), c.arguments);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, std::string("make_comparison_file: ") + c.what +
                               "; see make_comparison_file --help\n");
        EXPECT_EQ(run.status, 2);
        // A rejected command must write no records, even where f.txt was a usable path.
        EXPECT_EQ(readWholeFile(dir.path() + "/f.txt"), "");
    }
}

TEST(MakeComparisonFileArguments, ZeroRecordsIsAnEmptyFile) {
    ScratchDirectory dir;
    const ProgramRun run = runProgram(makeComparisonFile, dir.path(), "--records 0 f.txt");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(readWholeFile(dir.path() + "/f.txt"), "");
}

}  // namespace
