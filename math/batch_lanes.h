// batch_lanes.h: the vectors of the batch kernels, and the lane-wise helpers
// of each instruction set and compiler that the kernels and the steps call.
//
// The kernels compute on GCC and Clang vector extensions: two binary64 lanes
// (SSE2, Advanced SIMD), four (AVX2) or eight (AVX-512), on which +, -, *
// and / round each lane as the scalar operation does, so one template serves
// every width. What the language leaves to the target is here: the lanes'
// encodings, the helpers that log_steps.h calls on a vector as on a double
// (product, truncate_to_26_bits, selected), the sign bits of the lanes as an
// integer, the compares and class tests of AVX-512 into mask registers and
// the tests of sets of lanes, the table rows' shuffles and the others, and an
// ordering of the compiler's program that costs no instruction. Each helper
// is always inlined into a kernel compiled for its instruction set (the AVX2
// and AVX-512 kernels by their target attribute), so that no call passes a
// 256- or 512-bit vector across the SSE2 calling convention.
//
// The kernels exist on x86-64 and on little-endian AArch64, with a compiler
// that has __builtin_shufflevector (GCC 12 and later, Clang):
// EXTLOG_VECTOR_KERNELS is defined there, and only there are the vectors
// and the helpers. Include binary64_guards.h first.

#ifndef EXTLOG_BATCH_LANES_H
#define EXTLOG_BATCH_LANES_H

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

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

// The helpers take vectors by reference and return them by value; always
// inlined, no call passes one, and GCC's and Clang's warnings about the AVX
// calling convention do not apply. (Left off to the end of the translation
// unit: GCC reports them from there.)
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

