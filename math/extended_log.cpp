// extended_log.cpp: __log__D, ln x as a 26-bit high part plus a binary64
// low part, one input at a time.
//
// The algorithm, its rounded steps and its error budget are in log_steps.h;
// here x is checked, split into 2^k y (steps 1 and 2) and given its
// breakpoint (steps 3 and 4), all exactly, from its encoding.

#include "binary64_guards.h"

#include "extended_log.h"
#include "log_breakpoint_tables.h"
#include "log_steps.h"

#include <bit>
#include <cstdint>

namespace extlog {
namespace {

// x = 2^exponent significand, significand in [1, 2), for positive finite x:
// the values of logb(x) and ldexp(x, -logb(x)), read off the encoding.
// A subnormal x gets its true exponent, below -1022: its fraction is first
// shifted up until the leading bit sits in the hidden-bit place, which is
// the encoding of x 2^shift, a normal number. Exact.
struct ExponentSplit {
    int exponent;
    double significand;
};

inline ExponentSplit split_exponent(double x) {
    std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    int exponent_bias = 1023;
    if (bits < min_normal_bits) [[unlikely]] {
        const int shift = std::countl_zero(bits) - 11;
        bits <<= shift;
        x = std::bit_cast<double>(bits);
        exponent_bias += shift;
    }
    return ExponentSplit{static_cast<int>(bits >> 52) - exponent_bias, or_bits(and_bits(x, fraction_mask), one_bits)};
}

// x outside (0, +inf), zero, infinity, negative or NaN, and x = 1: the
// results that take no computation. Kept out of line so that the normal path
// pays two well-predicted branches. The exceptions are raised by real
// operations on a volatile zero, which no compiler may fold.
#if defined(__GNUC__)
__attribute__((noinline, cold))
#endif
DoublePair log_without_steps(double x) {
    constexpr std::uint64_t sign_bit = 0x8000000000000000;
    constexpr std::uint64_t quiet_bit = 0x0008000000000000;
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    // ln 1 = +0 in both parts, exactly, in every rounding direction: the
    // steps give it too, but rounding downward makes y - F = 1 - 1 a -0,
    // and every part after it.
    if (bits == one_bits) return DoublePair{0.0, 0.0};
    const std::uint64_t magnitude = bits & ~sign_bit;
    volatile double zero = 0.0;
    if (magnitude > infinity_bits) {
        // NaN: x + x raises invalid for a signalling NaN; the result is the
        // input quieted with its sign and payload, the same on every platform.
        volatile double raise = x + x;
        (void)raise;
        const double nan = std::bit_cast<double>(bits | quiet_bit);
        return DoublePair{nan, nan};
    }
    if (magnitude == 0) {
        const double minus_infinity = -1.0 / zero;  // raises divide-by-zero
        return DoublePair{minus_infinity, 0.0};
    }
    if (bits == infinity_bits) return DoublePair{x, 0.0};
    // x < 0, -inf included: 0/0 raises invalid; the NaN returned is the
    // canonical quiet NaN, whatever the hardware's default NaN.
    volatile double raise = zero / zero;
    (void)raise;
    const double nan = std::bit_cast<double>(infinity_bits | quiet_bit);
    return DoublePair{nan, nan};
}

}  // namespace

#if defined(__GNUC__)
__attribute__((noinline))
#endif
DoublePair log_scalar(double x) {
    // One unsigned compare keeps exactly the positive finite encodings,
    // subnormals included: [0x0000000000000001, 0x7FEFFFFFFFFFFFFF].
    if (std::bit_cast<std::uint64_t>(x) - 1 >= 0x7FEFFFFFFFFFFFFF) [[unlikely]]
        return log_without_steps(x);
    if (std::bit_cast<std::uint64_t>(x) == one_bits) [[unlikely]]
        return log_without_steps(x);

    // 1. x = 2^k y, y in [1, 2): k = logb(x), y = ldexp(x, -k). Exact.
    // 2. k is the true exponent for subnormals too, so y is in [1, 2) at once
    //    and no second normalisation is needed.
    const ExponentSplit split = split_exponent(x);
    const int k = split.exponent;
    const double y = split.significand;

    // 3. j = trunc((y - 1) 128 + 1/2), the nearest index with halves upward.
    //    With f the 52-bit fraction of y, (y - 1) 128 = f 2^-45, so
    //    j = (f + 2^44) >> 45, in [0, 128]. Exact.
    const std::uint64_t y_fraction = std::bit_cast<std::uint64_t>(y) & fraction_mask;
    const int j = static_cast<int>((y_fraction + (std::uint64_t{1} << 44)) >> 45);

    // 4. F = 1 + j/128, the same rounding on the encoding of y: add 2^44 and
    //    clear the 45 low bits (for j = 128 the carry reaches the exponent and
    //    gives 2). Exact.
    const double F = and_bits(add_to_bits(y, std::uint64_t{1} << 44), ~((std::uint64_t{1} << 45) - 1));

    // Near 1, x in [1 - 2^-9, 1 + 2^-8): k = j = 0 or k = -1, j = 128, one
    // interval of encodings.
    constexpr std::uint64_t near_one_start = 0x3FEFF00000000000;  // encoding of 1 - 2^-9
    constexpr std::uint64_t near_one_width = 0x0000200000000000;  // to that of 1 + 2^-8
    const bool near_one = std::bit_cast<std::uint64_t>(x) - near_one_start < near_one_width;

    // 4 to 12.
    const LogParts<double> ln_x = log_steps(y, F, static_cast<double>(k), log_breakpoint_high[j],
                                            log_breakpoint_low[j], near_one);
    return DoublePair{ln_x.high, ln_x.low};
}

}  // namespace extlog

// A jump to the routine: inlined here, GCC 12 would pack the pair into one
// vector on the stack and read it back in halves, a failed store forwarding.
extern "C" DoublePair __log__D(double x) { return extlog::log_scalar(x); }
