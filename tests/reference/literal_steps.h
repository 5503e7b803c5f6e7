// literal_steps.h: steps 4 to 12 of the algorithm exactly as it states them,
// one rounded binary64 operation per operation written, in the order
// written, and its constants as it gives their encodings:
//
//    4. d = y - F                          (F = j * 0.0078125 + 1 comes with j)
//    5. r = 1 / ((F + F) + d)
//    6. s = (d + d) * r, w = s * s
//    7. p = (s * w) * ((((w * c4) + c3) * w + c2) * w + c1)
//    8. s1 = (s + 513) - 513, or truncate_to_26_bits(s) if k = 0 and j = 0
//    9. e = d - F * s1, s2 = ((e + e) - s1 * d) * r
//   10. h = (k * high[128] + high[j]) + s1
//   11. t = k * low[128] + ((s2 + low[j]) + p)
//   12. high = truncate_to_26_bits(h + t), low = (h - high) + t
//
// A template over the value type: tests/reference/literal_log.cpp runs it on
// binary64 values, each operation stored to memory on its own, and
// tools/proof runs it on a type that records each operation, so that the
// routine's own steps (math/log_steps.h) are compared with these node for
// node (tools/proof/steps_against_literal.h).
//
// The one departure from the algorithm as stated, a mend: the band below 1,
// x in [1 - 2^-9, 1), runs as the band above 1 does (branch_of below).

#ifndef EXTLOG_TESTS_LITERAL_STEPS_H
#define EXTLOG_TESTS_LITERAL_STEPS_H

#include <bit>
#include <cstdint>

namespace literal {

// The constants, from the encodings the algorithm gives.
constexpr double c1 = std::bit_cast<double>(std::uint64_t{0x3FB55555555554E6});
constexpr double c2 = std::bit_cast<double>(std::uint64_t{0x3F89999999BAC6D3});
constexpr double c3 = std::bit_cast<double>(std::uint64_t{0x3F62492307F1519E});
constexpr double c4 = std::bit_cast<double>(std::uint64_t{0x3F3C8034C85DFFF0});
constexpr double rounding_bias = std::bit_cast<double>(std::uint64_t{0x4080080000000000});  // 513

// The table rows whose encodings the algorithm gives; row 128 is ln 2.
struct FixedRow {
    int j;
    std::uint64_t high, low;
};
constexpr FixedRow fixed_rows[] = {
    {0, 0x0000000000000000, 0x0000000000000000},   {1, 0x3F7FE02A6B108000, 0xBCF87703C896FC68},
    {2, 0x3F8FC0A8B0FC0000, 0x3CDF1E7CF6D3A699},   {30, 0x3FCAF3C94E80C000, 0xBCBA4E633FCD8FF1},
    {64, 0x3FD9F323ECBF8000, 0x3D584BF2B68D766F},  {127, 0x3FE60E32F4478000, 0x3D51B194F912B416},
    {128, 0x3FE62E42FEFA4000, 0xBD48432A1B0E2634},
};
constexpr double ln2_high = std::bit_cast<double>(fixed_rows[6].high);  // high[128]
constexpr double ln2_low = std::bit_cast<double>(fixed_rows[6].low);    // low[128]

// Which formulas steps 8, 10 and 11 take for x = 2^k y with index j.
//   k = j = 0, x in [1, 1 + 2^-8): the truncation branch of step 8; steps 10
//   and 11 as written, with k = 0 and row 0 (+0, +0).
//   k = -1, j = 128, x in [1 - 2^-9, 1): mended, taken as the band above 1
//   is, the truncation branch with k = 0 and row 0, F staying 2. There
//   k ln 2 + ln F = -ln 2 + ln 2 is exactly 0, as it is for k = j = 0: the
//   table terms of steps 10 and 11, -high[128] + high[128] and
//   -low[128] + low[128], cancel, and 0 and row 0 give them the same exact
//   sum. As stated, with the 513 branch and row 128, s2 + low[128] rounds s2
//   to the grid of low[128] (2^-95) and the other terms add roundings of that
//   size, which do not shrink with |ln x| ~ 1 - x: measured against MPFR on
//   2 10^6 inputs of the band, the relative error reaches 2^-48.5 next to 1
//   (2^-63.0 mended, on the same inputs).
//   Every other (k, j): the 513 branch, k and row j.
struct Branch {
    bool truncation;  // step 8 cuts s to 26 bits
    int k;            // the k of steps 10 and 11
    int row;          // the row of steps 10 and 11
};
constexpr Branch branch_of(int k, int j) {
    if ((k == 0 && j == 0) || (k == -1 && j == 128)) return {true, 0, 0};
    return {false, k, j};
}

template <class Real>
struct Parts {
    Real high, low;
};

// Steps 4 to 12, from y, F, k (converted to binary64), the row's high and
// low entries and the branch of step 8. Real: binary64 values whose
// operators round as binary64 does, or a recording type; it has
// truncate_to_26_bits, and is made from a double (a constant).
template <class Real>
Parts<Real> steps_4_to_12(const Real& y, const Real& F, const Real& k, const Real& high_j, const Real& low_j,
                          bool truncation_branch) {
    const Real one(1.0), c1_(c1), c2_(c2), c3_(c3), c4_(c4), bias(rounding_bias), high_128(ln2_high),
        low_128(ln2_low);
    // 4.
    const Real d = y - F;
    // 5.
    const Real r = one / ((F + F) + d);
    // 6.
    const Real s = (d + d) * r;
    const Real w = s * s;
    // 7.
    const Real p = (s * w) * ((((w * c4_) + c3_) * w + c2_) * w + c1_);
    // 8.
    const Real s1 = truncation_branch ? truncate_to_26_bits(s) : (s + bias) - bias;
    // 9.
    const Real e = d - F * s1;
    const Real s2 = ((e + e) - s1 * d) * r;
    // 10.
    const Real h = (k * high_128 + high_j) + s1;
    // 11.
    const Real t = k * low_128 + ((s2 + low_j) + p);
    // 12.
    const Real high = truncate_to_26_bits(h + t);
    const Real low = (h - high) + t;
    return {high, low};
}

}  // namespace literal

#endif  // EXTLOG_TESTS_LITERAL_STEPS_H
