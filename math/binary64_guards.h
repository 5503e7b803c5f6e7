// binary64_guards.h: what every file of the unit includes first.
//
// The unit's results are fixed bit for bit by the order of its rounded
// binary64 operations. Here it refuses to build where the compiler would
// change that order or round differently, turns off contraction into fused
// multiply-add whatever the caller's flags, and defines the few operations
// on encodings that the steps use.

#ifndef EXTLOG_BINARY64_GUARDS_H
#define EXTLOG_BINARY64_GUARDS_H

// The sources are C++20 (std::bit_cast, <bit>, concepts). Before it the
// #error says so; GCC and Clang would go on to report every use of C++20
// after it, so the include of a file that does not exist, a fatal error in
// both (and in MSVC), stops the compilation there, its name saying why.
// (MSVC reports the standard in _MSVC_LANG; GCC 10 and Clang 10 report a
// C++20 draft, 201709L or 201707L, which is enough.)
#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) <= 201703L
#error "extlog: the unit's sources are C++20: build them with -std=c++20 (or -std=gnu++20)"
#include "extlog: the unit's sources are C++20, so the compilation stops here"
#endif

#if defined(__FAST_MATH__)
#error "extlog: the unit must not be built with -ffast-math (or -Ofast): it reassociates and contracts floating-point operations and changes the results bit for bit"
#endif
#if defined(__ASSOCIATIVE_MATH__)
#error "extlog: the unit must not be built with -fassociative-math: reassociation changes the results bit for bit"
#endif

// Clang defines no macro for -fassociative-math, -freciprocal-math or
// -fno-signed-zeros (-funsafe-math-optimizations sets all three), so its
// precise mode is set here instead of refusing them; it also makes
// contraction "on", which FP_CONTRACT OFF then turns off. Clang 14 supports
// float_control on some targets only (x86, POWER, z): on Arm, RISC-V and
// WebAssembly it ignores it, with a warning that is silenced here, and
// there reassociation, which changed the golden results on AArch64 and
// WebAssembly, is turned off by itself (on every target, as the precise
// mode does anyway).
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wignored-pragmas"
#pragma float_control(precise, on)
#pragma clang diagnostic pop
#pragma clang fp reassociate(off)
#pragma STDC FP_CONTRACT OFF
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off", "no-tree-slp-vectorize")
#endif

#include "extended_log.h"

#include <bit>
#include <cfloat>
#include <cstdint>
#include <limits>

// fegetround and fesetround, where the rounding direction is not read from
// the control register itself (below); a C library without <cfenv>, or whose
// <cfenv> names no direction, leaves round-to-nearest alone.
#if __has_include(<cfenv>)
#include <cfenv>
#endif

// x87 arithmetic: 32-bit x86 without SSE2 arithmetic (Debian's i386, whose
// baseline is an i686 without SSE; -mfpmath=387), FLT_EVAL_METHOD 2. The unit
// sets its precision itself (Binary64Arithmetic, below).
#if defined(__i386__) && !defined(__SSE2_MATH__) && defined(__GNUC__) && defined(FLT_EVAL_METHOD) && \
    FLT_EVAL_METHOD == 2
#define EXTLOG_X87_ARITHMETIC
#endif

#if !defined(FLT_EVAL_METHOD) || (FLT_EVAL_METHOD != 0 && !defined(EXTLOG_X87_ARITHMETIC))
#error "extlog: the unit needs binary64 arithmetic without excess precision (FLT_EVAL_METHOD == 0), or the x87's on 32-bit x86, whose precision it sets; other excess precision (FLT_EVAL_METHOD != 0, as with -mfpmath=sse,387, or -mfpmath=387 on x86-64) is refused"
#endif

static_assert(std::numeric_limits<double>::is_iec559, "binary64 arithmetic required");

