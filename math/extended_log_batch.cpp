// extended_log_batch.cpp: __log__D_batch, __log__D over an array, two or
// four inputs at once.
//
// On x86-64 one kernel computes __log__D in every lane of a vector of binary64
// values: SSE2 vectors of two (every x86-64 CPU has SSE2), or AVX2 vectors of
// four where the CPU has AVX2, chosen on the first call. Each lane runs the
// rounded steps of log_steps.h, the very template __log__D runs on a double:
// vector addition, subtraction, multiplication and division round each lane
// as the scalar operation does. The exact steps (k, y, j, F) take another
// route to the same values. So out[i] is bit for bit __log__D(x[i]). Where
// __log__D branches near 1, the kernel computes both sides and selects lane
// by lane. A vector with any input that is not a positive normal number
// (zero, subnormal, negative, infinite or NaN) goes to the scalar routine
// element by element, which keeps its values and its exceptions; so do the
// last elements that do not fill a vector.
//
// The vectors are GCC and Clang vector extensions: one template serves both
// widths. The AVX2 copy is compiled for AVX2 alone, without FMA, by the target
// attribute of its caller, into which every function of the kernel is always
// inlined (so none passes a 256-bit vector across a call of the SSE2 ABI).
// Elsewhere, or without __builtin_shufflevector (GCC before 12), the batch
// is a loop over the scalar routine.

#include "binary64_guards.h"

#include "extended_log.h"
#include "log_breakpoint_tables.h"

#include <cstddef>

#if defined(__x86_64__) && defined(__GNUC__) && defined(__has_builtin)
#if __has_builtin(__builtin_shufflevector)
#define EXTLOG_X86_BATCH_KERNELS
#endif
#endif

#if defined(EXTLOG_X86_BATCH_KERNELS)

#include <emmintrin.h>

#include <array>
#include <atomic>
#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>

// The helpers take vectors by reference and return them by value; always
// inlined, no call passes one, and GCC's and Clang's warnings about the AVX
// calling convention do not apply. (Left off to the end of the file: GCC
// reports them from there.)
#pragma GCC diagnostic ignored "-Wpsabi"

namespace extlog {
namespace {

typedef double TwoLanes __attribute__((vector_size(16)));   // an SSE2 register
typedef double FourLanes __attribute__((vector_size(32)));  // an AVX2 register

// The two vector types of the kernels; the helpers below take only these.
template <class Real>
concept Lanes = std::same_as<Real, TwoLanes> || std::same_as<Real, FourLanes>;

// The encodings of the lanes of Real, as unsigned 64-bit lanes.
template <class Real>
struct LaneEncodings {
    typedef std::uint64_t type __attribute__((vector_size(sizeof(Real))));
};
template <class Real>
using Encodings = typename LaneEncodings<Real>::type;

template <Lanes Real>
[[gnu::always_inline]] inline Real and_bits(const Real& v, std::uint64_t mask) {
    return (Real)((Encodings<Real>)v & mask);
}
template <Lanes Real>
[[gnu::always_inline]] inline Real or_bits(const Real& v, std::uint64_t bits) {
    return (Real)((Encodings<Real>)v | bits);
}

// truncate_to_26_bits() in every lane.
template <Lanes Real>
[[gnu::always_inline]] inline Real truncate_to_26_bits(const Real& v) {
    return and_bits(v, ~low_27_bits);
}

// product() in every lane. Under Clang, 128-bit vectors go through the empty
// asm as doubles do. A 256-bit vector may not (these templates are compiled
// for the baseline, where an asm operand holds 128 bits at most): its product
// is ORed with a zero that only an asm knows, one logical operation that the
// fusion cannot see through (the compiler makes that zero once per vector).
// That guard is needed only where the build enables FMA (__FMA__): the AVX2
// kernel's own target adds AVX2 alone, so otherwise it has no FMA to fuse with.
template <Lanes Real, class Factor>
[[gnu::always_inline]] inline Real product(const Real& a, const Factor& b) {
    Real v = a * b;
#if defined(__clang__)
    if constexpr (sizeof(Real) == sizeof(TwoLanes)) {
        __asm__("" : "+x"(v));
    } else {
#if defined(__FMA__)
        std::uint64_t zero = 0;
        __asm__("" : "+r"(zero));
        v = (Real)((Encodings<Real>)v | zero);
#endif
    }
#endif
    return v;
}

// Whether the sign bit of every lane is set, read from 128 bits at a time by
// SSE2's movmskpd.
template <class Mask>
[[gnu::always_inline]] inline bool every_sign_bit_set(const Mask& mask) {
    int every = 0x3;
    for (std::size_t half = 0; half < sizeof mask; half += sizeof(__m128d)) {
        __m128d lanes;
        std::memcpy(&lanes, reinterpret_cast<const char*>(&mask) + half, sizeof lanes);
        every &= _mm_movemask_pd(lanes);
    }
    return every == 0x3;
}

}  // namespace
}  // namespace extlog

