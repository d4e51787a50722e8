#include "hypergeometric.h"

#include <algorithm>
#include <boost/math/quadrature/gauss.hpp>
#include <cmath>

// Each probability is a product of two binomial probabilities over a third, all at the share
// column / total, so that the powers of the share cancel:
//     P[X = x] = b(x; rowA) b(column - x; rowB) / b(column; total),
// and each binomial probability is written as Stirling's formula, the error it leaves (a small
// number) and the deviance of each count from its expectation (Loader's form of it). The
// deviances need each count's distance from its expectation; at 2^56 records that is the
// difference of two products of 112 bits, taken exactly in 128-bit integers. What is left is
// sums of small terms: no log-gamma of a count of 2^56, whose rounding alone would be a unit.

namespace {

// Products of two counts of up to 2^62 take 124 bits.
__extension__ typedef __int128 Int128;

constexpr long double halfLogTwoPi = 0.918938533204672741780329736405617639861L;

// A tail is summed until the terms left out are at most this share of it.
constexpr long double leftOut = 1e-20L;

// ln Γ(z + 1) − ((z + 1/2) ln z − z + ln(2π) / 2): what Stirling's formula leaves of ln z!, and 0
// for z = 0.
long double stirlingError(long double z) {
    if (z == 0) {
        return 0;
    }
    if (z < 64) {
        return std::log(std::tgamma(z + 1)) - (z + 0.5L) * std::log(z) + z - halfLogTwoPi;
    }
    // The asymptotic series; its first term left out is below 1e-25 from 64 on.
    const long double w = 1 / (z * z);
    return (1.0L / 12 -
            w * (1.0L / 360 -
                 w * (1.0L / 1260 - w * (1.0L / 1680 - w * (1.0L / 1188 - w * 691.0L / 360360))))) /
           z;
}

// k ln(k / e) + e − k, the deviance of a count k from its expectation e > 0, given d = k − e (which
// the caller has exactly: taken as k − e it would have lost the digits that matter).
long double deviance(long double k, long double e, long double d) {
    if (k == 0) {
        return e;
    }
    const long double t = d / e;
    if (std::fabs(t) >= 0.25L) {
        return e * ((1 + t) * std::log1p(t) - t);
    }
    // Near its expectation, e ((1 + t) ln(1 + t) − t) = e (t v + 2 (1 + t) (v^3/3 + v^5/5 + ...))
    // with v = t / (2 + t): positive terms, no cancellation, each under a seventieth of the one
    // before.
    const long double v = t / (2 + t);
    const long double v2 = v * v;
    long double term = v * v2;
    long double sum = 0;
    for (int j = 3;; j += 2) {
        const long double next = sum + term / j;
        if (next == sum) {
            break;
        }
        sum = next;
        term *= v2;
    }
    return e * (t * v + 2 * (1 + t) * sum);
}

}  // namespace

Hypergeometric::Hypergeometric(std::int64_t rowA, std::int64_t column, std::int64_t total)
    : rowA_(rowA),
      column_(column),
      total_(total),
      lowest_(std::max<std::int64_t>(0, column - (total - rowA))),
      highest_(std::min(rowA, column)),
      mode_(static_cast<std::int64_t>(Int128(rowA + 1) * (column + 1) / (total + 2))) {
    const auto r = static_cast<long double>(rowA);
    const auto otherRow = static_cast<long double>(total - rowA);
    const auto c = static_cast<long double>(column);
    const auto otherColumn = static_cast<long double>(total - column);
    const auto n = static_cast<long double>(total);
    expected_[0] = r * c / n;
    expected_[1] = r * otherColumn / n;
    expected_[2] = otherRow * c / n;
    expected_[3] = otherRow * otherColumn / n;
    logRowA_ = std::log(r);
    logRowB_ = std::log(otherRow);
    // The two rows' Stirling errors, and all of b(column; total), whose deviances are 0.
    logConstant_ = stirlingError(r) + stirlingError(otherRow) - stirlingError(n) +
                   stirlingError(c) + stirlingError(otherColumn) +
                   0.5L * (std::log(c) + std::log(otherColumn) - std::log(n)) + halfLogTwoPi;
}

