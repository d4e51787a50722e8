// A stop requested from another thread ends a reading that waits for a pipe's writer, whichever
// way the pipe is read, as a read error; and a simulation given a stop that never comes draws
// exactly what it draws without one.
#include "stop_request.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "build_summary.h"
#include "comparison_record.h"
#include "compressed_input.h"

namespace {

const std::string threeRecords =
    "1 2 3 4 8 6 0 => 1 2 3\n1 2 3 4 8 6 0 => 1 2 3\n"
    "1 2 3 4 8 6 0 => 1 2 3\n";
// threeRecords as one gzip member: the decoder then waits for another member.
const unsigned char threeRecordsGzip[] = {
    0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x03, 0x33, 0x54, 0x30, 0x52, 0x30,
    0x56, 0x30, 0x51, 0xb0, 0x50, 0x30, 0x53, 0x30, 0x50, 0xb0, 0xb5, 0x53, 0x30, 0x04, 0x09,
    0x70, 0x19, 0x92, 0x24, 0x0c, 0x00, 0x1c, 0x42, 0x71, 0xd1, 0x45, 0x00, 0x00, 0x00};

enum class Opening { descriptor, plainInput, gzipInput, silentInput };

struct Reading {
    long records = 0;
    bool failed = false;
    std::string failure;
};

// Reads a pipe whose writer keeps it open after `opening`'s bytes, until a stop requested from
// another thread a tenth of a second later ends the reading.
Reading readUntilStopped(Opening opening) {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    std::string bytes = threeRecords;
    if (opening == Opening::gzipInput) {
        bytes.assign(reinterpret_cast<const char*>(threeRecordsGzip), sizeof threeRecordsGzip);
    } else if (opening == Opening::silentInput) {
        bytes.clear();
    }
    EXPECT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    StopRequest stop;
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop.request();
    });
    Reading reading;
    {
        const std::string path = "/dev/fd/" + std::to_string(ends[0]);
        std::unique_ptr<ComparisonFile> file =
            opening == Opening::descriptor ? readComparisonDescriptor(ends[0], "pipe")
                                           : openComparisonInput(path.c_str(), fields::all, &stop);
        file->stopOn(&stop);
        ComparisonRecord record;
        while (readRecord(*file, record)) {
            ++reading.records;
        }
        reading.failed = readFailed(*file);
        reading.failure = failureText(*file);
    }
    stopper.join();
    ::close(ends[0]);
    ::close(ends[1]);
    return reading;
}

TEST(StopRequest, EndsAReadingThatWaitsForAPipesWriter) {
    for (const Opening opening :
         {Opening::descriptor, Opening::plainInput, Opening::gzipInput, Opening::silentInput}) {
        SCOPED_TRACE(static_cast<int>(opening));
        if (opening == Opening::gzipInput && !COMPRESSED_INPUT_BUILT) {
            continue;  // a build without the decoders reads no gzip
        }
        const Reading reading = readUntilStopped(opening);
        EXPECT_TRUE(reading.failed);
        EXPECT_EQ(reading.failure, stoppedReadError());
        // A record is scanned once the text after it is there too, or the input has ended.
        EXPECT_EQ(reading.records, 0);
    }
}

OutcomeTally someOutcomes() {
    OutcomeTally tally;
    for (int s = 0; s < scaleValueCount; ++s) {
        const std::int64_t good = 40 + 7 * s;
        const std::int64_t bad = 35 + 3 * s;
        tally.scales[s] = {good + bad + 9, good, bad, 9};
        tally.recordCount += tally.scales[s].total;
    }
    return tally;
}

TEST(StopRequest, NotRequestedTheSimulationDrawsAsWithout) {
    const OutcomeTally tally = someOutcomes();
    for (const GeneratorKind kind : {GeneratorKind::rand, GeneratorKind::mt19937}) {
        for (const int jobs : {1, 3}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(kind)) + " " + std::to_string(jobs));
            const Generator generator{kind, 5};
            const StopRequest stop;
            // Enough configurations for several blocks of draws.
            const int trials = 150000;
            const OutcomeSummary without =
                untouchedOutcomeSummary("f", tally, nullptr, trials, jobs, generator);
            const OutcomeSummary with =
                untouchedOutcomeSummary("f", tally, nullptr, trials, jobs, generator, &stop);
            for (int s = 0; s < scaleValueCount; ++s) {
                EXPECT_EQ(with.scales[s].fraction, without.scales[s].fraction);
                EXPECT_EQ(with.scales[s].standardErrors, without.scales[s].standardErrors);
            }
        }
    }
}

TEST(StopRequest, EndsASimulationAtItsNextBlock) {
    const OutcomeTally tally = someOutcomes();
    StopRequest stop;
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop.request();
    });
    // Some 2e12 draws: hours, were the stop not seen.
    const OutcomeSummary summary =
        untouchedOutcomeSummary("f", tally, nullptr, 2'000'000'000, 2, Generator{}, &stop);
    stopper.join();
    for (const ScaleSummary& scale : summary.scales) {
        EXPECT_TRUE(std::isnan(scale.fraction));
    }
}

}  // namespace