namespace extlog {

// a * b, kept a separately rounded product. Clang's -ffp-contract=fast fuses
// a * b + c into one FMA even where the source says FP_CONTRACT OFF; an empty
// asm that takes the product in a register hides it from that fusion and
// costs nothing. GCC honours the pragma above under every flag, and the x87
// has no fused multiply-add to make. Used for every product that is inexact
// and feeds an addition (s into s + 513, p and s2 into the low sum, s1 d, the
// Horner steps, k ln2_low); the exact ones (F s1, k ln2_high) give the same
// result fused or not.
inline double product(double a, double b) {
    double v = a * b;
#if defined(__clang__) && defined(__SSE2_MATH__)
    __asm__("" : "+x"(v));
#elif defined(__clang__) && (defined(__aarch64__) || (defined(__arm__) && defined(__ARM_FP)))
    __asm__("" : "+w"(v));
#endif
    return v;
}

// Integer operations on the encoding of a double, by an operand fixed at
// compile time. On x86-64 they run in the SSE register that holds the
// double, one cycle each, rather than through a general register and back,
// which would add several cycles to the longest chain of the routine; the
// operand is a 16-byte constant in memory (both lanes alike, aligned as the
// SSE instructions need), read by the instruction itself.
#if defined(__x86_64__) && defined(__SSE2__) && defined(__GNUC__)
template <std::uint64_t bits>
struct BothLanes {
    alignas(16) static constexpr std::uint64_t lanes[2] = {bits, bits};
};
template <std::uint64_t mask>
inline double and_bits(double v) {
    __asm__("andpd %1, %0" : "+x"(v) : "m"(BothLanes<mask>::lanes));
    return v;
}
template <std::uint64_t bits>
inline double or_bits(double v) {
    __asm__("orpd %1, %0" : "+x"(v) : "m"(BothLanes<bits>::lanes));
    return v;
}
template <std::uint64_t n>
inline double add_to_bits(double v) {
    __asm__("paddq %1, %0" : "+x"(v) : "m"(BothLanes<n>::lanes));
    return v;
}
#else
template <std::uint64_t mask>
inline double and_bits(double v) {
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(v) & mask);
}
template <std::uint64_t bits>
inline double or_bits(double v) {
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(v) | bits);
}
template <std::uint64_t n>
inline double add_to_bits(double v) {
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(v) + n);
}
#endif

// Clears the 27 low bits of the encoding: keeps sign, exponent and the top 25
// stored fraction bits (26 significant bits), i.e. rounds |v| toward zero.
constexpr std::uint64_t low_27_bits = 0x7FFFFFF;
inline double truncate_to_26_bits(double v) { return and_bits<~low_27_bits>(v); }

constexpr std::uint64_t fraction_mask = 0x000FFFFFFFFFFFFF;
constexpr std::uint64_t one_bits = 0x3FF0000000000000;         // encoding of 1
constexpr std::uint64_t min_normal_bits = 0x0010000000000000;  // encoding of 2^-1022
constexpr std::uint64_t infinity_bits = 0x7FF0000000000000;    // encoding of +inf
static_assert(one_bits == std::bit_cast<std::uint64_t>(1.0));
static_assert(min_normal_bits == std::bit_cast<std::uint64_t>(std::numeric_limits<double>::min()));
static_assert(infinity_bits == std::bit_cast<std::uint64_t>(std::numeric_limits<double>::infinity()));
static_assert(fraction_mask == min_normal_bits - 1);

// 3, 4. y's breakpoint F = 1 + j/128, j the index nearest y with halves
// upward, from y's encoding: j steps by 2^45 there, so adding half a step
// (2^44) and clearing the 45 bits below the step gives the encoding of F.
constexpr std::uint64_t half_index_step = std::uint64_t{1} << 44;
constexpr std::uint64_t index_mask = ~((std::uint64_t{1} << 45) - 1);

// Near 1, x in [1 - 2^-9, 1 + 2^-8), one interval of encodings: there k = j
// = 0, or k = -1 and j = 128, and k ln 2 + ln F vanishes.
constexpr std::uint64_t near_one_start = 0x3FEFF00000000000;  // encoding of 1 - 2^-9
constexpr std::uint64_t near_one_width = 0x0000200000000000;  // to that of 1 + 2^-8
static_assert(near_one_start == std::bit_cast<std::uint64_t>(1 - 0x1p-9));
static_assert(near_one_start + near_one_width == std::bit_cast<std::uint64_t>(1 + 0x1p-8));