long double Hypergeometric::logPmfNear(std::int64_t x, long double offset) const {
    const long double cells[4] = {static_cast<long double>(x) + offset,
                                  static_cast<long double>(rowA_ - x) - offset,
                                  static_cast<long double>(column_ - x) - offset,
                                  static_cast<long double>(total_ - rowA_ - column_ + x) + offset};
    // The first cell's distance from its expectation, (x total − rowA column) / total, from the
    // exact difference; the others are as far from theirs, the second and third the other way.
    const long double distance =
        static_cast<long double>(Int128(x) * total_ - Int128(rowA_) * column_) /
            static_cast<long double>(total_) +
        offset;
    long double sum = logConstant_;
    for (int i = 0; i < 4; ++i) {
        sum -= stirlingError(cells[i]) +
               deviance(cells[i], expected_[i], i == 0 || i == 3 ? distance : -distance);
    }
    // Stirling's factor sqrt(n / (2π k (n − k))) of each row's binomial, where 0 < k < n.
    if (cells[0] > 0 && cells[1] > 0) {
        sum += 0.5L * (logRowA_ - std::log(cells[0]) - std::log(cells[1])) - halfLogTwoPi;
    }
    if (cells[2] > 0 && cells[3] > 0) {
        sum += 0.5L * (logRowB_ - std::log(cells[2]) - std::log(cells[3])) - halfLogTwoPi;
    }
    return sum;
}

long double Hypergeometric::ratio(std::int64_t x, int towards) const {
    const std::int64_t fourth = total_ - rowA_ - column_ + x;
    if (towards > 0) {
        return static_cast<long double>(column_ - x) * static_cast<long double>(rowA_ - x) /
               (static_cast<long double>(x + 1) * static_cast<long double>(fourth + 1));
    }
    return static_cast<long double>(x) * static_cast<long double>(fourth) /
           (static_cast<long double>(column_ - x + 1) * static_cast<long double>(rowA_ - x + 1));
}

// The tail is a sum of terms each the one before times the ratio of neighbouring probabilities,
// a ratio of four counts (towards +1, (column − x) (rowA − x) / ((x + 1) (fourth + 1))). Beyond
// the mode each of those moves so as to shrink it: the ratios never grow along the tail. So after
// a term t whose next ratio is r < 1, all the terms still to come are at most t (r + r^2 + ...) =
// t r / (1 − r), and the sum stops where that is at most `leftOut` of the sum so far.
//
// How long that takes (ε = leftOut, ln(1/ε) = 46): where the first ratio r0 is at most e^-μ,
// μ = 2^-10, the j-th term is at most r0^j and every r / (1 − r) at most 1 / (1 − r0) ≈ 1 / μ, so
// the sum stops within (46 + ln(1/μ)) / μ ≈ 54,000 terms. Otherwise, where the four counts n_i of
// the first ratio have V = 1 / Σ 1/n_i < 2^24: j steps on, each count has moved the ratio's log
// down by at least ln(1 + j / n_i) ≥ j / (n_i + j), so for j up to the smallest count it has
// fallen by j / (2V) at least, the j-th term is below exp(−j (j − 1) / (4V)), r / (1 − r) below
// 2V / j, and the sum stops by j ≈ 2 sqrt(V (46 + ln(2V / j))) ≈ 59,000; if the smallest count
// comes first, that count has by then halved the ratio or ended the support, and the terms fall
// by half at least until the sum stops, about 70 terms on. The rest, the ratio near 1 and V at
// least 2^24, is left to integratedTail().
long double Hypergeometric::summedTail(std::int64_t from, int towards) const {
    const std::int64_t end = towards > 0 ? highest_ : lowest_;
    long double sum = 0;
    long double term = 1;
    for (std::int64_t x = from;; x += towards) {
        sum += term;
        if (x == end) {
            break;
        }
        const long double r = ratio(x, towards);
        if (r < 1 && term * r <= leftOut * sum * (1 - r)) {
            break;
        }
        term *= r;
    }
    return sum;
}

