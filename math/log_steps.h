// log_steps.h: the rounded steps of ln x = high + low, written once.
//
//   x = 2^k y,  y in [1, 2),  F = 1 + j/128 the breakpoint nearest y,  d = y - F
//   ln x = k ln2 + ln F + ln(y/F)
//   y/F = (1 + s/2) / (1 - s/2)  with  s = 2d / (2F + d),  |d| <= 2^-8,  |s| < 2^-8
//   ln(y/F) = 2 artanh(s/2) = s + s^3/12 + s^5/80 + s^7/448 + ...
//           ~ s + s w (c1 + c2 w + c3 w^2 + c4 w^3),  w = s^2
//
// ln 2 and ln F come from tables split into a 39-bit high part and a low part
// (log_breakpoint_tables.h). s is split into s1 (s shortened to a multiple of
// 2^-43, or to 26 bits near 1) and a correction s2 computed without forming
// s - s1. The high parts add without rounding (all are multiples of 2^-45
// below 256); everything else is gathered in a low sum, and the two sums are
// split into the 26-bit result.
//
// Steps 1 to 4 (k, y, j, F) are exact, and the scalar routine and the batch
// kernels reach them each their own way. From d = y - F on, log_steps below
// performs every rounded operation, in the order written, for a double or
// for each lane of a vector of doubles alike: the results are fixed bit for
// bit by that order.
//
// Error budget (each term is derived at its step below):
//   |ln x| < 256:
//     s1 d rounded (step 9), times r <= 1/2     <= 2^-71
//     low rounded (step 12)                      <= 2^-72  (2^-73 for |ln x| < 128)
//     series truncation (step 7)                 <  2^-73.24  (tools/generators/series_bound.sollya)
//     p from a rounded s, and its own roundings  <  2^-76.9
//     the low sum t, four roundings              <  2^-78
//     tables: 1074 |ln2 split error| + 2^-93     <  2^-91
//   at most 2^-70.20 in all, where every term peaks at once (|s| near 2^-8
//   and |ln x| near 256).
//   Near 1 the first term is 2^-54 s^2, at most 2^-62 |s|, and the series
//   contributes 2^-65.24 relative; the others scale with s^2 or smaller: a
//   relative error of at most 2^-61.86.
//   Elsewhere in (1/2, 2) |ln x| > 2^-9.01, the first term is at most 2^-72
//   (where |ln x| < 2^-8) or 2^-71, and the others are far smaller there.
//   |ln x| >= 256: the high sum rounds once, by at most 2^-45 below 512 and
//   2^-44 above (step 10), on top of the terms above, where low rounds by
//   2^-71 below 512 and 2^-70 above (step 12, |u| up to 2^10).
// The proof in tools/proof (Gappa, every rounding of the steps below, with
// the coefficients and tables of this source) bounds the error by 2^-70.21
// for |ln x| < 256, the relative error by 2^-62.36 in (1/2, 2), and the
// error by 2^-44 + 2^-69.31 for |ln x| >= 256, subnormals included: near 1
// tighter than the sum above, since it bounds each term over the range of
// s where that term peaks (docs/proof.md).

// Include binary64_guards.h, log_breakpoint_tables.h and the helpers for the
// value type (product, truncate_to_26_bits, and selected for a vector mask)
// before this file. The steps below depend on the value type through those
// helpers alone (tests/batch_lanes_test.cpp holds each against its scalar
// meaning, and checks this file for anything else that could tell the types
// apart).

#ifndef EXTLOG_LOG_STEPS_H
#define EXTLOG_LOG_STEPS_H

#include <bit>
#include <cstdint>

