// The distribution of the top left count x of a 2 x 2 table given the table's margins,
//     x             rowA - x
//     column - x    total - rowA - column + x
// for tables of up to 2^62 records: its probabilities in log space and its tails, in long double,
// every count held in 64 bits.
#pragma once

#include <cstdint>

class Hypergeometric {
  public:
    static constexpr std::int64_t largestTotal = std::int64_t{1} << 62;

    // 0 < rowA < total, 0 < column < total, total <= largestTotal.
    Hypergeometric(std::int64_t rowA, std::int64_t column, std::int64_t total);

    std::int64_t lowest() const { return lowest_; }
    std::int64_t highest() const { return highest_; }
    // The most probable count, floor((rowA + 1) (column + 1) / (total + 2)).
    std::int64_t mode() const { return mode_; }

    // ln P[X = x] for x in the support, within a few units of 1e-17 of it for any table.
    long double logPmf(std::int64_t x) const { return logPmfNear(x, 0); }

    // The tail from `from` outward: P[X >= from] towards +1, P[X <= from] towards -1, where
    // `from` is the mode or lies beyond it that way, so that the terms fall from the first on.
    // Within about 1e-18 of it, relatively, with at most about 60,000 terms or 300 probabilities.
    long double tail(std::int64_t from, int towards) const;

  private:
    // ln of the probability continued to x + offset by the gamma function, for |offset| far
    // below the table's cells.
    long double logPmfNear(std::int64_t x, long double offset) const;
    // P[X = x + towards] / P[X = x].
    long double ratio(std::int64_t x, int towards) const;
    long double summedTail(std::int64_t from, int towards) const;
    long double integratedTail(std::int64_t from, int towards) const;

    std::int64_t rowA_;
    std::int64_t column_;
    std::int64_t total_;
    std::int64_t lowest_;
    std::int64_t highest_;
    std::int64_t mode_;
    // Each cell's count where the rows and columns were independent: rowA column / total, ...,
    // in the order x, rowA - x, column - x, the fourth.
    long double expected_[4];
    long double logRowA_;
    long double logRowB_;
    long double logConstant_;
};