// The x87's precision. It rounds each result to the precision of its control
// word (bits 8-9: 24, 53 or 64 significant bits; Linux starts a program at
// 64) in the direction of the same word (bits 10-11), and keeps the wider
// exponent range of its registers (15 bits) at any precision; a value stored
// to memory as a double rounds again. At 64 bits the steps would round twice
// (and at 24 lose most of their bits). At 53 bits each operation rounds its
// exact result as binary64 does, in any direction, wherever that result is
// zero or lies in binary64's normal range, 2^-1022 to 2^1024, where the two
// formats differ in nothing but the width of their exponents; such a value is
// a binary64 value, stored to memory unchanged. Outside that range they
// differ: binary64 rounds a subnormal result to fewer bits, and overflows.
//
// No intermediate of the steps (log_steps.h) leaves that range: each is zero
// or between 2^-471 and 2^11 in magnitude. Above: none exceeds k, |k| <=
// 1074 (|h| < 746, s + 513 < 514, every other below 4, F + y). Below: the
// inputs of the steps are y in [1, 2), F = 1 + j/128, k, the table rows (the
// smallest nonzero one about 2^-51.3) and the constants (c4, the smallest,
// above 2^-12); a nonzero product of values at least a and b in magnitude
// (or a quotient, of a by at most 1/b) is at least the power of two at or
// below ab, since the exact one is and rounding keeps it there; and a nonzero
// sum or difference of two binary64 values is at least 2^-52 times the
// smaller, since both are multiples of the smaller's last place, so is their
// exact sum, and rounding keeps it at or above that place. From d, zero or a
// multiple of 2^-52, and r >= 1/4 (F + y < 4, in any direction):
//   s >= 2^-53, w >= 2^-106, the Horner steps >= 2^-118, p >= 2^-163,
//   s1 >= 2^-53 (2^-43 away from 1), twice_e >= 2^-104, s1 d >= 2^-105,
//   s2 >= 2^-159, and each addition after it at most 52 binades lower:
//   s2 + low_j >= 2^-211, + p >= 2^-263, t >= 2^-315 (2^-215 near 1),
//   h >= 2^-45 (2^-53 near 1), u and high >= 2^-367, h - high >= 2^-419,
//   low >= 2^-471.
// Outside the domain the only operations are -1 / 0, 0 / 0 and x + x for a
// NaN x: infinities and NaNs, the same in both formats. So at 53 bits the x87
// computes the bits of binary64 arithmetic, in every direction, and
// FLT_EVAL_METHOD 2, values kept in registers, changes none of them.
//
// Binary64Arithmetic sets the precision to 53 bits from its construction, at
// the top of each entry point, to its destruction, which puts the caller's
// control word back, precision and direction as they were. The direction is
// left to the code below, as on other targets (__log__D assumes
// round-to-nearest, the batch switches to it). An argument tied to the first
// asm (x, for __log__D) is read only after it, and the memory clobber of the
// last keeps every result stored before it, so no operation of the steps
// moves out from between the two. Elsewhere it is nothing.
#if defined(EXTLOG_X87_ARITHMETIC)
class Binary64Arithmetic {
public:
    Binary64Arithmetic() {
        __asm__ volatile("fnstcw %0" : "=m"(caller_control_word));
        const auto binary64_control_word =
            static_cast<std::uint16_t>((caller_control_word & ~precision_bits) | precision_53_bits);
        __asm__ volatile("fldcw %0" : : "m"(binary64_control_word) : "memory");
    }
    explicit Binary64Arithmetic(double& argument) : Binary64Arithmetic() { __asm__ volatile("" : "+m"(argument)); }
    ~Binary64Arithmetic() { __asm__ volatile("fldcw %0" : : "m"(caller_control_word) : "memory"); }
    Binary64Arithmetic(const Binary64Arithmetic&) = delete;
    Binary64Arithmetic& operator=(const Binary64Arithmetic&) = delete;

private:
    static constexpr std::uint16_t precision_bits = 0x0300;
    static constexpr std::uint16_t precision_53_bits = 0x0200;
    std::uint16_t caller_control_word;
};
#else
struct Binary64Arithmetic {
    Binary64Arithmetic() {}
    explicit Binary64Arithmetic(const double&) {}
};
#endif

