// extended_log.cpp: __log__D, ln x as a 26-bit high part plus a binary64
// low part, one input at a time.
//
// The algorithm, its rounded steps and its error budget are in log_steps.h;
// here x is checked, split into 2^k y (steps 1 and 2) and given its
// breakpoint (steps 3 and 4), all exactly, from its encoding.

#include "binary64_guards.h"

#include "cpu_features.h"
#include "extended_log.h"
#include "log_breakpoint_tables.h"
#include "log_steps.h"

#include <bit>
#include <cstdint>

namespace extlog {
namespace {

// x outside (0, +inf): zero, infinity, negative or NaN. Kept out of line so
// that the normal path pays one well-predicted branch. The exceptions are
// raised by real operations on a volatile zero, which no compiler may fold.
#if defined(__GNUC__)
__attribute__((noinline, cold))
#endif
DoublePair log_outside_domain(double x) {
    constexpr std::uint64_t sign_bit = 0x8000000000000000;
    constexpr std::uint64_t quiet_bit = 0x0008000000000000;
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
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

// Steps 1 to 4 for x = 2^k y, given the encoding of a positive normal number
// with y's fraction: x itself, or a subnormal x scaled into the normal range.
struct Reduction {
    double y;       // in [1, 2)
    double F;       // 1 + j/128
    std::size_t j;  // 0 to 128
};
[[gnu::always_inline]] inline Reduction reduction_of(double normal) {
    // 1, 2. y = ldexp(x, -k) in [1, 2): the fraction under the exponent of 1.
    const double y = or_bits<one_bits>(and_bits<fraction_mask>(normal));

    // 3, 4. j = trunc((y - 1) 128 + 1/2), the nearest index with halves
    //    upward, and F = 1 + j/128. With f the 52-bit fraction of y,
    //    (y - 1) 128 = f 2^-45, so F is the encoding of y plus 2^44 with the
    //    45 low bits cleared (for j = 128 the carry reaches the exponent and
    //    gives 2), and that encoding is the one of 1 plus j 2^45: j is read
    //    off F. All exact.
    const double F = and_bits<index_mask>(add_to_bits<half_index_step>(y));
    const std::uint64_t one_plus_j = std::bit_cast<std::uint64_t>(F) >> 45;  // (one_bits >> 45) + j
    return {y, F, static_cast<std::size_t>(one_plus_j - (one_bits >> 45))};
}

// 1. k = logb(x) of a positive normal x: the exponent field less 1023.
[[gnu::always_inline]] inline int exponent_of_normal(std::uint64_t bits) { return static_cast<int>(bits >> 52) - 1023; }

// 1, 2. A subnormal x = f 2^-1074 gets its true exponent: its fraction
//    shifted up until the leading bit sits in the hidden-bit place is the
//    encoding of x 2^shift, a normal number with y's fraction, and
//    k = -1022 - shift. So no second normalisation is needed. Exact.
struct ScaledSubnormal {
    double normal;  // x 2^shift
    int k;
};
[[gnu::always_inline]] inline ScaledSubnormal scaled_subnormal(std::uint64_t bits) {
    const int shift = std::countl_zero(bits) - 11;
    return {std::bit_cast<double>(bits << shift), -1022 - shift};
}

// Near 1 (near_one_start, binary64_guards.h).
[[gnu::always_inline]] inline bool is_near_one(std::uint64_t bits) { return bits - near_one_start < near_one_width; }

// Steps 1 to 12, given the encoding of a positive normal number with y's
// fraction and k.
[[gnu::always_inline]] inline DoublePair log_of_significand(double normal, int k, bool near_one) {
    const Reduction reduced = reduction_of(normal);
    // 4 to 12.
    const LogParts<double> ln_x = log_steps(reduced.y, reduced.F, static_cast<double>(k),
                                            log_breakpoint_high[reduced.j], log_breakpoint_low[reduced.j], near_one);
    return DoublePair{ln_x.high, ln_x.low};
}

// x not a positive normal number: a subnormal, or outside (0, +inf). Out of
// line, so that the normal path pays one well-predicted branch.
#if defined(__GNUC__)
__attribute__((noinline, cold))
#endif
DoublePair log_of_other(double x) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    if (bits - 1 >= min_normal_bits - 1) return log_outside_domain(x);
    const ScaledSubnormal scaled = scaled_subnormal(bits);
    return log_of_significand(scaled.normal, scaled.k, false);
}

}  // namespace

[[gnu::always_inline]] inline DoublePair log_positive_normal_or_other(double x) {
    // One unsigned compare keeps exactly the positive normal encodings,
    // [0x0010000000000000, 0x7FEFFFFFFFFFFFFF].
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    if (bits - min_normal_bits >= infinity_bits - min_normal_bits) [[unlikely]] return log_of_other(x);

    const int k = exponent_of_normal(bits);
    if (is_near_one(bits)) [[unlikely]] {
        // ln 1 = +0 in both parts, exactly, in every rounding direction: the
        // steps give it in round-to-nearest, but rounding downward makes
        // y - F = 1 - 1 a -0, and every part after it.
        if (bits == one_bits) [[unlikely]] return DoublePair{0.0, 0.0};
        return log_of_significand(x, k, true);
    }
    return log_of_significand(x, k, false);
}

DoublePair log_scalar(double x) { return log_positive_normal_or_other(x); }

}  // namespace extlog

// On x86-64 with glibc, __log__D is chosen when the program loads (an IFUNC):
// the same routine compiled for AVX where the CPU has it, whose three-operand
// VEX encodings spare about a tenth of the instructions (the register copies
// SSE needs), or for SSE2. The operations and their order are the same, so
// the results are too. Elsewhere __log__D is the routine itself.
#if defined(__x86_64__) && defined(__ELF__) && defined(__GLIBC__) && defined(__GNUC__)
#define EXTLOG_SCALAR_VARIANTS

namespace extlog {
namespace {
DoublePair log_sse2(double x) { return log_positive_normal_or_other(x); }
__attribute__((target("avx"))) DoublePair log_avx(double x) { return log_positive_normal_or_other(x); }
}  // namespace
}  // namespace extlog

// The resolver: runs while the program is being relocated, before its
// constructors and before any sanitizer's runtime is ready, so it reads the
// CPU itself (cpu_features.h: CPUID and XGETBV, no library) and is left out
// of every sanitizer's instrumentation. File-local: the ifunc attribute names
// it by its mangled name, extlog::(anonymous namespace)::choose_log_for_this_cpu().
#if defined(__clang__)
#define EXTLOG_NOT_INSTRUMENTED \
    __attribute__((no_sanitize("address", "thread", "undefined", "coverage"), disable_sanitizer_instrumentation))
#else
#define EXTLOG_NOT_INSTRUMENTED \
    __attribute__((no_sanitize_address, no_sanitize_thread, no_sanitize_undefined, no_sanitize_coverage))
#endif
namespace extlog {
namespace {
[[gnu::used]] EXTLOG_NOT_INSTRUMENTED DoublePair (*choose_log_for_this_cpu())(double) {
    return cpu_features().avx ? log_avx : log_sse2;
}
}  // namespace
}  // namespace extlog
extern "C" DoublePair __log__D(double x) noexcept
    __attribute__((ifunc("_ZN6extlog12_GLOBAL__N_123choose_log_for_this_cpuEv")));

#else

extern "C" DoublePair __log__D(double x) noexcept {
    const extlog::Binary64Arithmetic binary64(x);  // (the x87's precision, binary64_guards.h)
    return extlog::log_positive_normal_or_other(x);
}

#endif