// The steps, after the vector helpers they call.
#include "log_steps.h"

namespace extlog {
namespace {

// The two tables side by side for the batch kernel, {high[j], low[j]} in row
// j, so that one 16-byte load fetches a whole row. Copied at compile time.
struct BreakpointLog {
    double high;
    double low;
};
constexpr auto breakpoint_logs = [] {
    std::array<BreakpointLog, 129> rows{};
    for (std::size_t j = 0; j < rows.size(); ++j) rows[j] = {log_breakpoint_high[j], log_breakpoint_low[j]};
    return rows;
}();

// ln F_j split, high[j] and low[j], in each lane, with j = (f + 2^44) >> 45
// from the fraction f of x[lane] (as in step 3 of __log__D), computed in a
// general register next to the vector work.
template <class Real>
[[gnu::always_inline]] inline void look_up_breakpoint_logs(const double* x, Real& high_j, Real& low_j) {
    TwoLanes rows[sizeof(Real) / sizeof(double)];
    for (std::size_t lane = 0; lane < std::size(rows); ++lane) {
        std::uint64_t bits;
        std::memcpy(&bits, x + lane, sizeof bits);
        std::memcpy(&rows[lane], &breakpoint_logs[((bits & fraction_mask) + (std::uint64_t{1} << 44)) >> 45],
                    sizeof rows[lane]);
    }
    if constexpr (sizeof(Real) == sizeof(TwoLanes)) {
        high_j = __builtin_shufflevector(rows[0], rows[1], 0, 2);
        low_j = __builtin_shufflevector(rows[0], rows[1], 1, 3);
    } else {
        // {row 0, row 2} and {row 1, row 3}, then in-lane interleaves.
        const FourLanes even = __builtin_shufflevector(rows[0], rows[2], 0, 1, 2, 3);
        const FourLanes odd = __builtin_shufflevector(rows[1], rows[3], 0, 1, 2, 3);
        high_j = __builtin_shufflevector(even, odd, 0, 4, 2, 6);
        low_j = __builtin_shufflevector(even, odd, 1, 5, 3, 7);
    }
}

// out[lane] = {high[lane], low[lane]}: the two vectors interleaved, 128 bits
// (one pair) at a time.
template <class Real>
[[gnu::always_inline]] inline void store_pairs(const Real& high, const Real& low, DoublePair* out) {
    if constexpr (sizeof(Real) == sizeof(TwoLanes)) {
        const TwoLanes first = __builtin_shufflevector(high, low, 0, 2), second = __builtin_shufflevector(high, low, 1, 3);
        std::memcpy(out, &first, sizeof first);
        std::memcpy(out + 1, &second, sizeof second);
    } else {
        // In-lane interleaves: {h0, l0, h2, l2} and {h1, l1, h3, l3}.
        const FourLanes even = __builtin_shufflevector(high, low, 0, 4, 2, 6);
        const FourLanes odd = __builtin_shufflevector(high, low, 1, 5, 3, 7);
        std::memcpy(out, &even, sizeof(DoublePair));
        std::memcpy(out + 1, &odd, sizeof(DoublePair));
        std::memcpy(out + 2, reinterpret_cast<const char*>(&even) + sizeof(DoublePair), sizeof(DoublePair));
        std::memcpy(out + 3, reinterpret_cast<const char*>(&odd) + sizeof(DoublePair), sizeof(DoublePair));
    }
}

constexpr std::uint64_t two_to_52_bits = 0x4330000000000000;  // encoding of 2^52
constexpr double exponent_bias_above_2_to_52 = 0x1.00000000003ffp+52;  // 2^52 + 1023

// __log__D(x[lane]) into out[lane] for each lane of Real, if every lane of x
// is a positive normal number; otherwise nothing is written and the result
// is false.
template <class Real>
[[gnu::always_inline]] inline bool log_lanes(const double* x, DoublePair* out) {
    Real x_lanes;
    std::memcpy(&x_lanes, x, sizeof x_lanes);
    const Encodings<Real> x_bits = (Encodings<Real>)x_lanes;

    // Positive normal numbers, encodings in [2^-1022, +inf): there the lane
    // of x_bits - encoding(+inf) is negative and that of x_bits - encoding
    // (2^-1022) is not (as signed 64-bit integers); for every other encoding,
    // zeros, subnormals, infinities, NaNs and negative numbers, one of the
    // two signs differs.
    const Encodings<Real> positive_normal = (x_bits - infinity_bits) & ~(x_bits - min_normal_bits);
    if (!every_sign_bit_set(positive_normal)) return false;

    // 1, 2. x = 2^k y with y in [1, 2): x is normal, so y is its fraction
    //    under the exponent of 1, and k its exponent field less 1023: in
    //    binary64, 2^52 + field is the encoding of 2^52 with the field in its
    //    low bits, and subtracting 2^52 + 1023 leaves k exactly, the value of
    //    static_cast<double>(k).
    const Real y = or_bits(and_bits(x_lanes, fraction_mask), one_bits);
    const Real k_real = (Real)((x_bits >> 52) | two_to_52_bits) - exponent_bias_above_2_to_52;

    // 3, 4. F = 1 + j/128: the encoding of y plus 2^44 with the 45 low bits
    //    cleared, as in __log__D; j itself is read in general registers where
    //    the tables are looked up. Exact.
    const Real F = (Real)((((Encodings<Real>)y + (std::uint64_t{1} << 44)) >> 45) << 45);

    // Near 1, k = j = 0 or k = -1, j = 128: exactly the lanes where 2^k F,
    // the same rounding applied to the encoding of x itself, is 1.
    const auto near_one = (Real)(((x_bits + (std::uint64_t{1} << 44)) >> 45) << 45) == 1.0;

    // 4 to 12, each lane with its own table row.
    Real high_j, low_j;
    look_up_breakpoint_logs(x, high_j, low_j);
    const LogParts<Real> ln_x = log_steps(y, F, k_real, high_j, low_j, near_one);
    store_pairs(ln_x.high, ln_x.low, out);
    return true;
}

// log_lanes over x[0 .. n), vector after vector, up to the first vector with
// a lane that is not a positive normal number or the last elements that do
// not fill a vector: returns how many elements it wrote. No call in the loop,
// and the AVX2 copy returns to SSE code (with vzeroupper) before the scalar
// routine runs. Two vectors a turn: short of registers, GCC builds its
// constants anew in each turn, and so once for two vectors (about 10% faster).
template <class Real>
[[gnu::always_inline]] inline std::size_t log_vectors(const double* x, DoublePair* out, std::size_t n) {
    constexpr std::size_t lanes = sizeof(Real) / sizeof(double);
    std::size_t i = 0;
    for (;;) {
        if (n - i < lanes || !log_lanes<Real>(x + i, out + i)) return i;
        i += lanes;
        if (n - i < lanes || !log_lanes<Real>(x + i, out + i)) return i;
        i += lanes;
    }
}

std::size_t log_vectors_sse2(const double* x, DoublePair* out, std::size_t n) {
    return log_vectors<TwoLanes>(x, out, n);
}

__attribute__((target("avx2"))) std::size_t log_vectors_avx2(const double* x, DoublePair* out, std::size_t n) {
    return log_vectors<FourLanes>(x, out, n);
}

// __log__D over x[0 .. n): the vectors of positive normal numbers through
// the kernel, the vectors with any other lane and the last elements through
// __log__D, which keeps their values and exceptions.
template <std::size_t lanes, std::size_t (*kernel)(const double*, DoublePair*, std::size_t)>
void log_batch(const double* x, DoublePair* out, std::size_t n) {
    std::size_t i = 0;
    for (;;) {
        i += kernel(x + i, out + i, n - i);
        const std::size_t end = n - i < lanes ? n : i + lanes;
        if (i == end) return;
        for (; i < end; ++i) out[i] = log_scalar(x[i]);
    }
}

void log_batch_sse2(const double* x, DoublePair* out, std::size_t n) { log_batch<2, log_vectors_sse2>(x, out, n); }
void log_batch_avx2(const double* x, DoublePair* out, std::size_t n) { log_batch<4, log_vectors_avx2>(x, out, n); }

using BatchKernel = void (*)(const double*, DoublePair*, std::size_t);

BatchKernel batch_kernel_for_this_cpu() {
    __builtin_cpu_init();  // reads CPUID once; needed if called before the constructors ran
    return __builtin_cpu_supports("avx2") ? log_batch_avx2 : log_batch_sse2;
}

// Null until the first call. Threads that make their first calls at once each
// choose, and all choose the same kernel, so relaxed order suffices; no lock
// and no C++ runtime (a function-local static would need one).
std::atomic<BatchKernel> chosen_batch_kernel{nullptr};

}  // namespace
}  // namespace extlog