// An empty asm that reads earlier and rewrites later (a vector, or a
// pointer): the compiler then computes earlier before, and everything made
// of later after it in program order, which the processor keeps as it fills
// its queues; nor can it hoist what it makes of later above a branch before.
// No instruction. Under GCC only (Clang refuses wider vectors as asm
// operands in these baseline templates).
template <Lanes Real, class Later>
[[gnu::always_inline]] inline void in_program_order([[maybe_unused]] const Real& earlier,
                                                    [[maybe_unused]] Later& later) {
#if !defined(__clang__)
#if defined(__aarch64__)
    if constexpr (std::is_pointer_v<Later>) __asm__("" : "+r"(later) : "w"(earlier));
    else __asm__("" : "+w"(later) : "w"(earlier));
#else
    if constexpr (std::is_pointer_v<Later>) __asm__("" : "+r"(later) : "v"(earlier));
    else __asm__("" : "+v"(later) : "v"(earlier));
#endif
#endif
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

// truncate_to_26_bits() in every lane.
template <Lanes Real>
[[gnu::always_inline]] inline Real truncate_to_26_bits(const Real& v) {
    return (Real)((Encodings<Real>)v & ~low_27_bits);
}

// selected() lane by lane, for a mask of the lanes' compare (all ones where
// it holds, zeros elsewhere): near in the lanes where the mask is set,
// general in the others.
template <Lanes Real, class Mask>
    requires(sizeof(Mask) == sizeof(Real))
[[gnu::always_inline]] inline Real selected(const Mask& near_one, const Real& near, const Real& general) {
    return near_one ? near : general;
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
// The lanes where a is below b as unsigned integers, lane i in bit i, for
// 512 bits under GCC: AVX-512's compares write a mask register, read
// directly (elsewhere sign_bits of a vector does). The mask stays in its
// register for the tests below.
#if !defined(__clang__)
[[gnu::always_inline]] inline std::uint8_t lanes_below(const Encodings<EightLanes>& a, const Encodings<EightLanes>& b) {
    std::uint8_t bits;
    __asm__("vpcmpuq $1, %2, %1, %0" : "=k"(bits) : "v"(a), "v"(b));
    return bits;
}
// The lanes that are not positive normal numbers (zeros, subnormals,
// negative numbers, infinities, NaNs), lane i in bit i: AVX-512 DQ's
// vfpclasspd with every class it tells (imm 0xFF), one instruction and no
// constant, raising nothing. Under denormals-are-zero a subnormal lane may
// read as a zero, which is in the set all the same.
[[gnu::always_inline]] inline std::uint8_t lanes_not_positive_normal(const Encodings<EightLanes>& v) {
    std::uint8_t bits;
    __asm__("vfpclasspd $0xFF, %1, %0" : "=k"(bits) : "v"(v));
    return bits;
}
// Whether no lane is in a or in b, and whether every lane is in a: one
// kortestb of the two mask registers, its zero flag (a | b == 0) or its
// carry flag (a | b all ones).
[[gnu::always_inline]] inline bool in_no_lane(std::uint8_t a, std::uint8_t b) {
    bool none;
    __asm__("kortestb %2, %1" : "=@ccz"(none) : "k"(a), "k"(b));
    return none;
}
[[gnu::always_inline]] inline bool in_every_lane(std::uint8_t a) {
    bool every;
    __asm__("kortestb %1, %1" : "=@ccc"(every) : "k"(a));
    return every;
}
#endif
#endif

// The sign bits of the 32-bit words of a vector, word i in bit i (x86-64:
// movmskps, and its AVX form for 256 bits where GCC lets an asm operand hold
// the vector; Clang reads the halves apart), and those of every word.
#if defined(__x86_64__)
template <class Vector>
    requires(sizeof(Vector) == sizeof(TwoLanes))
[[gnu::always_inline]] inline unsigned word_sign_bits(const Vector& v) {
    return static_cast<unsigned>(_mm_movemask_ps(reinterpret_cast<const __m128&>(v)));
}
template <class Vector>
    requires(sizeof(Vector) == sizeof(FourLanes))
[[gnu::always_inline]] inline unsigned word_sign_bits(const Vector& v) {
#if defined(__clang__)
    const TwoLanes& low = reinterpret_cast<const TwoLanes*>(&v)[0];
    const TwoLanes& high = reinterpret_cast<const TwoLanes*>(&v)[1];
    return word_sign_bits(low) | word_sign_bits(high) << 4;
#else
    unsigned bits;
    __asm__("vmovmskps %1, %0" : "=r"(bits) : "x"(v));
    return bits;
#endif
}
#endif
template <Lanes Real>
constexpr unsigned every_word = (1u << (2 * lane_count<Real>)) - 1;

// The high 32-bit words of the lanes of a and of b, in one vector: at 128
// bits those of a then those of b; at 256 bits in each 128-bit half those
// of a's half then those of b's (x86's shufps, imm 0xDD).
// (The words shuffled as binary32 lanes, which GCC makes one shufps; as
// integer words it makes two pshufd and a blend.)
template <Lanes Real>
struct LaneFloats {
    typedef float type __attribute__((vector_size(sizeof(Real))));
};
template <Lanes Real>
[[gnu::always_inline]] inline Encodings<Real> high_words_of_both(const Encodings<Real>& a, const Encodings<Real>& b) {
    using Words = typename LaneFloats<Real>::type;
    const Words a_words = (Words)a, b_words = (Words)b;
    if constexpr (sizeof(Real) == sizeof(TwoLanes))
        return (Encodings<Real>)__builtin_shufflevector(a_words, b_words, 1, 3, 5, 7);
    else return (Encodings<Real>)__builtin_shufflevector(a_words, b_words, 1, 3, 9, 11, 5, 7, 13, 15);
}

// The same tests of sets of lanes for every width: at 512 bits under GCC the
// mask registers above; elsewhere vectors whose lanes' sign bits tell.
template <Lanes Real, class LaneSet>
[[gnu::always_inline]] inline bool in_no_lane(const LaneSet& a, const LaneSet& b) {
#if defined(__x86_64__) && !defined(__clang__)
    if constexpr (sizeof(Real) == sizeof(EightLanes)) return in_no_lane(a, b);
    else
#endif
    return sign_bits((Real)(a | b)) == 0;
}
// A set of lanes as an integer, lane i in bit i.
template <Lanes Real, class LaneSet>
[[gnu::always_inline]] inline unsigned lane_bits(const LaneSet& lanes) {
    if constexpr (std::is_integral_v<LaneSet>) return lanes;
    else return sign_bits((Real)lanes);
}
template <Lanes Real, class LaneSet>
[[gnu::always_inline]] inline bool in_every_lane(const LaneSet& a) {
#if defined(__x86_64__) && !defined(__clang__)
    if constexpr (sizeof(Real) == sizeof(EightLanes)) return in_every_lane(a);
    else
#endif
    return sign_bits((Real)a) == every_lane<Real>;
}

// Four 16-byte rows one after the other in a 512-bit vector, each the
// memory operand of the instruction that places it (a load and three
// inserts), for 512 bits under GCC, which makes separate loads of them
// otherwise. (VEX encodings for the lower 256 bits: registers 0 to 15.)
#if defined(__x86_64__) && !defined(__clang__)
[[gnu::always_inline]] inline EightLanes four_rows(const void* first, const void* second, const void* third,
                                                   const void* fourth) {
    typedef const char Row[16];
    EightLanes rows;
    __asm__("vmovupd %1, %x0\n\t"
            "vinsertf128 $1, %2, %t0, %t0\n\t"
            "vinsertf64x2 $2, %3, %g0, %g0\n\t"
            "vinsertf64x2 $3, %4, %g0, %g0"
            : "=&x"(rows)
            : "m"(*static_cast<const Row*>(first)), "m"(*static_cast<const Row*>(second)),
              "m"(*static_cast<const Row*>(third)), "m"(*static_cast<const Row*>(fourth)));
    return rows;
}
#endif

// Lane i of first and of second: the first and the second double of the
// 16 bytes at rows[i]. The rows of the even lanes placed one after the other
// in one vector and those of the odd lanes in another, then the two
// interleaved.
template <Lanes Real>
[[gnu::always_inline]] inline void halves_of_rows(const void* const (&rows)[lane_count<Real>], Real& first,
                                                  Real& second) {
#if defined(__x86_64__) && !defined(__clang__)
    if constexpr (sizeof(Real) == sizeof(EightLanes)) {
        const EightLanes even = four_rows(rows[0], rows[2], rows[4], rows[6]);
        const EightLanes odd = four_rows(rows[1], rows[3], rows[5], rows[7]);
        first = __builtin_shufflevector(even, odd, 0, 8, 2, 10, 4, 12, 6, 14);
        second = __builtin_shufflevector(even, odd, 1, 9, 3, 11, 5, 13, 7, 15);
        return;
    }
#endif
    TwoLanes row[lane_count<Real>];
    for (std::size_t lane = 0; lane < lane_count<Real>; ++lane) std::memcpy(&row[lane], rows[lane], sizeof row[lane]);
    if constexpr (sizeof(Real) == sizeof(TwoLanes)) {
        first = __builtin_shufflevector(row[0], row[1], 0, 2);
        second = __builtin_shufflevector(row[0], row[1], 1, 3);
    } else if constexpr (sizeof(Real) == sizeof(FourLanes)) {
        const FourLanes even = concatenated(row[0], row[2]), odd = concatenated(row[1], row[3]);
        first = __builtin_shufflevector(even, odd, 0, 4, 2, 6);
        second = __builtin_shufflevector(even, odd, 1, 5, 3, 7);
    } else {
        const EightLanes even = concatenated(concatenated(row[0], row[2]), concatenated(row[4], row[6]));
        const EightLanes odd = concatenated(concatenated(row[1], row[3]), concatenated(row[5], row[7]));
        first = __builtin_shufflevector(even, odd, 0, 8, 2, 10, 4, 12, 6, 14);
        second = __builtin_shufflevector(even, odd, 1, 9, 3, 11, 5, 13, 7, 15);
    }
}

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

}  // namespace
}  // namespace extlog

#endif  // EXTLOG_VECTOR_KERNELS

#endif  // EXTLOG_BATCH_LANES_H