// A tail whose terms fall slowly, of a distribution whose standard deviation is 4096 or more: the
// sum by the Euler-Maclaurin formula, from the integral of the probability continued by the gamma
// function, F(u) = P[X = from + towards u] / P[X = from]:
//     sum over j >= 0 of F(j) = ∫ F + 1/2 − F'(0)/12 + F'''(0)/720 − F^(5)(0)/30240 + R,
//     |R| <= ∫ |F^(6)| / 30240.
// With h = ln F, F' = h' F, F''' = (h'^3 + 3 h' h'' + h''') F, and so on. Here |h'(0)| < 2^-10
// and h'' = −1/V with V >= 2^24, and where F carries its weight h' stays within a few standard
// deviations' worth, |h'| < 2^-10 + 3 / sqrt(V) < 2^-9: so |R| < 2^-54 / 30240 of the sum, below
// 1e-20. The third and higher derivatives of h are sums of 2 / n^2 and smaller over the cells,
// below 2^-47, and would add less than 1e-17 to a sum of more than 1000: left out.
// The integral is taken on panels over each of which ln F falls by about 4 or less, 15-point
// Gauss-Legendre on each, until ln F is below −64; ln F being concave, what lies beyond is at most
// F u / |ln F| there, under 1e-25 of the sum. That is about 16 panels.
long double Hypergeometric::integratedTail(std::int64_t from, int towards) const {
    const auto first = static_cast<long double>(from);
    const auto second = static_cast<long double>(rowA_ - from);
    const auto third = static_cast<long double>(column_ - from);
    const auto fourth = static_cast<long double>(total_ - rowA_ - column_ + from);
    // ln Γ's derivatives, ψ(n + 1) = ln n + 1/(2n) − 1/(12n^2) + ... and ψ'(n + 1) = 1/n −
    // 1/(2n^2) + ..., to far below what they change here, with ln(second third / (first
    // fourth)) from the exact rowA column − from total.
    const long double logRatio =
        std::log1p(static_cast<long double>(Int128(rowA_) * column_ - Int128(from) * total_) /
                   (first * fourth));
    const auto inverse = [](long double n) { return 1 / n; };
    const auto inverseSquare = [](long double n) { return 1 / (n * n); };
    const long double slope =
        logRatio + (inverse(second) + inverse(third) - inverse(first) - inverse(fourth)) / 2 -
        (inverseSquare(second) + inverseSquare(third) - inverseSquare(first) -
         inverseSquare(fourth)) /
            12;
    const long double curvature =
        -(inverse(first) + inverse(second) + inverse(third) + inverse(fourth)) +
        (inverseSquare(first) + inverseSquare(second) + inverseSquare(third) +
         inverseSquare(fourth)) /
            2;
    const long double h1 = towards * slope;
    const long double h2 = curvature;

    const long double variance = -1 / curvature;
    const long double width = std::sqrt(variance);
    const long double start = logPmf(from);
    const auto logF = [&](long double u) { return logPmfNear(from, towards * u) - start; };
    const auto f = [&](long double u) { return std::exp(logF(u)); };
    const auto room = static_cast<long double>(towards > 0 ? highest_ - from : from - lowest_);
    long double integral = 0;
    long double u = 0;
    while (u < room) {
        // ln F falls about as fast as −h1 + u / V here, and more slowly than that further on.
        const long double fall = std::max(-h1, 0.0L) + u / variance;
        const long double step = std::min({2 * width, fall > 0 ? 4 / fall : 2 * width, room - u});
        integral += boost::math::quadrature::gauss<long double, 15>::integrate(f, u, u + step);
        u += step;
        if (logF(u) < -64) {
            break;
        }
    }
    const long double h1Cubed = h1 * h1 * h1;
    return integral + 0.5L - h1 / 12 + (h1Cubed + 3 * h1 * h2) / 720 -
           (h1Cubed * h1 * h1 + 10 * h1Cubed * h2 + 15 * h1 * h2 * h2) / 30240;
}

long double Hypergeometric::tail(std::int64_t from, int towards) const {
    // Integrated where V = 1 / Σ 1/n over the four counts n of the first ratio is 2^24 or more
    // and that ratio is above e^-(2^-10): the sums summedTail() could take too long for.
    const std::int64_t fourth = total_ - rowA_ - column_ + from;
    const std::int64_t counts[4] = {
        towards > 0 ? column_ - from : from, towards > 0 ? rowA_ - from : fourth,
        towards > 0 ? from + 1 : column_ - from + 1, towards > 0 ? fourth + 1 : rowA_ - from + 1};
    constexpr long double widest = 1.0L / (std::int64_t{1} << 24);
    long double spread = 0;
    bool inside = true;
    for (const std::int64_t n : counts) {
        inside = inside && n > 0;
        spread += n > 0 ? 1.0L / static_cast<long double>(n) : 0;
    }
    const bool integrated =
        inside && spread <= widest && ratio(from, towards) > std::exp(-1.0L / 1024);
    return std::exp(logPmf(from)) *
           (integrated ? integratedTail(from, towards) : summedTail(from, towards));
}
