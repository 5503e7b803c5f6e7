// extended_log_batch.cpp: __log__D_batch, __log__D over an array, two or
// four inputs at once.
//
// One kernel computes __log__D in every lane of a vector of binary64 values:
// on x86-64, SSE2 vectors of two (every x86-64 CPU has SSE2), or AVX2
// vectors of four where the CPU has AVX2, chosen on the first call; on
// little-endian AArch64, Advanced SIMD vectors of two. Each lane runs the
// rounded steps of log_steps.h, the very template __log__D runs on a double:
// vector addition, subtraction, multiplication and division round each lane
// as the scalar operation does. The exact steps (k, y, j, F) take another route to the same
// values, subnormal lanes included. So out[i] is bit for bit __log__D(x[i]).
// Where __log__D branches near 1, a vector wholly on one side takes that side
// alone, and a vector with lanes on both computes both and selects lane by
// lane. A vector with an input outside (0, +inf) (zero, negative, infinite or
// NaN) goes to the scalar routine element by element, which keeps its values
// and its exceptions; so do the last elements that do not fill a vector.
//
// The vectors are GCC and Clang vector extensions: one template serves every
// width. The AVX2 copy is compiled for AVX2 alone, without FMA, by the target
// attribute of its caller, into which every function of the kernel is always
// inlined (so none passes a 256-bit vector across a call of the SSE2 ABI).
// Elsewhere, or without __builtin_shufflevector (GCC before 12), the batch
// is a loop over the scalar routine.

#include "binary64_guards.h"

#include "extended_log.h"
#include "log_breakpoint_tables.h"

#include <cstddef>

#if (defined(__x86_64__) || (defined(__aarch64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)) && \
    defined(__GNUC__) && defined(__has_builtin)
#if __has_builtin(__builtin_shufflevector)
#define EXTLOG_VECTOR_KERNELS
#endif
#endif

#if defined(EXTLOG_VECTOR_KERNELS)

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

typedef double TwoLanes __attribute__((vector_size(16)));   // an SSE2 or Advanced SIMD register
typedef double FourLanes __attribute__((vector_size(32)));  // an AVX2 register

// The vector types of the kernels; the helpers below take only these.
template <class Real>
concept Lanes = std::same_as<Real, TwoLanes> || std::same_as<Real, FourLanes>;

// The encodings of the lanes of Real, as unsigned 64-bit lanes.
template <class Real>
struct LaneEncodings {
    typedef std::uint64_t type __attribute__((vector_size(sizeof(Real))));
};
template <class Real>
using Encodings = typename LaneEncodings<Real>::type;
// The same lanes as signed 64-bit integers.
template <class Real>
struct SignedLaneEncodings {
    typedef std::int64_t type __attribute__((vector_size(sizeof(Real))));
};
template <class Real>
using SignedEncodings = typename SignedLaneEncodings<Real>::type;

// The number of lanes of Real, and the sign bits of all of them (see sign_bits).
template <Lanes Real>
constexpr std::size_t lane_count = sizeof(Real) / sizeof(double);
template <Lanes Real>
constexpr unsigned every_lane = (1u << lane_count<Real>) - 1;

