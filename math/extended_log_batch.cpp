// extended_log_batch.cpp: __log__D_batch, __log__D over an array, two,
// four or eight inputs at once.
//
// One kernel computes __log__D in every lane of a vector of binary64 values:
// on x86-64, SSE2 vectors of two (every x86-64 CPU has SSE2), AVX2 vectors
// of four where the CPU has AVX2, or AVX-512 vectors of eight where it has
// AVX-512 F and DQ, in each case only where the operating system saves the
// registers (cpu_features.h), chosen on the first call; on little-endian
// AArch64, Advanced SIMD vectors of two. Each lane runs the rounded steps of
// log_steps.h, the very template __log__D runs on a double: vector addition,
// subtraction, multiplication and division round each lane as the scalar
// operation does. The exact steps (k, y, j, F) take another route to the
// same values, subnormal lanes included. So out[i] is bit for bit
// __log__D(x[i]).
// Where __log__D branches near 1, a vector wholly on one side takes that side
// alone, and a vector with lanes on both computes both and selects lane by
// lane. A vector with an input outside (0, +inf) (zero, negative, infinite or
// NaN) goes to the scalar routine element by element, which keeps its values
// and its exceptions; so do the last elements that do not fill a vector.
// A run of vectors of positive normal numbers, each wholly near 1 or wholly
// away from it, goes through a two-stage pipeline: the reduction, the table
// rows and the division of one vector are begun before the steps after the
// division are done for the vector before it, so that the division's latency
// overlaps the longest chain of the steps (the order of the operations of
// each lane, and so its bits, stays that of log_steps).
//
// The vectors are GCC and Clang vector extensions: one template serves every
// width. The AVX2 copy is compiled for AVX2 alone, without FMA, and the
// AVX-512 copy for AVX-512 F and DQ, by the target attribute of their
// callers, into which every function of the kernel is always inlined (so
// none passes a 256- or 512-bit vector across a call of the SSE2 ABI; GCC's
// -Wvector-operation-performance reports any operation split into narrower
// pieces, and the portability matrix builds the unit with it as an error).
// Elsewhere, or without __builtin_shufflevector (GCC before 12), the batch is
// a loop over the scalar routine.
//
// x and out may overlap: the batch then goes through a buffer in an order
// that reads every input before its place is written (log_batch_overlapping).

#include "binary64_guards.h"

#include "batch_kernel_choice.h"
#include "extended_log.h"
#include "log_breakpoint_tables.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if (defined(__x86_64__) || (defined(__aarch64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)) && \
    defined(__GNUC__) && defined(__has_builtin)
#if __has_builtin(__builtin_shufflevector)
#define EXTLOG_VECTOR_KERNELS
#endif
#endif

#if defined(EXTLOG_VECTOR_KERNELS)

#if defined(__x86_64__)
#include "cpu_features.h"

#include <immintrin.h>
#endif

#include <array>
#include <atomic>
#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <utility>

// The helpers take vectors by reference and return them by value; always
// inlined, no call passes one, and GCC's and Clang's warnings about the AVX
// calling convention do not apply. (Left off to the end of the file: GCC
// reports them from there.)
#pragma GCC diagnostic ignored "-Wpsabi"