namespace extlog {

// Series coefficients: near the Taylor coefficients 1/12, 1/80, 1/448 and
// 1/2304 of 2 artanh(s/2) = s + s^3/12 + ..., but fitted to the interval, so
// that s + s w (c1 + c2 w + c3 w^2 + c4 w^3) stays within 8.93e-23 (2^-73.24)
// of 2 artanh(s/2), and within 2^-65.24 of it relative, for every |s| the
// routine meets, |s| < 2^-8 (certified by tools/generators/series_bound.sollya).
constexpr double c1 = 0x1.55555555554e6p-4;   // ~ 1/12
constexpr double c2 = 0x1.9999999bac6d3p-7;   // ~ 1/80
constexpr double c3 = 0x1.2492307f1519ep-9;   // ~ 1/448
constexpr double c4 = 0x1.c8034c85dfffp-12;   // ~ 1/2304

// s + 513 lies in [512, 1024), where binary64 values are 2^-43 apart, so
// (s + 513) - 513 is s rounded to a multiple of 2^-43.
constexpr double shortening_bias = 0x1.008p+9;   // 513

// The rows whose encodings the algorithm fixes: row 0 (ln 1), the telling
// rows, and the ln 2 split of row 128 (checked below with the constants of
// the steps, as ln2_high and ln2_low).
static_assert(std::bit_cast<std::uint64_t>(log_breakpoint_high[0]) == 0x0000000000000000);
static_assert(std::bit_cast<std::uint64_t>(log_breakpoint_low[0]) == 0x0000000000000000);
static_assert(std::bit_cast<std::uint64_t>(log_breakpoint_high[1]) == 0x3F7FE02A6B108000);
static_assert(std::bit_cast<std::uint64_t>(log_breakpoint_low[1]) == 0xBCF87703C896FC68);
static_assert(std::bit_cast<std::uint64_t>(log_breakpoint_high[2]) == 0x3F8FC0A8B0FC0000);
static_assert(std::bit_cast<std::uint64_t>(log_breakpoint_low[2]) == 0x3CDF1E7CF6D3A699);
static_assert(std::bit_cast<std::uint64_t>(log_breakpoint_high[30]) == 0x3FCAF3C94E80C000);
static_assert(std::bit_cast<std::uint64_t>(log_breakpoint_low[30]) == 0xBCBA4E633FCD8FF1);
static_assert(std::bit_cast<std::uint64_t>(log_breakpoint_high[64]) == 0x3FD9F323ECBF8000);
static_assert(std::bit_cast<std::uint64_t>(log_breakpoint_low[64]) == 0x3D584BF2B68D766F);
static_assert(std::bit_cast<std::uint64_t>(log_breakpoint_high[127]) == 0x3FE60E32F4478000);
static_assert(std::bit_cast<std::uint64_t>(log_breakpoint_low[127]) == 0x3D51B194F912B416);
constexpr double ln2_high = log_breakpoint_high[128];
constexpr double ln2_low = log_breakpoint_low[128];

// The constants of the steps as values of the type they run on: for a
// double, the constants themselves; for a vector, the constant in every lane
// (which the batch kernels read from memory, one operand each).
template <class Real>
struct StepConstants {
    Real one, c1, c2, c3, c4, shortening_bias, ln2_high, ln2_low;
};
template <class Real>
constexpr StepConstants<Real> step_constants = {
    Real{} + 1.0, Real{} + c1, Real{} + c2, Real{} + c3, Real{} + c4, Real{} + shortening_bias,
    Real{} + ln2_high, Real{} + ln2_low,
};

// The encodings the algorithm fixes for them, written as integers apart from
// the literals above, held against the object the scalar routine runs on
// (batch_kernel.h holds each kernel's vectors against that same object).
constexpr StepConstants<std::uint64_t> step_constant_encodings = {
    0x3FF0000000000000,  // 1
    0x3FB55555555554E6,  // c1
    0x3F89999999BAC6D3,  // c2
    0x3F62492307F1519E,  // c3
    0x3F3C8034C85DFFF0,  // c4
    0x4080080000000000,  // 513
    0x3FE62E42FEFA4000,  // ln2_high, row 128 of the high table
    0xBD48432A1B0E2634,  // ln2_low, row 128 of the low table
};
static_assert(std::bit_cast<std::uint64_t>(step_constants<double>.one) == step_constant_encodings.one);
static_assert(std::bit_cast<std::uint64_t>(step_constants<double>.c1) == step_constant_encodings.c1);
static_assert(std::bit_cast<std::uint64_t>(step_constants<double>.c2) == step_constant_encodings.c2);
static_assert(std::bit_cast<std::uint64_t>(step_constants<double>.c3) == step_constant_encodings.c3);
static_assert(std::bit_cast<std::uint64_t>(step_constants<double>.c4) == step_constant_encodings.c4);
static_assert(std::bit_cast<std::uint64_t>(step_constants<double>.shortening_bias) ==
              step_constant_encodings.shortening_bias);
static_assert(std::bit_cast<std::uint64_t>(step_constants<double>.ln2_high) == step_constant_encodings.ln2_high);
static_assert(std::bit_cast<std::uint64_t>(step_constants<double>.ln2_low) == step_constant_encodings.ln2_low);

// The selection near 1 of steps 8, 10 and 11 for a bool, whatever the value
// type: near where near_one holds, general elsewhere (batch_lanes.h makes it
// lane by lane for a vector mask). Both values are computed; where the
// routine is inlined near_one is known, and the other one is dropped.
template <class Real>
[[gnu::always_inline]] inline Real selected(bool near_one, const Real& near, const Real& general) {
    return near_one ? near : general;
}

// The name a value of the steps has in the proof's model: tools/proof
// instantiates log_steps on a type that records each rounded operation, and
// writes the named values as the definitions of its Gappa scripts. For a
// double or a vector, the value itself.
template <class Real>
[[gnu::always_inline]] inline Real named(const char*, const Real& value) {
    return value;
}

// ln x as high + low, for a double or each lane of a vector of doubles.
template <class Real>
struct LogParts {
    Real high;
    Real low;
};

// Steps 4 and 5, the difference d = y - F and the division, given y in
// [1, 2) and its breakpoint F = 1 + j/128. The batch kernels start them for
// one vector while they finish the one before; log_steps runs both parts.
template <class Real>
struct StartedSteps {
    Real d;
    Real r;
};
template <class Real>
[[gnu::always_inline]] inline StartedSteps<Real> start_steps(const Real& y, const Real& F, const StepConstants<Real>& k) {
    // 4. d = y - F, |d| <= 2^-8, a multiple of 2^-52. Exact.
    const Real d = named("d", y - F);

    // 5. r = 1 / (2F + d). 2F + d, in [2 - 2^-8, 4), rounds by at most 2^-52
    //    (2^-53 relative), r by 2^-53 relative more: r is within 2^-52
    //    relative of 1 / (2F + d), and r <= 1/2. The sum is formed as F + y,
    //    the same exact value (2F + d = F + (y - F)) rounded once: the same
    //    bits as (F + F) + d, one addition sooner.
    const Real r = named("r", k.one / (F + y));
    return {d, r};
}

// Steps 6 to 12, after start_steps, given F, k as a binary64 value, the table
// row ln F_j = high_j + low_j and whether x lies in [1 - 2^-9, 1 + 2^-8)
// (near_one: a bool, or a vector mask chosen lane by lane).
template <class Real, class Mask>
[[gnu::always_inline]] inline LogParts<Real> finish_steps(const StartedSteps<Real>& started, const Real& F,
                                                          const Real& k_real, const Real& high_j, const Real& low_j,
                                                          const Mask& near_one, const StepConstants<Real>& k) {
    const Real& d = started.d;
    const Real& r = started.r;

    // 6. s = 2d / (2F + d), |s| < 2^-8, within 1.5 2^-52 relative of its exact
    //    value; w = s^2 < 2^-16. This s only feeds p and the choice of s1:
    //    the leading term of the result is s1 + s2, computed anew in step 9.
    const Real s = named("s", product(d + d, r));
    const Real w = named("w", s * s);

    // 7. p = s w (c1 + c2 w + c3 w^2 + c4 w^3) ~ s^3 / 12, |p| < 2^-27.5,
    //    Horner in this order: w c4, + c3, * w, + c2, * w, + c1, * s w.
    //    Within 6 2^-52 relative of the polynomial at the exact s (the error
    //    of s counts three times), so below 2^-76.9 absolute; the polynomial
    //    itself is within 2^-73.24 of 2 artanh(s/2) - s.
    const Real p = named("p", product(s * w, product(product(product(w, k.c4) + k.c3, w) + k.c2, w) + k.c1));

    // Near 1, x in [1 - 2^-9, 1 + 2^-8), k ln 2 + ln F vanishes exactly:
    // k = j = 0 above 1, and k = -1, j = 128 below, where the two ln 2 splits
    // cancel. The result is then s + p alone and keeps all the precision
    // of s: s1 is s cut to 26 bits (the 2^-43 grid would make it zero once
    // |s| < 2^-44), h = s1 and t = s2 + p, since adding the table's low parts
    // first, even where they cancel, would round s2 to their grid (2^-95
    // for low[128]). Above 1 these are exactly what the general formulas
    // give (every table term there is zero); below 1 they keep the precision
    // the general formulas would lose.

    // 8. s1: s shortened, so that F s1 and the high sum are exact.
    //    Near 1: s cut to 26 bits, |s - s1| < 2^-25 |s|.
    //    Elsewhere: s rounded to a multiple of 2^-43 by adding and subtracting
    //    513 (two rounded operations, the second exact), |s - s1| <= 2^-44.
    const Real s1 =
        named("s1", selected(near_one, truncate_to_26_bits(s), (s + k.shortening_bias) - k.shortening_bias));

    // 9. s2 ~ s - s1 = (2 (d - F s1) - s1 d) / (2F + d), |s2| <= 2^-44 away
    //    from 1. F s1 is exact (F has 8 bits, s1 at most 36 or 26), and so is
    //    e = d - F s1 (|e| < 2^-16 on the 2^-52 grid, or d and F s1 within a
    //    factor 2 of each other when s is tiny). s1 d, below 2^-16, rounds by
    //    at most 2^-70, 2^-71 after the factor r; near 1 by 2^-53 s1 d, that
    //    is 2^-54 s^2 after r. The rest rounds by about 2^-95 in all.
    //    2e is formed directly as 2d - 2F s1, every step exact.
    const Real twice_e = named("twice_e", (d + d) - (F + F) * s1);
    const Real s2 = named("s2", product(twice_e - product(s1, d), r));

    // 10. High sum h = k ln2_high + ln F_high + s1. The three terms are
    //     multiples of 2^-45 and k ln2_high is exact (|k| <= 1074 takes 11
    //     bits, ln2_high 39), so h is exact while |h| < 256. Above 256 the
    //     first addition may round by 2^-45 (below 512) or 2^-44, and adding
    //     s1, a multiple of 2^-43, is then exact, but for a carry across 512:
    //     a first sum that ends within 2^-8 below 512 in magnitude is exact
    //     for every k and j (tests/log_tables_test.cpp), so h rounds once,
    //     by 2^-44 at most.
    //     Near 1, h = s1.
    // 11. Low sum t = k ln2_low + ((s2 + ln F_low) + p), |t| < 2^-27 (p is
    //     the largest term): four roundings of at most 2^-80 each. Near 1,
    //     t = s2 + p.
    const Real h = named("h", selected(near_one, s1, (k_real * k.ln2_high + high_j) + s1));
    const Real t = named("t", selected(near_one, s2 + p, product(k_real, k.ln2_low) + ((s2 + low_j) + p)));

    // 12. Split h + t: high = the rounded sum cut to 26 bits. h - high is exact
    //     (a difference far smaller than h, on the grid of h); the exact sum
    //     high + low then differs from h + t only by the rounding of
    //     low = (h - high) + t. With u = h + t rounded, in [2^e, 2^(e+1)),
    //     e <= 7 for |ln x| < 256: |u - high| <= 2^(e-25) - 2^(e-52), the 27
    //     cleared bits, and |h + t - u| <= 2^(e-53), so |low| < 2^-18 and
    //     that rounding is at most 2^-72 (2^-73 below 128).
    const Real u = named("u", h + t);
    const Real high = named("high", truncate_to_26_bits(u));
    const Real low = named("low", (h - high) + t);
    return {high, low};
}

// Steps 4 (d) to 12: start_steps, then finish_steps.
template <class Real, class Mask>
[[gnu::always_inline]] inline LogParts<Real> log_steps(const Real& y, const Real& F, const Real& k_real, const Real& high_j,
                                                       const Real& low_j, const Mask& near_one,
                                                       const StepConstants<Real>& k = step_constants<Real>) {
    return finish_steps(start_steps(y, F, k), F, k_real, high_j, low_j, near_one, k);
}

}  // namespace extlog

#endif  // EXTLOG_LOG_STEPS_H