// The rounding direction. The steps are written for round-to-nearest, ties
// to even; in any other direction an inexact step may round the other way,
// and about half the results change. These read and set the
// direction bits of the floating-point control register, leaving its other
// bits (exception flags, flush-to-zero) as they find them:
//   x86 with SSE2    MXCSR bits 13-14 (RC)
//   x86, x87         the x87 control word's bits 10-11 (RC)
//   AArch64          FPCR bits 22-23 (RMode)
//   32-bit ARM, VFP  FPSCR bits 22-23 (RMode), with a double-precision FPU
//                    and with a single-precision one (Cortex-M4F), where the
//                    binary64 operations run in the compiler's runtime
//                    routines: libgcc's round to nearest whatever FPSCR
//                    says, but LLVM's compiler-rt adds in its direction
//   elsewhere        fegetround and fesetround of <cfenv> (in glibc's libm)
// In each register, 0 in those bits is round-to-nearest. There is no
// direction to read, only round-to-nearest, on WebAssembly, on 32-bit ARM
// without an FPU (the soft-float ABI: no FPSCR, and the runtime routines
// round to nearest), and where the C library's <cfenv> names no direction
// to set (newlib's placeholder, on targets it has no fenv of its own for);
// the batch's save and restore of the direction then fold away.
#if defined(__wasm__) || (defined(__arm__) && !defined(__ARM_FP))
#define EXTLOG_ROUNDING_TO_NEAREST_ONLY
#elif defined(__GNUC__) && defined(__SSE2_MATH__) && (defined(__x86_64__) || defined(__i386__))
#define EXTLOG_ROUNDING_IN_CONTROL_REGISTER
using RoundingDirection = std::uint32_t;
constexpr RoundingDirection rounding_direction_bits = 0x6000;
inline RoundingDirection control_register() { return __builtin_ia32_stmxcsr(); }
inline void set_control_register(RoundingDirection control) { __builtin_ia32_ldmxcsr(control); }
#elif defined(EXTLOG_X87_ARITHMETIC)
#define EXTLOG_ROUNDING_IN_CONTROL_REGISTER
using RoundingDirection = std::uint16_t;
constexpr RoundingDirection rounding_direction_bits = 0x0C00;
inline RoundingDirection control_register() {
    RoundingDirection control;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    return control;
}
inline void set_control_register(RoundingDirection control) {
    __asm__ volatile("fldcw %0" : : "m"(control) : "memory");
}
#elif defined(__GNUC__) && (defined(__aarch64__) || defined(__arm__))
#define EXTLOG_ROUNDING_IN_CONTROL_REGISTER
#if defined(__aarch64__)
using RoundingDirection = std::uint64_t;
#define EXTLOG_READ_CONTROL_REGISTER "mrs %0, fpcr"
#define EXTLOG_WRITE_CONTROL_REGISTER "msr fpcr, %0"
#else
using RoundingDirection = std::uint32_t;
#define EXTLOG_READ_CONTROL_REGISTER "vmrs %0, fpscr"
#define EXTLOG_WRITE_CONTROL_REGISTER "vmsr fpscr, %0"
#endif
constexpr RoundingDirection rounding_direction_bits = 0xC00000;
inline RoundingDirection control_register() {
    RoundingDirection control;
    __asm__ volatile(EXTLOG_READ_CONTROL_REGISTER : "=r"(control));
    return control;
}
inline void set_control_register(RoundingDirection control) {
    __asm__ volatile(EXTLOG_WRITE_CONTROL_REGISTER : : "r"(control) : "memory");
}
#undef EXTLOG_READ_CONTROL_REGISTER
#undef EXTLOG_WRITE_CONTROL_REGISTER
#elif defined(FE_TONEAREST)
using RoundingDirection = int;
constexpr RoundingDirection round_to_nearest = FE_TONEAREST;
inline RoundingDirection rounding_direction() { return std::fegetround(); }
inline void set_rounding_direction(RoundingDirection direction) { std::fesetround(direction); }
#else
#define EXTLOG_ROUNDING_TO_NEAREST_ONLY
#endif
#if defined(EXTLOG_ROUNDING_TO_NEAREST_ONLY)
using RoundingDirection = unsigned;
constexpr RoundingDirection round_to_nearest = 0;
inline RoundingDirection rounding_direction() { return round_to_nearest; }
inline void set_rounding_direction(RoundingDirection) {}
#endif
#if defined(EXTLOG_ROUNDING_IN_CONTROL_REGISTER)
constexpr RoundingDirection round_to_nearest = 0;
inline RoundingDirection rounding_direction() { return control_register() & rounding_direction_bits; }
inline void set_rounding_direction(RoundingDirection direction) {
    set_control_register((control_register() & ~rounding_direction_bits) | direction);
}
#endif

// The scalar routine under a name of the unit's own, hidden in a shared
// library: the batch calls it directly, so that a caller's own __log__D
// cannot take its place.
#if defined(__GNUC__)
__attribute__((visibility("hidden")))
#endif
DoublePair log_scalar(double x);

}  // namespace extlog

#endif  // EXTLOG_BINARY64_GUARDS_H