namespace extlog {
namespace {

typedef double TwoLanes __attribute__((vector_size(16)));    // an SSE2 or Advanced SIMD register
typedef double FourLanes __attribute__((vector_size(32)));   // an AVX2 register
typedef double EightLanes __attribute__((vector_size(64)));  // an AVX-512 register

// The vector types of the kernels; the helpers below take only these.
template <class Real>
concept Lanes = std::same_as<Real, TwoLanes> || std::same_as<Real, FourLanes> || std::same_as<Real, EightLanes>;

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
// asm as doubles do. A wider vector may not (these templates are compiled
// for the baseline, where an asm operand holds 128 bits at most): its product
// is ORed with a zero that only an asm knows, one logical operation that the
// fusion cannot see through (the compiler makes that zero once per vector).
// At 256 bits that guard is needed only where the build enables FMA
// (__FMA__): the AVX2 kernel's own target adds AVX2 alone. AVX-512 F has
// fused multiply-adds of its own, without __FMA__, so at 512 bits it always
// applies.
template <Lanes Real, class Factor>
[[gnu::always_inline]] inline Real product(const Real& a, const Factor& b) {
    Real v = a * b;
#if defined(__clang__)
#if defined(__FMA__)
    constexpr bool build_fuses = true;
#else
    constexpr bool build_fuses = false;
#endif
    if constexpr (sizeof(Real) == sizeof(TwoLanes)) {
#if defined(__aarch64__)
        __asm__("" : "+w"(v));
#else
        __asm__("" : "+x"(v));
#endif
    } else if constexpr (sizeof(Real) == sizeof(EightLanes) || build_fuses) {
        std::uint64_t zero = 0;
        __asm__("" : "+r"(zero));
        v = (Real)((Encodings<Real>)v | zero);
    }
#endif
    return v;
}

// The sign bits of the lanes, lane i in bit i: SSE2's movmskpd; on AArch64
// each lane shifted down to its sign. For 256 bits, AVX's vmovmskpd, and for
// 512 bits AVX-512 DQ's vpmovq2m, where the compiler lets an asm operand
// hold the vector (GCC, in the kernel into which this is inlined); Clang
// refuses that outside a function compiled for the instruction set, so there
// the halves of a 256-bit vector are read apart, and each lane of a 512-bit
// one is masked to its bit and the lanes ORed together.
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
[[gnu::always_inline]] inline unsigned sign_bits(const EightLanes& v) {
#if defined(__clang__)
    const Encodings<EightLanes> lane_bits = {1, 2, 4, 8, 16, 32, 64, 128};
    return static_cast<unsigned>(__builtin_reduce_or((Encodings<EightLanes>)((SignedEncodings<EightLanes>)v >> 63) & lane_bits));
#else
    unsigned char bits;
    __asm__("vpmovq2m %1, %0" : "=k"(bits) : "v"(v));
    return bits;
#endif
}
// The lanes where a equals b, and where a is below b as unsigned integers,
// lane i in bit i, for 512 bits under GCC: AVX-512's compares write a mask
// register, read directly (elsewhere sign_bits of a vector does).
#if !defined(__clang__)
[[gnu::always_inline]] inline unsigned equal_lanes(const Encodings<EightLanes>& a, const Encodings<EightLanes>& b) {
    unsigned char bits;
    __asm__("vpcmpeqq %2, %1, %0" : "=k"(bits) : "v"(a), "v"(b));
    return bits;
}
[[gnu::always_inline]] inline unsigned lanes_below(const Encodings<EightLanes>& a, const Encodings<EightLanes>& b) {
    unsigned char bits;
    __asm__("vpcmpuq $1, %2, %1, %0" : "=k"(bits) : "v"(a), "v"(b));
    return bits;
}
#endif
#endif

// All ones in the lanes whose sign bit is set, zeros in the others: the high
// 32-bit half of each lane shifted right arithmetically by 31, into both
// halves (SSE2 has no 64-bit comparison or arithmetic shift).
template <Lanes Real, std::size_t... half>
[[gnu::always_inline]] inline Encodings<Real> sign_masks(const Encodings<Real>& v, std::index_sequence<half...>) {
    typedef std::int32_t Halves __attribute__((vector_size(sizeof(Real))));
    const Halves signs = (Halves)v >> 31;
    return (Encodings<Real>)__builtin_shufflevector(signs, signs, (half | 1)...);
}
template <Lanes Real>
[[gnu::always_inline]] inline Encodings<Real> sign_masks(const Encodings<Real>& v) {
    return sign_masks<Real>(v, std::make_index_sequence<2 * lane_count<Real>>{});
}

// Two vectors one after the other, as one twice as wide.
template <Lanes Half, std::size_t... lane>
[[gnu::always_inline]] inline auto concatenated(const Half& a, const Half& b, std::index_sequence<lane...>) {
    return __builtin_shufflevector(a, b, lane...);
}
template <Lanes Half>
[[gnu::always_inline]] inline auto concatenated(const Half& a, const Half& b) {
    return concatenated(a, b, std::make_index_sequence<2 * lane_count<Half>>{});
}

}  // namespace
}  // namespace extlog

