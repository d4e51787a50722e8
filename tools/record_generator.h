// Random, well-formed comparison records: the one generator behind make_comparison_file and the
// tests' corpora. The same seed gives the same text.
#pragma once

#include <cstdint>
#include <random>
#include <string>

// How freely records are spelled, beyond the documented layout.
struct RecordSpelling {
    bool exoticReals = true;     // hexadecimal, inf/infinity/nan in any case, "1e" and "1e+" forms
    bool exoticIntegers = true;  // signs, leading zeros
    bool gluedFields = true;     // no white space where the next field cannot continue the last
    bool longRuns = false;       // white space runs and numbers of hundreds of characters
};

struct RecordValues {
    std::int32_t integers[7];
    float reals[3];
};

class RecordGenerator {
  public:
    // One record a line, exactly as the experiments write them.
    explicit RecordGenerator(std::uint64_t seed);
    // Any white space between fields, records over several lines or several to a line, and reals
    // in many spellings of a number (some of them of a number near the value given).
    RecordGenerator(std::uint64_t seed, const RecordSpelling& spelling);

    // A whole number in [0, n).
    int below(int n);
    bool chance(int percent);

    // Values over the whole range of each field, for exercising the scan.
    RecordValues anyValues();
    // Appends one record of `values` to `out`.
    void append(const RecordValues& values, std::string& out);

  private:
    std::string whiteRun();
    void separate(bool canGlue, std::string& out);
    std::string integer(std::int32_t value);
    std::string real(float value);

    std::mt19937_64 random_;
    bool documented_;
    RecordSpelling spelling_;
};
