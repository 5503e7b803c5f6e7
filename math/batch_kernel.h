// batch_kernel.h: __log__D in every lane of a vector: the exact steps 1 to
// 4 (k, y, j, F) from the lanes' encodings, the table rows, the lanes'
// classes (outside (0, +inf), subnormal, near 1), and the rounded steps of
// log_steps.h on the vector.
//
// The exact steps take another route than the scalar routine's to the same
// values, subnormal lanes included; the rounded ones are log_steps itself.
// A vector wholly near 1 takes that side of the steps alone, a vector wholly
// away from it the other, and a vector with lanes on both computes both and
// selects lane by lane. A vector with a lane outside (0, +inf) is left to
// the caller (log_lanes returns false), which hands it to the scalar routine.
//
// Include binary64_guards.h first; only where EXTLOG_VECTOR_KERNELS is
// defined (batch_lanes.h).

#ifndef EXTLOG_BATCH_KERNEL_H
#define EXTLOG_BATCH_KERNEL_H

#include "batch_lanes.h"
#include "extended_log.h"
#include "log_breakpoint_tables.h"

// The steps, after the vector helpers they call.
#include "log_steps.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace extlog {
namespace {

// The two tables side by side for the batch kernel, {high[j], low[j]}, so
// that one 16-byte load fetches a whole row, and indexed by the top 8 bits t
// of y's fraction f: j = (f + 2^44) >> 45 = (t + 1) >> 1, the index rounded
// to nearest with halves upward (for t = 255, j = 128), so that row t sits
// at byte 16 t, which is (encoding >> 40) & 0xFF0, two operations. 256 rows,
// 4 KiB, copied at compile time, aligned so that no row straddles two cache
// lines.
struct BreakpointLog {
    double high;
    double low;
};
alignas(64) constexpr auto breakpoint_logs = [] {
    std::array<BreakpointLog, 256> rows{};
    for (std::size_t t = 0; t < rows.size(); ++t) {
        const std::size_t j = (t + 1) >> 1;
        rows[t] = {log_breakpoint_high[j], log_breakpoint_low[j]};
    }
    return rows;
}();
// The same, row by row of the two tables: row j of each, bit for bit, in
// rows 2j - 1 and 2j of breakpoint_logs (those of the 256 there are).
constexpr bool holds_breakpoint_tables(const std::array<BreakpointLog, 256>& rows) {
    const auto same = [](double a, double b) {
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    };
    for (std::size_t j = 0; j <= 128; ++j)
        for (const std::size_t t : {2 * j - 1, 2 * j})
            if (t < rows.size() &&
                !(same(rows[t].high, log_breakpoint_high[j]) && same(rows[t].low, log_breakpoint_low[j])))
                return false;
    return true;
}
static_assert(holds_breakpoint_tables(breakpoint_logs));

// ln F_j split, high[j] and low[j], in each lane, given the encodings of
// numbers with y's fraction f, lane by lane (x itself for normal lanes): F is
// the encoding of y plus 2^44 with the 45 low bits cleared, so F = 1 + j/128
// with j = (f + 2^44) >> 45, the row of breakpoint_logs at byte
// (encoding >> 40) & 0xFF0. Computed in general registers from each lane's
// encoding, which the batch reads from memory (rather than from the vector,
// the extracts of whose lanes wait for its whole chain; measured faster at
// every width). Where the encodings are the input's (from_input), a 16-bit
// load of their bytes 5 and 6 and a mask, one operation less a lane (1 to 5%
// faster at each width); the encodings of log_lanes, a vector just stored,
// are read by 64-bit loads, which the store forwards to (a 16-bit load from
// its middle lost that, 10-20% over subnormals). Then one 16-byte load a
// row (no gather: on the Zen 5 two gathers of eight took half again the
// kernel's time, two of four at 256 bits a third again).
template <Lanes Real, bool from_input = false>
[[gnu::always_inline]] inline void look_up_breakpoint_logs(const void* encodings, Real& high_j, Real& low_j) {
    const void* rows[lane_count<Real>];
    for (std::size_t lane = 0; lane < std::size(rows); ++lane) {
        const char* encoding = static_cast<const char*>(encodings) + lane * sizeof(double);
        std::size_t offset;
        if constexpr (from_input) {
            std::uint16_t bits_40_to_55;
            std::memcpy(&bits_40_to_55, encoding + 5, sizeof bits_40_to_55);
            offset = bits_40_to_55 & 0xFF0;
        } else {
            std::uint64_t bits;
            std::memcpy(&bits, encoding, sizeof bits);
            offset = (bits >> 40) & 0xFF0;
        }
        rows[lane] = reinterpret_cast<const char*>(breakpoint_logs.data()) + offset;
    }
    halves_of_rows<Real>(rows, high_j, low_j);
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

constexpr double two_to_52 = 0x1p52;
constexpr std::uint64_t two_to_52_bits = 0x4330000000000000;
static_assert(std::bit_cast<std::uint64_t>(two_to_52) == two_to_52_bits);
// 2^52 plus the amount by which the exponent field exceeds k (see
// split_exponent): 1023 for a normal number, 1023 + 1074 for a subnormal
// scaled by 2^1074.
constexpr double normal_exponent_offset = two_to_52 + 1023;
constexpr double subnormal_exponent_offset = two_to_52 + 1023 + 1074;

// An interval [first, end) of encodings, as the kernels test that a lane
// lies in it: x - first below end - first, as unsigned 64-bit integers (at
// 512 bits, where AVX-512 compares so; and on AArch64). Both ends of the
// intervals tested have their low 32 bits zero, so that x's high 32 bits
// alone decide, and SSE2 and AVX2, which compare 32-bit words as signed
// integers, compare those: high(x) - high(first) below high(end) -
// high(first) as unsigned 32-bit integers, that is high(x) - (high(first) +
// 2^31) below high(end) - high(first) - 2^31 as signed ones (in both words of
// each lane; the low word's compare means nothing). A lane is outside the
// interval where that difference is above the last of those, high(end) -
// high(first) - 2^31 - 1: one compare with the constant as its memory
// operand and no complement (x86 compares a register above an operand: the
// compare for inside must load its constant into a register first).
template <Lanes Real>
struct EncodingInterval {
    Encodings<Real> first, width;
    Encodings<Real> high_words_first, high_words_width, high_words_last;
};
template <Lanes Real>
constexpr EncodingInterval<Real> encoding_interval(std::uint64_t first, std::uint64_t end) {
    const auto in_both_words = [](std::uint64_t high_word) {
        return Encodings<Real>{} + ((high_word & 0xFFFFFFFF) * 0x100000001);
    };
    return {Encodings<Real>{} + first, Encodings<Real>{} + (end - first),
            in_both_words((first >> 32) + 0x80000000), in_both_words(((end - first) >> 32) - 0x80000000),
            in_both_words(((end - first) >> 32) - 0x80000000 - 1)};
}

// The kernels' integer constants, a vector each, and the steps' constants.
template <Lanes Real>
struct LaneConstants {
    Encodings<Real> fraction_mask, one_bits, half_index_step, index_mask, infinity_bits, min_normal_bits, two_to_52_bits;
    EncodingInterval<Real> positive_normal, near_one;
    StepConstants<Real> steps;
};
template <Lanes Real>
constexpr LaneConstants<Real> lane_constants = {
    Encodings<Real>{} + fraction_mask,
    Encodings<Real>{} + one_bits,
    Encodings<Real>{} + half_index_step,
    Encodings<Real>{} + index_mask,
    Encodings<Real>{} + infinity_bits,
    Encodings<Real>{} + min_normal_bits,
    Encodings<Real>{} + two_to_52_bits,
    encoding_interval<Real>(min_normal_bits, infinity_bits),
    encoding_interval<Real>(near_one_start, near_one_start + near_one_width),
    step_constants<Real>,
};

// Every lane of every vector of lane_constants<Real> holds the scalar
// constant it stands for, bit for bit: the steps' constants those of
// step_constants<double>, the encodings those of binary64_guards.h, and the
// intervals those of the positive normal numbers and of the band near 1 of
// the scalar routine, in both forms (high_words, from the ends' high words).
// Under GCC a static_assert below for each width; Clang 14 cannot read a
// vector's lanes in a constant expression, and
// tests/kernel_boundaries_test.cpp checks the same at run time under every
// compiler.
template <class Vector>
constexpr bool every_lane_holds(const Vector& lanes, std::uint64_t bits) {
    for (const std::uint64_t lane : std::bit_cast<std::array<std::uint64_t, sizeof(Vector) / sizeof bits>>(lanes))
        if (lane != bits) return false;
    return true;
}
template <class Vector>
constexpr bool every_lane_holds(const Vector& lanes, double value) {
    return every_lane_holds(lanes, std::bit_cast<std::uint64_t>(value));
}
template <Lanes Real>
constexpr bool holds_interval(const EncodingInterval<Real>& interval, std::uint64_t first, std::uint64_t end) {
    // The high words in both halves of a lane, moved by 2^31 (see EncodingInterval).
    const auto high_words = [](std::uint64_t word) {
        word &= 0xFFFFFFFF;
        return word << 32 | word;
    };
    return (first & 0xFFFFFFFF) == 0 && (end & 0xFFFFFFFF) == 0 && every_lane_holds(interval.first, first) &&
           every_lane_holds(interval.width, end - first) &&
           every_lane_holds(interval.high_words_first, high_words((first >> 32) ^ 0x80000000)) &&
           every_lane_holds(interval.high_words_width, high_words(((end - first) >> 32) ^ 0x80000000)) &&
           every_lane_holds(interval.high_words_last, high_words((((end - first) >> 32) - 1) ^ 0x80000000));
}
template <Lanes Real>
constexpr bool holds_scalar_constants(const LaneConstants<Real>& c) {
    const StepConstants<double>& k = step_constants<double>;
    return every_lane_holds(c.fraction_mask, fraction_mask) && every_lane_holds(c.one_bits, one_bits) &&
           every_lane_holds(c.half_index_step, half_index_step) && every_lane_holds(c.index_mask, index_mask) &&
           every_lane_holds(c.infinity_bits, infinity_bits) && every_lane_holds(c.min_normal_bits, min_normal_bits) &&
           every_lane_holds(c.two_to_52_bits, two_to_52_bits) &&
           holds_interval(c.positive_normal, min_normal_bits, infinity_bits) &&
           holds_interval(c.near_one, near_one_start, near_one_start + near_one_width) &&
           every_lane_holds(c.steps.one, k.one) && every_lane_holds(c.steps.c1, k.c1) &&
           every_lane_holds(c.steps.c2, k.c2) && every_lane_holds(c.steps.c3, k.c3) &&
           every_lane_holds(c.steps.c4, k.c4) && every_lane_holds(c.steps.shortening_bias, k.shortening_bias) &&
           every_lane_holds(c.steps.ln2_high, k.ln2_high) && every_lane_holds(c.steps.ln2_low, k.ln2_low);
}
static_assert(sizeof(StepConstants<double>) == 8 * sizeof(double),
              "holds_scalar_constants checks every field of StepConstants");
#if !defined(__clang__)
static_assert(holds_scalar_constants(lane_constants<TwoLanes>));
static_assert(holds_scalar_constants(lane_constants<FourLanes>));
static_assert(holds_scalar_constants(lane_constants<EightLanes>));
#endif

// The constants as a kernel reads them. At 128 and 256 bits, through a
// pointer the compiler cannot see through: where registers run short, GCC 12
// builds such a vector anew at each use from a general register (movabs,
// vmovq, vpbroadcastq: three instructions), and read through the pointer each
// is instead one memory operand of the instruction that uses it. At 512 bits
// directly: there GCC keeps them in the 32 registers or reads them as
// broadcast operands, fewer instructions and memory operands than through
// the pointer (through it the AVX-512 kernel took 5% longer on the Zen 5;
// directly, the AVX2 one 3% longer).
template <Lanes Real>
[[gnu::always_inline]] inline const LaneConstants<Real>& constants_from_memory() {
    const LaneConstants<Real>* constants = &lane_constants<Real>;
    __asm__("" : "+r"(constants));
    return *constants;
}
template <Lanes Real>
[[gnu::always_inline]] inline const LaneConstants<Real>& kernel_constants() {
    if constexpr (sizeof(Real) == sizeof(EightLanes)) return lane_constants<Real>;
    else return constants_from_memory<Real>();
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

// The same for lanes that are all positive normal numbers, x's own, read
// from memory: under GCC, AVX-512's vgetmantpd and vgetexppd give y and k in
// one instruction each, exactly and raising nothing, each reading x from
// memory itself. (Only there: they read subnormal lanes as zeros where the
// caller has set denormals-are-zero.) There the pipeline reads k anew when
// it needs it (exponent_from_memory) rather than keeping it in a register.
#if defined(__x86_64__) && !defined(__clang__)
template <Lanes Real>
constexpr bool exponent_from_memory = sizeof(Real) == sizeof(EightLanes);
template <Lanes Real>
[[gnu::always_inline]] inline Real normal_exponent(const Real& x) {
    static_assert(exponent_from_memory<Real>);
    Real k_real;
    __asm__("vgetexppd %1, %0" : "=v"(k_real) : "vm"(x));
    return k_real;
}
template <Lanes Real>
[[gnu::always_inline]] inline Real normal_exponent(const double* x) {
    Real lanes;
    std::memcpy(&lanes, x, sizeof lanes);
    return normal_exponent<Real>(lanes);
}
#else
template <Lanes Real>
constexpr bool exponent_from_memory = false;
template <Lanes Real>
Real normal_exponent(const double*);  // never called: exponent_from_memory is false
#endif
template <Lanes Real>
[[gnu::always_inline]] inline void split_normal_exponent(const Encodings<Real>& x_bits, const LaneConstants<Real>& c,
                                                         Real& y, Real& k_real) {
#if defined(__x86_64__) && !defined(__clang__)
    if constexpr (exponent_from_memory<Real>) {
        const Real x = (Real)x_bits;
        __asm__("vgetmantpd $0, %1, %0" : "=v"(y) : "vm"(x));  // interval [1, 2), the sign of x (+)
        k_real = normal_exponent<Real>(x);
        return;
    }
#endif
    split_exponent<Real>(x_bits, Real{} + normal_exponent_offset, c, y, k_real);
}

// The same for positive finite lanes, subnormal ones among them, given
// x_bits - the encoding of the least normal number, negative in the
// subnormal lanes: a subnormal x = f 2^-1074, f < 2^52, gives f itself, as the
// difference (2^52 + f) - 2^52 of two normal numbers (exact, and no operand
// is subnormal), a normal number with x's fraction whose exponent field
// exceeds k by 1023 + 1074. Returns the encodings split, with x's fraction:
// the table's rows are read from them.
template <Lanes Real>
[[gnu::always_inline]] inline Encodings<Real> split_exponent_with_subnormals(const Encodings<Real>& x_bits,
                                                                            const Encodings<Real>& below_normal,
                                                                            const LaneConstants<Real>& c, Real& y,
                                                                            Real& k_real) {
    // (Normal lanes make 2^52 - 2^52 here, not a NaN from their exponent
    // bits, so the subtraction raises nothing.)
    const Encodings<Real> subnormal = sign_masks<Real>(below_normal);
    const Encodings<Real> fraction = x_bits & subnormal;
    const Encodings<Real> scaled = (Encodings<Real>)((Real)(fraction | c.two_to_52_bits) - two_to_52);
    const Encodings<Real> bits = (scaled & subnormal) | (x_bits & ~subnormal);
    const Encodings<Real> normal_bias = (Encodings<Real>)(Real{} + normal_exponent_offset);
    const Encodings<Real> subnormal_bias = (Encodings<Real>)(Real{} + subnormal_exponent_offset);
    const Real bias = (Real)((subnormal_bias & subnormal) | (normal_bias & ~subnormal));
    split_exponent<Real>(bits, bias, c, y, k_real);
    return bits;
}

// 3, 4. F = 1 + j/128: the encoding of y plus 2^44 with the 45 low bits
// cleared, as in __log__D. Exact.
template <Lanes Real>
[[gnu::always_inline]] inline Real breakpoint_of(const Real& y, const LaneConstants<Real>& c) {
    return (Real)(((Encodings<Real>)y + c.half_index_step) & c.index_mask);
}

// The lanes of x in the interval, as a set of lanes: at 512 bits under GCC
// a mask register, lane i in bit i; elsewhere a vector whose lanes' sign
// bits tell (sign_bits reads them), tested by in_no_lane and in_every_lane.
// At 128 and 256 bits on x86-64 from the high words' difference (in
// unsigned words, which wrap), compared signed.
template <Lanes Real>
[[gnu::always_inline]] inline auto high_words_moved(const Encodings<Real>& x_bits,
                                                    const EncodingInterval<Real>& interval) {
    typedef std::uint32_t Words __attribute__((vector_size(sizeof(Real))));
    typedef std::int32_t SignedWords __attribute__((vector_size(sizeof(Real))));
    return (SignedWords)((Words)x_bits - (Words)interval.high_words_first);
}
template <Lanes Real>
[[gnu::always_inline]] inline auto lanes_within(const Encodings<Real>& x_bits, const EncodingInterval<Real>& interval) {
#if defined(__x86_64__)
#if !defined(__clang__)
    if constexpr (sizeof(Real) == sizeof(EightLanes)) return lanes_below(x_bits - interval.first, interval.width);
    else
#endif
    {
        const auto moved = high_words_moved<Real>(x_bits, interval);
        return (SignedEncodings<Real>)(moved < (decltype(moved))interval.high_words_width);
    }
#else
    return (SignedEncodings<Real>)(x_bits - interval.first < interval.width);
#endif
}
// The lanes of x outside the interval, as a vector whose lanes' sign bits
// tell (not at 512 bits under GCC, where the kernel tests lanes_within's
// mask registers).
template <Lanes Real>
[[gnu::always_inline]] inline auto lanes_outside(const Encodings<Real>& x_bits,
                                                 const EncodingInterval<Real>& interval) {
#if defined(__x86_64__)
    const auto moved = high_words_moved<Real>(x_bits, interval);
    return (SignedEncodings<Real>)(moved > (decltype(moved))interval.high_words_last);
#else
    return (SignedEncodings<Real>)(x_bits - interval.first >= interval.width);
#endif
}

// The lanes that are not positive normal numbers, outside [2^-1022, +inf)
// (at 512 bits under GCC, vfpclasspd: one instruction).
template <Lanes Real>
[[gnu::always_inline]] inline auto lanes_not_positive_normal(const Encodings<Real>& x_bits,
                                                             const LaneConstants<Real>& c) {
#if defined(__x86_64__) && !defined(__clang__)
    if constexpr (sizeof(Real) == sizeof(EightLanes)) return lanes_not_positive_normal(x_bits);
    else
#endif
    return lanes_outside<Real>(x_bits, c.positive_normal);
}

// The lanes near 1, x in [1 - 2^-9, 1 + 2^-8): the interval of encodings of
// __log__D.
template <Lanes Real>
[[gnu::always_inline]] inline auto near_one_lanes(const Encodings<Real>& x_bits, const LaneConstants<Real>& c) {
    return lanes_within<Real>(x_bits, c.near_one);
}
// The same lanes as a mask of the selections of log_steps: those where 2^k F,
// the rounding of breakpoint_of applied to the encoding of x itself, is 1
// (k = j = 0, or k = -1 and j = 128): x + 2^44 in [1, 1 + 2^-7) in
// encodings, that is x in [1 - 2^-9, 1 + 2^-8).
template <Lanes Real>
[[gnu::always_inline]] inline auto lanes_near_one(const Encodings<Real>& x_bits, const LaneConstants<Real>& c) {
    return (Real)((x_bits + c.half_index_step) & c.index_mask) == c.steps.one;
}

// The kinds of vector the pipeline takes: every lane a positive normal
// number away from 1, or every lane near 1 (any other mix goes alone).
enum class VectorKind { away_from_one, near_one };
// Whether the vector is of the kind given.
// At 512 bits under GCC from the mask registers of the lanes near 1 and of
// those not positive normal (one kortestb); elsewhere from the vectors of
// the lanes outside the band near 1 and outside the positive normal numbers
// (a compare each, and an and-not).
template <Lanes Real, VectorKind kind>
[[gnu::always_inline]] inline bool is_kind(const Encodings<Real>& x_bits, const LaneConstants<Real>& c) {
#if defined(__x86_64__) && !defined(__clang__)
    if constexpr (sizeof(Real) == sizeof(EightLanes)) {
        const auto near_one = near_one_lanes<Real>(x_bits, c);
        if constexpr (kind == VectorKind::near_one) return in_every_lane<Real>(near_one);  // near 1 implies normal
        else return in_no_lane<Real>(near_one, lanes_not_positive_normal<Real>(x_bits, c));
    } else
#endif
    {
        const auto away_from_one = lanes_outside<Real>(x_bits, c.near_one);
        if constexpr (kind == VectorKind::near_one) return in_no_lane<Real>(away_from_one, away_from_one);
        else return in_every_lane<Real>(away_from_one & ~lanes_not_positive_normal<Real>(x_bits, c));
    }
}

// Whether the vectors at x and at x + the lanes are both of the kind given.
// At 128 and 256 bits on x86-64 the high words of their lanes, which alone
// decide (see EncodingInterval), packed into one vector (one shufps) and
// tested at once, the lanes outside each interval as in is_kind; elsewhere
// each vector tested.
template <Lanes Real, VectorKind kind>
[[gnu::always_inline]] inline bool are_kind(const double* x, const LaneConstants<Real>& c) {
    Encodings<Real> first, second;
    std::memcpy(&first, x, sizeof first);
    std::memcpy(&second, x + lane_count<Real>, sizeof second);
#if defined(__x86_64__)
    if constexpr (sizeof(Real) != sizeof(EightLanes)) {
        const Encodings<Real> high_words = high_words_of_both<Real>(first, second);
        const auto away_from_one = lanes_outside<Real>(high_words, c.near_one);
        if constexpr (kind == VectorKind::near_one) return word_sign_bits(away_from_one) == 0;
        else return word_sign_bits(away_from_one & ~lanes_outside<Real>(high_words, c.positive_normal)) == every_word<Real>;
    } else
#endif
    return is_kind<Real, kind>(first, c) && is_kind<Real, kind>(second, c);
}

// Steps 1 to 12 in every lane, given y and k (steps 1 and 2) for the lanes of
// x, into out. Vectors wholly near 1 need no table row, vectors wholly away
// from it no selection; only mixed vectors compute both sides lane by lane.
template <Lanes Real>
[[gnu::always_inline]] inline void log_reduced_lanes(const Real& y, const Real& k_real, const Encodings<Real>& bits,
                                                     const Encodings<Real>& x_bits, const LaneConstants<Real>& c,
                                                     DoublePair* out) {
    const Real F = breakpoint_of(y, c);
    const auto near_one = near_one_lanes<Real>(x_bits, c);
    LogParts<Real> ln_x;
    if (in_every_lane<Real>(near_one)) {
        ln_x = log_steps(y, F, k_real, Real{}, Real{}, true, c.steps);
    } else {
        Real high_j, low_j;
        look_up_breakpoint_logs(&bits, high_j, low_j);
        ln_x = in_no_lane<Real>(near_one, near_one) ? log_steps(y, F, k_real, high_j, low_j, false, c.steps)
                             : log_steps(y, F, k_real, high_j, low_j, lanes_near_one<Real>(x_bits, c), c.steps);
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
    if (sign_bits((Real)((x_bits - c.infinity_bits) & ~(x_bits - 1))) != every_lane<Real>) return false;

    // Subnormal lanes make below_normal negative.
    const Encodings<Real> below_normal = x_bits - c.min_normal_bits;
    Real y, k_real;
    if (sign_bits((Real)below_normal) == 0) [[likely]] {
        split_normal_exponent<Real>(x_bits, c, y, k_real);
        log_reduced_lanes(y, k_real, x_bits, x_bits, c, out);
    } else {
        const Encodings<Real> bits = split_exponent_with_subnormals<Real>(x_bits, below_normal, c, y, k_real);
        log_reduced_lanes(y, k_real, bits, x_bits, c, out);
    }
    return true;
}


}  // namespace
}  // namespace extlog

#endif  // EXTLOG_BATCH_KERNEL_H