// The steps, after the vector helpers they call.
#include "log_steps.h"

namespace extlog {
namespace {

// The two tables side by side for the batch kernel, {high[j], low[j]}, so
// that one 16-byte load fetches a whole row, and indexed by the top 8 bits t
// of y's fraction f: j = (f + 2^44) >> 45 = (t + 1) >> 1, the index rounded
// to nearest with halves upward (for t = 255, j = 128), so that row t sits
// at byte 16 t, which is (encoding >> 40) & 0xFF0, two operations. 256 rows,
// 4 KiB, copied at compile time.
struct BreakpointLog {
    double high;
    double low;
};
constexpr auto breakpoint_logs = [] {
    std::array<BreakpointLog, 256> rows{};
    for (std::size_t t = 0; t < rows.size(); ++t) {
        const std::size_t j = (t + 1) >> 1;
        rows[t] = {log_breakpoint_high[j], log_breakpoint_low[j]};
    }
    return rows;
}();

// ln F_j split, high[j] and low[j], in each lane, given the encodings of
// numbers with y's fraction f, lane by lane (x itself for normal lanes): F is
// the encoding of y plus 2^44 with the 45 low bits cleared, so F = 1 + j/128
// with j = (f + 2^44) >> 45, the row of breakpoint_logs at byte
// (encoding >> 40) & 0xFF0. Computed in general registers from each lane's
// encoding, which the batch reads from memory (rather than from the vector,
// the extracts of whose lanes wait for its whole chain; measured faster at
// every width). One 16-byte load a row, the
// rows of the even lanes and of the odd lanes placed one after the other,
// then each pair of lanes' high parts taken together and their low parts
// (no gather: row by row is faster).
template <Lanes Real>
[[gnu::always_inline]] inline void look_up_breakpoint_logs(const void* encodings, Real& high_j, Real& low_j) {
    TwoLanes rows[lane_count<Real>];
    for (std::size_t lane = 0; lane < std::size(rows); ++lane) {
        std::uint64_t bits;
        std::memcpy(&bits, static_cast<const char*>(encodings) + lane * sizeof bits, sizeof bits);
        const std::uint64_t offset = (bits >> 40) & 0xFF0;
        std::memcpy(&rows[lane], reinterpret_cast<const char*>(breakpoint_logs.data()) + offset, sizeof rows[lane]);
    }
    if constexpr (sizeof(Real) == sizeof(TwoLanes)) {
        high_j = __builtin_shufflevector(rows[0], rows[1], 0, 2);
        low_j = __builtin_shufflevector(rows[0], rows[1], 1, 3);
    } else if constexpr (sizeof(Real) == sizeof(FourLanes)) {
        const FourLanes even = concatenated(rows[0], rows[2]), odd = concatenated(rows[1], rows[3]);
        high_j = __builtin_shufflevector(even, odd, 0, 4, 2, 6);
        low_j = __builtin_shufflevector(even, odd, 1, 5, 3, 7);
    } else {
        const EightLanes even = concatenated(concatenated(rows[0], rows[2]), concatenated(rows[4], rows[6]));
        const EightLanes odd = concatenated(concatenated(rows[1], rows[3]), concatenated(rows[5], rows[7]));
        high_j = __builtin_shufflevector(even, odd, 0, 8, 2, 10, 4, 12, 6, 14);
        low_j = __builtin_shufflevector(even, odd, 1, 9, 3, 11, 5, 13, 7, 15);
    }
}

// out[lane] = {high[lane], low[lane]}: the two vectors interleaved.
template <Lanes Real>
[[gnu::always_inline]] inline void store_pairs(const Real& high, const Real& low, DoublePair* out) {
    Real first, second;
    if constexpr (sizeof(Real) == sizeof(TwoLanes)) {
        first = __builtin_shufflevector(high, low, 0, 2);
        second = __builtin_shufflevector(high, low, 1, 3);
    } else if constexpr (sizeof(Real) == sizeof(FourLanes)) {
        // In-lane interleaves {h0, l0, h2, l2} and {h1, l1, h3, l3}, then
        // their lower halves together and their upper halves.
        const FourLanes even = __builtin_shufflevector(high, low, 0, 4, 2, 6);
        const FourLanes odd = __builtin_shufflevector(high, low, 1, 5, 3, 7);
        first = __builtin_shufflevector(even, odd, 0, 1, 4, 5);
        second = __builtin_shufflevector(even, odd, 2, 3, 6, 7);
    } else {
        first = __builtin_shufflevector(high, low, 0, 8, 1, 9, 2, 10, 3, 11);
        second = __builtin_shufflevector(high, low, 4, 12, 5, 13, 6, 14, 7, 15);
    }
    std::memcpy(out, &first, sizeof first);
    std::memcpy(out + lane_count<Real> / 2, &second, sizeof second);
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

// 1, 2. x = 2^k y with y in [1, 2), from the encodings of positive normal
// numbers with the fractions of x's lanes (x's own, or subnormal lanes
// scaled into the normal range) and 2^52 plus the amount their exponent
// fields exceed k by (1023 for normal x): y is the fraction under the
// exponent of 1, and k the exponent field less the bias: in binary64, 2^52 +
// field is the encoding of 2^52 with the field in its low bits, and
// subtracting 2^52 + bias leaves k exactly, the value of
// static_cast<double>(k).
template <Lanes Real>
[[gnu::always_inline]] inline void split_exponent(const Encodings<Real>& bits, const Real& two_to_52_plus_bias,
                                                  const LaneConstants<Real>& c, Real& y, Real& k_real) {
    y = (Real)((bits & c.fraction_mask) | c.one_bits);
    k_real = (Real)((bits >> 52) | c.two_to_52_bits) - two_to_52_plus_bias;
}

// The same for lanes that are all positive normal numbers, x's own: under
// GCC, AVX-512's vgetmantpd and vgetexppd give y and k in one instruction
// each, exactly and raising nothing. (Only there: they read subnormal lanes
// as zeros where the caller has set denormals-are-zero.)
template <Lanes Real>
[[gnu::always_inline]] inline void split_normal_exponent(const Encodings<Real>& x_bits, const LaneConstants<Real>& c,
                                                         Real& y, Real& k_real) {
#if !defined(__clang__)
    if constexpr (sizeof(Real) == sizeof(EightLanes)) {
        const Real x = (Real)x_bits;
        __asm__("vgetmantpd $0, %1, %0" : "=v"(y) : "v"(x));  // interval [1, 2), the sign of x (+)
        __asm__("vgetexppd %1, %0" : "=v"(k_real) : "v"(x));
        return;
    }
#endif
    split_exponent<Real>(x_bits, Real{} + (two_to_52 + 1023), c, y, k_real);
}

// 3, 4. F = 1 + j/128: the encoding of y plus 2^44 with the 45 low bits
// cleared, as in __log__D. Exact.
template <Lanes Real>
[[gnu::always_inline]] inline Real breakpoint_of(const Real& y, const LaneConstants<Real>& c) {
    return (Real)(((Encodings<Real>)y + c.half_index_step) & c.index_mask);
}

// Near 1, k = j = 0 or k = -1, j = 128: exactly the lanes where 2^k F, the
// same rounding applied to the encoding of x itself, is 1.
template <Lanes Real>
[[gnu::always_inline]] inline auto lanes_near_one(const Encodings<Real>& x_bits, const LaneConstants<Real>& c) {
    return (Real)((x_bits + c.half_index_step) & c.index_mask) == c.steps.one;
}
// The same lanes, lane i in bit i.
template <Lanes Real>
[[gnu::always_inline]] inline unsigned near_one_lanes(const Encodings<Real>& x_bits, const LaneConstants<Real>& c) {
#if defined(__x86_64__) && !defined(__clang__)
    if constexpr (sizeof(Real) == sizeof(EightLanes))
        return equal_lanes((x_bits + c.half_index_step) & c.index_mask, c.one_bits);
#endif
    return sign_bits((Real)lanes_near_one<Real>(x_bits, c));
}

// Steps 1 to 12 in every lane, given y and k (steps 1 and 2) for the lanes of
// x, into out. Vectors wholly near 1 need no table row, vectors wholly away
// from it no selection; only mixed vectors compute both sides lane by lane.
template <Lanes Real>
[[gnu::always_inline]] inline void log_reduced_lanes(const Real& y, const Real& k_real, const Encodings<Real>& bits,
                                                     const Encodings<Real>& x_bits, const LaneConstants<Real>& c,
                                                     DoublePair* out) {
    const Real F = breakpoint_of(y, c);
    const unsigned near_one = near_one_lanes<Real>(x_bits, c);
    LogParts<Real> ln_x;
    if (near_one == every_lane<Real>) {
        ln_x = log_steps(y, F, k_real, Real{}, Real{}, true, c.steps);
    } else {
        Real high_j, low_j;
        look_up_breakpoint_logs(&bits, high_j, low_j);
        ln_x = near_one == 0 ? log_steps(y, F, k_real, high_j, low_j, false, c.steps)
                             : log_steps(y, F, k_real, high_j, low_j, lanes_near_one<Real>(x_bits, c), c.steps);
    }
    store_pairs(ln_x.high, ln_x.low, out);
}

// Positive finite numbers, encodings in [1, encoding(+inf)): there the lane
// of x_bits - encoding(+inf) is negative and that of x_bits - 1 is not (as
// signed 64-bit integers); for zeros, infinities, NaNs and negative numbers
// one of the two signs differs. The same with the encoding of the least
// normal number for 1: positive normal numbers. (At 512 bits under GCC: x_bits
// - least below encoding(+inf) - least, as unsigned integers.)
template <Lanes Real>
[[gnu::always_inline]] inline bool all_in(const Encodings<Real>& x_bits, const Encodings<Real>& least,
                                          const LaneConstants<Real>& c) {
#if defined(__x86_64__) && !defined(__clang__)
    if constexpr (sizeof(Real) == sizeof(EightLanes))
        return lanes_below(x_bits - least, c.infinity_bits - least) == every_lane<Real>;
#endif
    return sign_bits((Real)((x_bits - c.infinity_bits) & ((least - 1) - x_bits))) == every_lane<Real>;  // ~(x - least)
}

// __log__D(x[lane]) into out[lane] for each lane of Real, if every lane of x
// is a positive finite number; otherwise nothing is written and the result
// is false.
template <Lanes Real>
[[gnu::always_inline]] inline bool log_lanes(const double* x, const LaneConstants<Real>& c, DoublePair* out) {
    Encodings<Real> x_bits;
    std::memcpy(&x_bits, x, sizeof x_bits);
    if (!all_in<Real>(x_bits, Encodings<Real>{} + 1, c)) return false;

    // Subnormal lanes, x = f 2^-1074 with f < 2^52: f itself, as the
    // difference (2^52 + f) - 2^52 of two normal numbers (exact, and no
    // operand is subnormal), is a normal number with x's fraction, and its
    // exponent field exceeds k by 1023 + 1074.
    const Encodings<Real> below_normal = x_bits - c.min_normal_bits;
    Real y, k_real;
    if (sign_bits((Real)below_normal) == 0) [[likely]] {
        split_normal_exponent<Real>(x_bits, c, y, k_real);
        log_reduced_lanes(y, k_real, x_bits, x_bits, c, out);
    } else {
        // (Normal lanes make 2^52 - 2^52 here, not a NaN from their
        // exponent bits, so the subtraction raises nothing.)
        const Encodings<Real> subnormal = sign_masks<Real>(below_normal);
        const Encodings<Real> fraction = x_bits & subnormal;
        const Encodings<Real> scaled = (Encodings<Real>)((Real)(fraction | c.two_to_52_bits) - two_to_52);
        const Encodings<Real> bits = (scaled & subnormal) | (x_bits & ~subnormal);
        const Encodings<Real> normal_bias = (Encodings<Real>)(Real{} + (two_to_52 + 1023));
        const Encodings<Real> subnormal_bias = (Encodings<Real>)(Real{} + (two_to_52 + 1023 + 1074));
        const Real bias = (Real)((subnormal_bias & subnormal) | (normal_bias & ~subnormal));
        split_exponent<Real>(bits, bias, c, y, k_real);
        log_reduced_lanes(y, k_real, bits, x_bits, c, out);
    }
    return true;
}

// A vector of the pipeline, begun: every lane a positive normal number, all
// near 1 or none, with its breakpoints, table rows and division done.
template <Lanes Real>
struct BegunVector {
    Real F, k_real, high_j, low_j;
    StartedSteps<Real> started;
    bool near_one;
};

// Begins the vector at x, if it is one for the pipeline (false otherwise,
// with nothing computed in floating point).
template <Lanes Real>
[[gnu::always_inline]] inline bool begin_vector(const double* x, const LaneConstants<Real>& c, BegunVector<Real>& v) {
    Encodings<Real> x_bits;
    std::memcpy(&x_bits, x, sizeof x_bits);
    if (!all_in<Real>(x_bits, c.min_normal_bits, c)) return false;
    const unsigned near_one = near_one_lanes<Real>(x_bits, c);
    if (near_one != 0 && near_one != every_lane<Real>) return false;
    v.near_one = near_one != 0;
    Real y;
    split_normal_exponent<Real>(x_bits, c, y, v.k_real);
    v.F = breakpoint_of(y, c);
    if (v.near_one) {
        v.high_j = v.low_j = Real{};
    } else {
        look_up_breakpoint_logs(x, v.high_j, v.low_j);
    }
    v.started = start_steps(y, v.F, c.steps);
    return true;
}

// The rest of the steps of a begun vector, into out.
template <Lanes Real>
[[gnu::always_inline]] inline void finish_vector(const BegunVector<Real>& v, const LaneConstants<Real>& c, DoublePair* out) {
    const LogParts<Real> ln_x = v.near_one ? finish_steps(v.started, v.F, v.k_real, v.high_j, v.low_j, true, c.steps)
                                           : finish_steps(v.started, v.F, v.k_real, v.high_j, v.low_j, false, c.steps);
    store_pairs(ln_x.high, ln_x.low, out);
}

// Begins the vector after the one at i into begun, if it is one for the
// pipeline, then finishes the one at i, and moves i on: whether it began one.
template <Lanes Real>
[[gnu::always_inline]] inline bool pipeline_step(const double* x, DoublePair* out, std::size_t n, std::size_t& i,
                                                 const LaneConstants<Real>& c, const BegunVector<Real>& finishing,
                                                 BegunVector<Real>& begun) {
    constexpr std::size_t lanes = lane_count<Real>;
    const bool more = n - i >= 2 * lanes && begin_vector<Real>(x + i + lanes, c, begun);
    finish_vector(finishing, c, out + i);
    i += lanes;
    return more;
}

// log_lanes over x[0 .. n), vector after vector, up to the first vector with
// a lane that is not a positive finite number or the last elements that do
// not fill a vector: returns how many elements it wrote. Runs of vectors of
// positive normal numbers, each wholly near 1 or wholly away from it, go
// through the pipeline, the next vector begun before the one before it is
// finished; any other vector goes alone. No call in the loop, and the AVX2
// and AVX-512 copies return to SSE code (with vzeroupper) before the scalar
// routine runs. The constants come in from memory, read through a pointer
// made once.
template <Lanes Real>
[[gnu::always_inline]] inline std::size_t log_vectors(const double* x, DoublePair* out, std::size_t n) {
    constexpr std::size_t lanes = lane_count<Real>;
    const LaneConstants<Real>& constants = opaque_lane_constants<Real>();
    std::size_t i = 0;
    while (n - i >= lanes) {
        BegunVector<Real> first, second;
        if (!begin_vector<Real>(x + i, constants, first)) {
            if (!log_lanes<Real>(x + i, constants, out + i)) return i;
            i += lanes;
            continue;
        }
        // Two vectors in turn, with no copy from one to the other.
        while (pipeline_step(x, out, n, i, constants, first, second) &&
               pipeline_step(x, out, n, i, constants, second, first)) {
        }
    }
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

using BatchKernel = void (*)(const double*, DoublePair*, std::size_t);

// A kernel of this build by name, and whether this CPU runs it;
// kernels_of_this_cpu() lists them, the widest first.
struct NamedKernel {
    const char* name;
    BatchKernel run;
    bool runs_here;
};

#if defined(__x86_64__)

std::size_t log_vectors_sse2(const double* x, DoublePair* out, std::size_t n) {
    return log_vectors<TwoLanes>(x, out, n);
}

__attribute__((target("avx2"))) std::size_t log_vectors_avx2(const double* x, DoublePair* out, std::size_t n) {
    return log_vectors<FourLanes>(x, out, n);
}

__attribute__((target("avx512f,avx512dq"))) std::size_t log_vectors_avx512(const double* x, DoublePair* out,
                                                                           std::size_t n) {
    return log_vectors<EightLanes>(x, out, n);
}

void log_batch_sse2(const double* x, DoublePair* out, std::size_t n) { log_batch<2, log_vectors_sse2>(x, out, n); }
void log_batch_avx2(const double* x, DoublePair* out, std::size_t n) { log_batch<4, log_vectors_avx2>(x, out, n); }
void log_batch_avx512(const double* x, DoublePair* out, std::size_t n) { log_batch<8, log_vectors_avx512>(x, out, n); }

std::array<NamedKernel, 3> kernels_of_this_cpu() {
    const CpuFeatures cpu = cpu_features();
    return {{{"avx512", log_batch_avx512, cpu.avx512}, {"avx2", log_batch_avx2, cpu.avx2}, {"sse2", log_batch_sse2, true}}};
}

#else  // AArch64: every such CPU has Advanced SIMD, so no choice to make.

std::size_t log_vectors_neon(const double* x, DoublePair* out, std::size_t n) {
    return log_vectors<TwoLanes>(x, out, n);
}
void log_batch_neon(const double* x, DoublePair* out, std::size_t n) { log_batch<2, log_vectors_neon>(x, out, n); }

std::array<NamedKernel, 1> kernels_of_this_cpu() { return {{{"neon", log_batch_neon, true}}}; }

#endif

// The widest kernel this CPU runs (the last, the baseline's, runs on every one).
BatchKernel batch_kernel_for_this_cpu() {
    const auto kernels = kernels_of_this_cpu();
    for (const NamedKernel& kernel : kernels)
        if (kernel.runs_here) return kernel.run;
    return kernels.back().run;
}

// Null until the first call. Threads that make their first calls at once each
// choose, and all choose the same kernel, so relaxed order suffices; no lock
// and no C++ runtime (a function-local static would need one).
std::atomic<BatchKernel> chosen_batch_kernel{nullptr};

BatchKernel batch_kernel() {
    BatchKernel kernel = chosen_batch_kernel.load(std::memory_order_relaxed);
    if (kernel == nullptr) {
        kernel = batch_kernel_for_this_cpu();
        chosen_batch_kernel.store(kernel, std::memory_order_relaxed);
    }
    return kernel;
}

}  // namespace

bool force_batch_kernel(const char* name) {
    if (*name == '\0') {
        chosen_batch_kernel.store(nullptr, std::memory_order_relaxed);
        return true;
    }
    // (No strcmp: the unit needs no library, not even the C library.)
    const auto same = [](const char* a, const char* b) {
        while (*a != '\0' && *a == *b) ++a, ++b;
        return *a == *b;
    };
    for (const NamedKernel& kernel : kernels_of_this_cpu())
        if (same(kernel.name, name) && kernel.runs_here) {
            chosen_batch_kernel.store(kernel.run, std::memory_order_relaxed);
            return true;
        }
    return false;
}

}  // namespace extlog

#else

namespace extlog {
namespace {

using BatchKernel = void (*)(const double*, DoublePair*, std::size_t);

// The scalar routine element by element.
void log_batch_scalar(const double* x, DoublePair* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = log_scalar(x[i]);
}
BatchKernel batch_kernel() { return log_batch_scalar; }

}  // namespace

bool force_batch_kernel(const char* name) { return *name == '\0'; }

}  // namespace extlog

#endif

namespace extlog {
namespace {

// out over x: the results of separate arrays, as if x had been read whole
// first (as memmove copies). out[i] is written to the 16 bytes from
// out + 16 i and x[i] read from the 8 bytes from x + 8 i, D = out - x bytes
// apart. Going down from the last element, writing out[i] overwrites only
// inputs from x[i] on, read already, while out + 16 i >= x + 8 i, that is
// for i >= m = ceil(-D / 8) (every i where out is at or after x); then,
// going up, writing out[i], i < m, overwrites only inputs before x[i] or
// from x[m] on, read already. The kernel writes each chunk's results into
// a buffer, so that every input of the chunk is read before any of its
// results is copied out.
[[gnu::noinline]] void log_batch_overlapping(BatchKernel kernel, const double* x, DoublePair* out, std::size_t n) {
    constexpr std::size_t chunk = 64;
    DoublePair results[chunk];
    const std::intptr_t apart = reinterpret_cast<std::intptr_t>(out) - reinterpret_cast<std::intptr_t>(x);
    const std::size_t m = apart >= 0 ? 0 : std::min(n, (static_cast<std::size_t>(-apart) + 7) / 8);
    const auto through_buffer = [&](std::size_t first, std::size_t count) {
        kernel(x + first, results, count);
        std::memcpy(out + first, results, count * sizeof results[0]);
    };
    for (std::size_t end = n; end > m;) {
        const std::size_t count = std::min(chunk, end - m);
        end -= count;
        through_buffer(end, count);
    }
    for (std::size_t first = 0; first < m;) {
        const std::size_t count = std::min(chunk, m - first);
        through_buffer(first, count);
        first += count;
    }
}

// The batch in the rounding direction in force, round-to-nearest: the kernel
// for this CPU, through a buffer where the arrays overlap (one comparison
// of the two ranges of addresses).
[[gnu::noinline]] void log_batch_to_nearest(const double* x, DoublePair* out, std::size_t n) {
    const BatchKernel kernel = batch_kernel();
    const std::uintptr_t x_begin = reinterpret_cast<std::uintptr_t>(x), out_begin = reinterpret_cast<std::uintptr_t>(out);
    if (out_begin < x_begin + n * sizeof *x && x_begin < out_begin + n * sizeof *out) [[unlikely]]
        log_batch_overlapping(kernel, x, out, n);
    else
        kernel(x, out, n);
}

}  // namespace
}  // namespace extlog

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
