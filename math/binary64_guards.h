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

#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error "extlog: the unit needs binary64 arithmetic without excess precision (FLT_EVAL_METHOD == 0); x87 builds (-mfpmath=387) are refused: use -msse2 -mfpmath=sse"
#endif

static_assert(std::numeric_limits<double>::is_iec559, "binary64 arithmetic required");

namespace extlog {

// a * b, kept a separately rounded product. Clang's -ffp-contract=fast fuses
// a * b + c into one FMA even where the source says FP_CONTRACT OFF; an empty
// asm that takes the product in a register hides it from that fusion and
// costs nothing. GCC honours the pragma above under every flag. Used for every
// product that is inexact and feeds an addition (s into s + 513, p and s2 into
// the low sum, s1 d, the Horner steps, k ln2_low); the exact ones (F s1,
// k ln2_high) give the same result fused or not.
inline double product(double a, double b) {
    double v = a * b;
#if defined(__clang__) && (defined(__x86_64__) || defined(__i386__))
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

// The rounding direction. The steps are written for round-to-nearest, ties
// to even; in any other direction an inexact step may round the other way,
// and about half the results change. These read and set the
// direction bits of the floating-point control register, leaving its other
// bits (exception flags, flush-to-zero) as they find them:
//   x86 with SSE2    MXCSR bits 13-14 (RC)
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
#elif defined(__GNUC__) && defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#define EXTLOG_ROUNDING_IN_CONTROL_REGISTER
using RoundingDirection = std::uint32_t;
constexpr RoundingDirection rounding_direction_bits = 0x6000;
inline RoundingDirection control_register() { return __builtin_ia32_stmxcsr(); }
inline void set_control_register(RoundingDirection control) { __builtin_ia32_ldmxcsr(control); }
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