namespace extlog {
namespace {

// The batch in the rounding direction in force, round-to-nearest: the kernel
// for this CPU.
[[gnu::noinline]] void log_batch_to_nearest(const double* x, DoublePair* out, std::size_t n) {
    BatchKernel kernel = chosen_batch_kernel.load(std::memory_order_relaxed);
    if (kernel == nullptr) {
        kernel = batch_kernel_for_this_cpu();
        chosen_batch_kernel.store(kernel, std::memory_order_relaxed);
    }
    kernel(x, out, n);
}

}  // namespace
}  // namespace extlog

#else

namespace extlog {
namespace {

// The batch in the rounding direction in force, round-to-nearest: the scalar
// routine element by element.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void log_batch_to_nearest(const double* x, DoublePair* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = log_scalar(x[i]);
}

}  // namespace
}  // namespace extlog

#endif

// One read of the rounding direction a call. In any direction but to nearest
// the batch switches to round-to-nearest, computes, and puts the caller's
// direction back: the results are the same bits in every direction, the
// exception flags keep what the caller had and gain what the computation
// raised, and the rest of the control register (flush-to-zero) is left as
// the caller set it. The computation sits in a function of its own, so that
// none of its operations can move across the two changes of direction.
extern "C" void __log__D_batch(const double* x, DoublePair* out, size_t n) {
    using namespace extlog;
    const RoundingDirection caller_direction = rounding_direction();
    if (caller_direction == round_to_nearest) [[likely]] {
        log_batch_to_nearest(x, out, n);
        return;
    }
    set_rounding_direction(round_to_nearest);
    log_batch_to_nearest(x, out, n);
    set_rounding_direction(caller_direction);
}