// truncate_to_26_bits() in every lane.
template <Lanes Real>
[[gnu::always_inline]] inline Real truncate_to_26_bits(const Real& v) {
    return (Real)((Encodings<Real>)v & ~low_27_bits);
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
#if defined(__aarch64__)
        __asm__("" : "+w"(v));
#else
        __asm__("" : "+x"(v));
#endif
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

// The sign bits of the lanes, lane i in bit i: SSE2's movmskpd; on AArch64
// each lane shifted down to its sign. For 256 bits, AVX's vmovmskpd where the
// compiler lets an asm operand hold 256 bits (GCC, in the AVX2 kernel into
// which this is inlined); Clang refuses that outside a function compiled for
// AVX, so there the two halves are read apart.
[[gnu::always_inline]] inline unsigned sign_bits(const TwoLanes& v) {
#if defined(__x86_64__)
    return static_cast<unsigned>(_mm_movemask_pd(reinterpret_cast<const __m128d&>(v)));
#else
    const Encodings<TwoLanes> signs = (Encodings<TwoLanes>)v >> 63;
    return static_cast<unsigned>(signs[0] | signs[1] << 1);
#endif
}
#if defined(__x86_64__)
[[gnu::always_inline]] inline unsigned sign_bits(const FourLanes& v) {
#if defined(__clang__)
    return sign_bits(__builtin_shufflevector(v, v, 0, 1)) | sign_bits(__builtin_shufflevector(v, v, 2, 3)) << 2;
#else
    unsigned bits;
    __asm__("vmovmskpd %1, %0" : "=r"(bits) : "x"(v));
    return bits;
#endif
}
#endif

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

// ln F_j split, high[j] and low[j], in each lane. F - 1 = j/128 has the
// encoding of 1 plus j 2^45, so (encoding(F) - encoding(1)) >> 41 is 16 j,
// the byte offset of row j, computed in the vector and read lane by lane.
template <Lanes Real, class Constants>
[[gnu::always_inline]] inline void look_up_breakpoint_logs(const Real& F, const Constants& c, Real& high_j, Real& low_j) {
    const Encodings<Real> offsets = ((Encodings<Real>)F - c.one_bits) >> 41;
    TwoLanes rows[lane_count<Real>];
    for (std::size_t lane = 0; lane < std::size(rows); ++lane)
        std::memcpy(&rows[lane], reinterpret_cast<const char*>(breakpoint_logs.data()) + offsets[lane], sizeof rows[lane]);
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

// out[lane] = {high[lane], low[lane]}: the two vectors interleaved.
template <Lanes Real>
[[gnu::always_inline]] inline void store_pairs(const Real& high, const Real& low, DoublePair* out) {
    if constexpr (sizeof(Real) == sizeof(TwoLanes)) {
        const TwoLanes first = __builtin_shufflevector(high, low, 0, 2), second = __builtin_shufflevector(high, low, 1, 3);
        std::memcpy(out, &first, sizeof first);
        std::memcpy(out + 1, &second, sizeof second);
    } else {
        // In-lane interleaves {h0, l0, h2, l2} and {h1, l1, h3, l3}, then
        // their lower halves together and their upper halves.
        const FourLanes even = __builtin_shufflevector(high, low, 0, 4, 2, 6);
        const FourLanes odd = __builtin_shufflevector(high, low, 1, 5, 3, 7);
        const FourLanes first = __builtin_shufflevector(even, odd, 0, 1, 4, 5);
        const FourLanes second = __builtin_shufflevector(even, odd, 2, 3, 6, 7);
        std::memcpy(out, &first, sizeof first);
        std::memcpy(out + 2, &second, sizeof second);
    }
}

constexpr std::uint64_t two_to_52_bits = 0x4330000000000000;  // encoding of 2^52
constexpr double two_to_52 = 0x1p52;

// The kernels' integer constants, a vector each. Where registers run short,
// GCC 12 builds such a vector anew at each use from a general register
// (movabs, vmovq, vpbroadcastq: three instructions); read through a pointer
// it cannot see through, each is instead one memory operand of the
// instruction that uses it.
template <Lanes Real>
struct LaneConstants {
    Encodings<Real> fraction_mask, one_bits, half_index_step, index_mask, infinity_bits, min_normal_bits, two_to_52_bits;
    StepConstants<Real> steps;
};
template <Lanes Real>
constexpr LaneConstants<Real> lane_constants = {
    Encodings<Real>{} + fraction_mask,         Encodings<Real>{} + one_bits,
    Encodings<Real>{} + (std::uint64_t{1} << 44), Encodings<Real>{} + ~((std::uint64_t{1} << 45) - 1),
    Encodings<Real>{} + infinity_bits,         Encodings<Real>{} + min_normal_bits,
    Encodings<Real>{} + two_to_52_bits,        step_constants<Real>,
};
template <Lanes Real>
[[gnu::always_inline]] inline const LaneConstants<Real>& opaque_lane_constants() {
    const LaneConstants<Real>* constants = &lane_constants<Real>;
    __asm__("" : "+r"(constants));
    return *constants;
}

// Steps 1 to 12 in every lane, from the encodings of positive normal numbers
// with the fractions of x's lanes (x's own, or subnormal lanes scaled into
// the normal range) and 2^52 plus the amount their exponent fields exceed k
// by (1023 for normal x), into out.
template <Lanes Real>
[[gnu::always_inline]] inline void log_normal_lanes(const Encodings<Real>& bits, const Real& two_to_52_plus_bias,
                                                    const Encodings<Real>& x_bits, const LaneConstants<Real>& c,
                                                    DoublePair* out) {
    // 1, 2. x = 2^k y with y in [1, 2): y is the fraction under the exponent
    //    of 1, and k the exponent field less the bias: in binary64, 2^52 +
    //    field is the encoding of 2^52 with the field in its low bits, and
    //    subtracting 2^52 + bias leaves k exactly, the value of
    //    static_cast<double>(k).
    const Real y = (Real)((bits & c.fraction_mask) | c.one_bits);
    const Real k_real = (Real)((bits >> 52) | c.two_to_52_bits) - two_to_52_plus_bias;

    // 3, 4. F = 1 + j/128: the encoding of y plus 2^44 with the 45 low bits
    //    cleared, as in __log__D. Exact.
    const Real F = (Real)(((Encodings<Real>)y + c.half_index_step) & c.index_mask);

    // Near 1, k = j = 0 or k = -1, j = 128: exactly the lanes where 2^k F,
    // the same rounding applied to the encoding of x itself, is 1. Vectors
    // wholly near 1 need no table row, vectors wholly away from it no
    // selection; only mixed vectors compute both sides lane by lane.
    const auto near_one = (Real)((x_bits + c.half_index_step) & c.index_mask) == c.steps.one;
    const unsigned lanes_near_one = sign_bits((Real)near_one);
    LogParts<Real> ln_x;
    if (lanes_near_one == 0) [[likely]] {
        Real high_j, low_j;
        look_up_breakpoint_logs(F, c, high_j, low_j);
        ln_x = log_steps(y, F, k_real, high_j, low_j, false, c.steps);
    } else if (lanes_near_one == every_lane<Real>) {
        ln_x = log_steps(y, F, k_real, Real{}, Real{}, true, c.steps);
    } else {
        Real high_j, low_j;
        look_up_breakpoint_logs(F, c, high_j, low_j);
        ln_x = log_steps(y, F, k_real, high_j, low_j, near_one, c.steps);
    }
    store_pairs(ln_x.high, ln_x.low, out);
}

// __log__D(x[lane]) into out[lane] for each lane of Real, if every lane of x
// is a positive finite number; otherwise nothing is written and the result
// is false.
template <Lanes Real>
[[gnu::always_inline]] inline bool log_lanes(const double* x, const LaneConstants<Real>& c, DoublePair* out) {
    Encodings<Real> x_bits;
    std::memcpy(&x_bits, x, sizeof x_bits);

    // Positive finite numbers, encodings in [1, encoding(+inf)): there the
    // lane of x_bits - encoding(+inf) is negative and that of x_bits - 1 is
    // not (as signed 64-bit integers); for zeros, infinities, NaNs and
    // negative numbers one of the two signs differs.
    const Encodings<Real> positive_finite = (x_bits - c.infinity_bits) & ~(x_bits - 1);
    if (sign_bits((Real)positive_finite) != every_lane<Real>) return false;

    // Subnormal lanes, x = f 2^-1074 with f < 2^52: f itself, as the
    // difference (2^52 + f) - 2^52 of two normal numbers (exact, and no
    // operand is subnormal), is a normal number with x's fraction, and its
    // exponent field exceeds k by 1023 + 1074.
    const Encodings<Real> below_normal = x_bits - c.min_normal_bits;
    if (sign_bits((Real)below_normal) == 0) [[likely]] {
        log_normal_lanes<Real>(x_bits, Real{} + (two_to_52 + 1023), x_bits, c, out);
    } else {
        // (Normal lanes make 2^52 - 2^52 here, not a NaN from their
        // exponent bits, so the subtraction raises nothing.)
        const auto subnormal = (SignedEncodings<Real>)below_normal < 0;
        const Encodings<Real> fraction = x_bits & (Encodings<Real>)subnormal;
        const Encodings<Real> scaled = (Encodings<Real>)((Real)(fraction | c.two_to_52_bits) - two_to_52);
        const Encodings<Real> bits = subnormal ? scaled : x_bits;
        const Real bias = subnormal ? Real{} + (two_to_52 + 1023 + 1074) : Real{} + (two_to_52 + 1023);
        log_normal_lanes<Real>(bits, bias, x_bits, c, out);
    }
    return true;
}

// log_lanes over x[0 .. n), vector after vector, up to the first vector with
// a lane that is not a positive finite number or the last elements that do
// not fill a vector: returns how many elements it wrote. No call in the loop,
// and the AVX2 copy returns to SSE code (with vzeroupper) before the scalar
// routine runs. The constants come in from memory, read through a pointer
// made once.
template <Lanes Real>
[[gnu::always_inline]] inline std::size_t log_vectors(const double* x, DoublePair* out, std::size_t n) {
    constexpr std::size_t lanes = lane_count<Real>;
    const LaneConstants<Real>& constants = opaque_lane_constants<Real>();
    std::size_t i = 0;
    while (n - i >= lanes && log_lanes<Real>(x + i, constants, out + i)) i += lanes;
    return i;
}

// __log__D over x[0 .. n): the vectors of positive finite numbers through
// the kernel, the vectors with any other lane and the last elements through
// the scalar routine, which keeps their values and exceptions.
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

#if defined(__x86_64__)

std::size_t log_vectors_sse2(const double* x, DoublePair* out, std::size_t n) {
    return log_vectors<TwoLanes>(x, out, n);
}

__attribute__((target("avx2"))) std::size_t log_vectors_avx2(const double* x, DoublePair* out, std::size_t n) {
    return log_vectors<FourLanes>(x, out, n);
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

#else  // AArch64: every such CPU has Advanced SIMD, so no choice to make.

std::size_t log_vectors_neon(const double* x, DoublePair* out, std::size_t n) {
    return log_vectors<TwoLanes>(x, out, n);
}

// The batch in the rounding direction in force, round-to-nearest.
[[gnu::noinline]] void log_batch_to_nearest(const double* x, DoublePair* out, std::size_t n) {
    log_batch<2, log_vectors_neon>(x, out, n);
}

}  // namespace
}  // namespace extlog

#endif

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
extern "C" void __log__D_batch(const double* x, DoublePair* out, size_t n) noexcept {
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
