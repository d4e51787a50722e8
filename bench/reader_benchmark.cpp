// Reader throughput against fscanf with the record format, on the same file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "comparison_record.h"

namespace {

// A file of `records` records in the documented layout, written once per process.
const std::string& documentedFile() {
    // The lambda initialises a function-local static, so it runs on the first call only, and the
    // benchmarks that call it read the same text.
    static const std::string path = [] {
        char pattern[] = "/tmp/reader-benchmark-XXXXXX";
        // mkstemp replaces the X characters in place, so the pattern must be a writable array; it
        // then holds the name returned below.
        const int fd = ::mkstemp(pattern);
        std::FILE* out = ::fdopen(fd, "w");
        unsigned state = 1;
        for (int i = 0; i < 200000; ++i) {
            // Unsigned arithmetic wraps, and the start is fixed, so every run writes the same
            // records.
            state = state * 1103515245u + 12345u;
            const float second = static_cast<float>(state % 1000000) / 1000.0f;
            // The first loss lies from 10 below the second to 9.99 above it. The first state,
            // 1103527590, gives 527.59 for the second and 527.59 + 15.90 - 10 = 533.49 for the
            // first.
            const float first = second + static_cast<float>(state % 2000) / 100.0f - 10.0f;
            std::fprintf(out, "%u\t %u\t %u\t %u\t %u\t %u\t %u\t =>\t  %f  %f\t %f\n", state % 10,
                         state % 20, state % 5, state % 3, 2u << (state % 5), state % 100,
                         state % 2, first, second, static_cast<float>(state % 100000) / 100.0f);
        }
        // Flushes the buffered text and closes the descriptor too, so a reader finds the whole
        // file.
        std::fclose(out);
        std::atexit([] { std::remove(documentedFile().c_str()); });
        return std::string(pattern);
    }();
    return path;
}

long fileSize(const std::string& path) {
    std::FILE* in = std::fopen(path.c_str(), "r");
    std::fseek(in, 0, SEEK_END);
    const long size = std::ftell(in);
    std::fclose(in);
    return size;
}

void readDocumentedFile(benchmark::State& state, FieldSet used) {
    // Fetched before the timed loop, so that writing the file is not measured.
    const std::string& path = documentedFile();
    long records = 0;
    for (auto _ : state) {
        // Opened anew in each pass, as the reader runs once through to the end; opening and
        // closing are therefore timed.
        auto file = openComparisonFileQuietly(path.c_str(), used);
        ComparisonRecord record;
        while (readRecord(*file, record)) {
            benchmark::DoNotOptimize(record);
            ++records;
        }
        closeComparisonFile(std::move(file));
    }
    state.SetBytesProcessed(state.iterations() * fileSize(path));
    // The count runs over all passes, so it is divided by the total time without multiplying by
    // the iterations.
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
}

void readerOnDocumentedLayout(benchmark::State& state) {
    readDocumentedFile(state, fields::all);
}

// Converting only the four values a level-ranking program uses; every field is still checked.
void readerOnDocumentedLayoutFourValues(benchmark::State& state) {
    readDocumentedFile(state,
                       fields::generation | fields::scale | fields::firstLoss | fields::secondLoss);
}

void fscanfOnDocumentedLayout(benchmark::State& state) {
    const std::string& path = documentedFile();
    long records = 0;
    for (auto _ : state) {
        std::FILE* in = std::fopen(path.c_str(), "r");
        ComparisonRecord r;
        // Ten conversions make a whole record; the end of the file or a mismatch gives another
        // result and ends the pass.
        while (std::fscanf(in, recordFormat, &r.param1, &r.param2, &r.generation, &r.balance,
                           &r.scale, &r.param6, &r.initialisation, &r.firstLoss, &r.secondLoss,
                           &r.thirdValue) == 10) {
            benchmark::DoNotOptimize(r);
            ++records;
        }
        std::fclose(in);
    }
    state.SetBytesProcessed(state.iterations() * fileSize(path));
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(readerOnDocumentedLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(readerOnDocumentedLayoutFourValues)->Unit(benchmark::kMillisecond);
BENCHMARK(fscanfOnDocumentedLayout)->Unit(benchmark::kMillisecond);
