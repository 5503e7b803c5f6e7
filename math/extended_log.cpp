// extended_log.cpp: ln x as a 26-bit high part plus a binary64 low part.
//
//   x = 2^k y,  y in [1, 2),  F = 1 + j/128 the breakpoint nearest y,  d = y - F
//   ln x = k ln2 + ln F + ln(y/F)
//   y/F = (1 + s/2) / (1 - s/2)  with  s = 2d / (2F + d),  |d| <= 2^-8,  |s| < 2^-8
//   ln(y/F) = 2 artanh(s/2) = s + s^3/12 + s^5/80 + s^7/448 + ...
//           ~ s + s w (c1 + c2 w + c3 w^2 + c4 w^3),  w = s^2
//
// ln 2 and ln F come from tables split into a 39-bit high part and a low part.
// s is split into s1 (s shortened to a multiple of 2^-43, or to 26 bits near 1)
// and a correction s2 computed without forming s - s1. The high parts add
// without rounding (all are multiples of 2^-45 below 256); everything else is
// gathered in a low sum, and the two sums are split into the 26-bit result.
//
// Every operation below is one binary64 operation, rounded to nearest even,
// in the order written. The results are fixed bit for bit by that order, so
// the file refuses to build where the compiler would change it, and turns
// off contraction into fused multiply-add itself, whatever the caller's flags.
//
// Error budget (each term is derived at its step below):
//   |ln x| < 256:
//     s1 d rounded (step 9), times r <= 1/2     <= 2^-71
//     low rounded (step 12)                      <= 2^-71  (2^-72 for |ln x| < 128)
//     series truncation (step 7)                 <  2^-74.5  (tools/series_bound.sollya)
//     p from a rounded s, and its own roundings  <  2^-76.9
//     the low sum t, four roundings              <  2^-78
//     tables: 1074 |ln2 split error| + 2^-93     <  2^-91
//   at most 2^-69.92 in all where every term peaks at once (|s| near 2^-8
//   and |ln x| near 256); the worst measured against MPFR is 2^-70.33
//   (tests/accuracy_test.cpp, and extlog-accuracy over 10^9 inputs).
//   Near 1 the first term is 2^-54 s^2, at most 2^-62 |s|, and the series
//   contributes 2^-66.4 relative; the others scale with s^2 or smaller: a
//   relative error of at most 2^-61.9 (2^-62.4 measured).
//   |ln x| >= 256: the high sum rounds once, by at most 2^-44 (step 10), on
//   top of the terms above.

#if defined(__FAST_MATH__)
#error "extended_log.cpp must not be built with -ffast-math (or -Ofast): it reassociates and contracts floating-point operations and changes the results bit for bit"
#endif
#if defined(__ASSOCIATIVE_MATH__)
#error "extended_log.cpp must not be built with -fassociative-math: reassociation changes the results bit for bit"
#endif

// Clang defines no macro for -fassociative-math, -freciprocal-math or
// -fno-signed-zeros (-funsafe-math-optimizations sets all three), so its
// precise mode is set here instead of refusing them; it also makes
// contraction "on", which FP_CONTRACT OFF then turns off.
#if defined(__clang__)
#pragma float_control(precise, on)
#pragma STDC FP_CONTRACT OFF
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

#include "extended_log.h"

#include <array>
#include <atomic>
#include <bit>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error "extended_log.cpp needs binary64 arithmetic without excess precision (FLT_EVAL_METHOD == 0); x87 builds (-mfpmath=387) are refused: use -msse2 -mfpmath=sse"
#endif

static_assert(std::numeric_limits<double>::is_iec559, "binary64 arithmetic required");

namespace {

// Series coefficients: near the Taylor coefficients 1/12, 1/80, 1/448 and
// 1/2304 of 2 artanh(s/2) = s + s^3/12 + ..., but fitted to the interval, so
// that s + s w (c1 + c2 w + c3 w^2 + c4 w^3) stays within 3.73e-23 (2^-74.5)
// of 2 artanh(s/2), and within 2^-66.4 of it relative, for every |s| the
// routine meets, |s| < 2^-8 (certified by tools/series_bound.sollya).
constexpr double c1 = 0x1.55555555554e6p-4;   // 0x3FB55555555554E6, ~ 1/12
constexpr double c2 = 0x1.999999bac6d3p-7;    // 0x3F89999999BAC6D3, ~ 1/80
constexpr double c3 = 0x1.2492307f1519ep-9;   // 0x3F62492307F1519E, ~ 1/448
constexpr double c4 = 0x1.c8034c85dfffp-12;   // 0x3F3C8034C85DFFF0

// s + 513 lies in [512, 1024), where binary64 values are 2^-43 apart, so
// (s + 513) - 513 is s rounded to a multiple of 2^-43.
constexpr double shortening_bias = 0x1.008p+9;   // 513

// Breakpoints F_j = 1 + j/128, j = 0 ... 128; row 128 is F = 2, so it also
// holds ln 2.
//
// log_breakpoint_high[j]: ln F_j rounded to nearest to 39 significant bits.
//   The low 14 bits of every stored fraction are zero and every entry is a
//   whole multiple of 2^-45 (row 1 needs that unit), so that for |k| <= 1074
//   k * high[128] is exact (11 bits times 39) and k * high[128] + high[j] + s1
//   adds without rounding while below 256.
// log_breakpoint_low[j]: the remainder ln F_j - high[j], correctly rounded,
//   except rows 1, 2, 30 and 127, which keep their long-established encodings
//   (each within 2^-94 of the remainder). In every row
//   |high[j] + low[j] - ln F_j| < 2^-93.
// Regenerate with tools/make_log_tables (MPFR at 512 bits); a test compares the
// block below with its output.

// BEGIN GENERATED TABLES
// generated by tools/make_log_tables; do not edit
constexpr double log_breakpoint_high[129] = {
    0x0p+0,                  // 0
    0x1.fe02a6b108p-8,       // 1
    0x1.fc0a8b0fcp-7,        // 2
    0x1.7b91b07d5cp-6,       // 3
    0x1.f829b0e784p-6,       // 4
    0x1.39e87b9fecp-5,       // 5
    0x1.77458f632cp-5,       // 6
    0x1.b42dd71198p-5,       // 7
    0x1.f0a30c0118p-5,       // 8
    0x1.16536eea38p-4,       // 9
    0x1.341d7961bcp-4,       // 10
    0x1.51b073f06p-4,        // 11
    0x1.6f0d28ae58p-4,       // 12
    0x1.8c345d6318p-4,       // 13
    0x1.a926d3a4acp-4,       // 14
    0x1.c5e548f5bcp-4,       // 15
    0x1.e27076e2bp-4,        // 16
    0x1.fec9131dcp-4,        // 17
    0x1.0d77e7cd08p-3,       // 18
    0x1.1b72ad52f8p-3,       // 19
    0x1.29552f82p-3,         // 20
    0x1.371fc201e8p-3,       // 21
    0x1.44d2b6ccb8p-3,       // 22
    0x1.526e5e3a1cp-3,       // 23
    0x1.5ff3070a78p-3,       // 24
    0x1.6d60fe719cp-3,       // 25
    0x1.7ab890210cp-3,       // 26
    0x1.87fa06520cp-3,       // 27
    0x1.9525a9cf44p-3,       // 28
    0x1.a23bc1fe2cp-3,       // 29
    0x1.af3c94e80cp-3,       // 30
    0x1.bc286742d8p-3,       // 31
    0x1.c8ff7c79a8p-3,       // 32
    0x1.d5c216b4fcp-3,       // 33
    0x1.e27076e2bp-3,        // 34
    0x1.ef0adcbdc4p-3,       // 35
    0x1.fb9186d5e4p-3,       // 36
    0x1.0402594b4cp-2,       // 37
    0x1.0a324e2738p-2,       // 38
    0x1.1058bf9ae4p-2,       // 39
    0x1.1675cababcp-2,       // 40
    0x1.1c898c1698p-2,       // 41
    0x1.22941fbcf8p-2,       // 42
    0x1.2895a13de8p-2,       // 43
    0x1.2e8e2bae1p-2,        // 44
    0x1.347dd9a988p-2,       // 45
    0x1.3a64c55694p-2,       // 46
    0x1.404308686cp-2,       // 47
    0x1.4618bc21c4p-2,       // 48
    0x1.4be5f95778p-2,       // 49
    0x1.51aad872ep-2,        // 50
    0x1.5767717454p-2,       // 51
    0x1.5d1bdbf58p-2,        // 52
    0x1.62c82f2b9cp-2,       // 53
    0x1.686c81e9bp-2,        // 54
    0x1.6e08eaa2bcp-2,       // 55
    0x1.739d7f6bbcp-2,       // 56
    0x1.792a55fdd4p-2,       // 57
    0x1.7eaf83b82cp-2,       // 58
    0x1.842d1da1e8p-2,       // 59
    0x1.89a3386c14p-2,       // 60
    0x1.8f11e87368p-2,       // 61
    0x1.947941c21p-2,        // 62
    0x1.99d958118p-2,        // 63
    0x1.9f323ecbf8p-2,       // 64
    0x1.a484090e5cp-2,       // 65
    0x1.a9cec9a9ap-2,        // 66
    0x1.af12932478p-2,       // 67
    0x1.b44f77bcc8p-2,       // 68
    0x1.b98589693p-2,        // 69
    0x1.beb4d9da7p-2,        // 70
    0x1.c3dd7a7cdcp-2,       // 71
    0x1.c8ff7c79a8p-2,       // 72
    0x1.ce1af0b86p-2,        // 73
    0x1.d32fe7e01p-2,        // 74
    0x1.d83e7258a4p-2,       // 75
    0x1.dd46a04c1cp-2,       // 76
    0x1.e24881a7c8p-2,       // 77
    0x1.e744261d68p-2,       // 78
    0x1.ec399d2468p-2,       // 79
    0x1.f128f5fafp-2,        // 80
    0x1.f6123fa704p-2,       // 81
    0x1.faf588f79p-2,        // 82
    0x1.ffd2e0858p-2,        // 83
    0x1.02552a5a5cp-1,       // 84
    0x1.04bdf9da94p-1,       // 85
    0x1.0723e5c1ccp-1,       // 86
    0x1.0986f4f574p-1,       // 87
    0x1.0be72e4254p-1,       // 88
    0x1.0e44985d1cp-1,       // 89
    0x1.109f39e2d4p-1,       // 90
    0x1.12f719594p-1,        // 91
    0x1.154c3d2f4cp-1,       // 92
    0x1.179eabbd88p-1,       // 93
    0x1.19ee6b467cp-1,       // 94
    0x1.1c3b81f714p-1,       // 95
    0x1.1e85f5e704p-1,       // 96
    0x1.20cdcd192cp-1,       // 97
    0x1.23130d7becp-1,       // 98
    0x1.2555bce99p-1,        // 99
    0x1.2795e1289cp-1,       // 100
    0x1.29d37fec2cp-1,       // 101
    0x1.2c0e9ed448p-1,       // 102
    0x1.2e47436e4p-1,        // 103
    0x1.307d7334fp-1,        // 104
    0x1.32b133912p-1,        // 105
    0x1.34e289d9dp-1,        // 106
    0x1.37117b5474p-1,       // 107
    0x1.393e0d3564p-1,       // 108
    0x1.3b6844ap-1,          // 109
    0x1.3d9026a714p-1,       // 110
    0x1.3fb5b84d18p-1,       // 111
    0x1.41d8fe8468p-1,       // 112
    0x1.43f9fe2f9cp-1,       // 113
    0x1.4618bc21c4p-1,       // 114
    0x1.48353d1ea8p-1,       // 115
    0x1.4a4f85db04p-1,       // 116
    0x1.4c679afcdp-1,        // 117
    0x1.4e7d811b74p-1,       // 118
    0x1.50913cc018p-1,       // 119
    0x1.52a2d265bcp-1,       // 120
    0x1.54b2467998p-1,       // 121
    0x1.56bf9d5b4p-1,        // 122
    0x1.58cadb5cd8p-1,       // 123
    0x1.5ad404c358p-1,       // 124
    0x1.5cdb1dc6cp-1,        // 125
    0x1.5ee02a924p-1,        // 126
    0x1.60e32f4478p-1,       // 127
    0x1.62e42fefa4p-1,       // 128
};
constexpr double log_breakpoint_low[129] = {
    0x0p+0,                  // 0
    -0x1.87703c896fc68p-48,  // 1
    0x1.f1e7cf6d3a699p-50,   // 2
    -0x1.dcaadb015671dp-47,  // 3
    -0x1.9ff660e07d871p-47,  // 4
    -0x1.502b7f526feaap-48,  // 5
    0x1.cfc4634f2a1eep-45,   // 6
    -0x1.c827ae5d6704cp-46,  // 7
    -0x1.d599e83368e91p-45,  // 8
    -0x1.47c5e768fa309p-46,  // 9
    0x1.1d0929983761p-44,    // 10
    0x1.83f69278e686ap-44,   // 11
    -0x1.4b4641b664613p-44,  // 12
    0x1.b20f5acb42a66p-44,   // 13
    0x1.563650bd22a9cp-44,   // 14
    0x1.d0c57585fbe06p-46,   // 15
    -0x1.a342c2af0003cp-45,  // 16
    -0x1.54555d1ae6607p-44,  // 17
    0x1.cb2cd2ee2f482p-44,   // 18
    -0x1.85fd6f9fb971ap-43,  // 19
    -0x1.5b967f4471dfcp-44,  // 20
    0x1.ee8779b2d8abcp-44,   // 21
    -0x1.70cc16135783cp-46,  // 22
    -0x1.790ba37fc5238p-44,  // 23
    0x1.3d3c873e20a07p-43,   // 24
    0x1.21c8d54765c4dp-43,   // 25
    0x1.9091be36b2d6ap-43,   // 26
    0x1.22120401202fcp-44,   // 27
    0x1.6b47641307539p-43,   // 28
    -0x1.539cd91dc9f0bp-44,  // 29
    -0x1.a4e633fcd8ff1p-52,  // 30
    0x1.9ac53f39d121cp-44,   // 31
    0x1.a21ac25d81ef3p-43,   // 32
    -0x1.1ba91bbca681bp-45,  // 33
    -0x1.a342c2af0003cp-44,  // 34
    0x1.9365218de5437p-43,   // 35
    -0x1.d572aab993c87p-47,  // 36
    0x1.040dae27bd0b6p-42,   // 37
    0x1.0e35f73f7a018p-42,   // 38
    0x1.5aa313f415699p-43,   // 39
    -0x1.9f1fc63382a8fp-42,  // 40
    0x1.9fafbc68e754p-42,    // 41
    -0x1.a6976f5eb0963p-44,  // 42
    0x1.a8d7ad24c13fp-44,    // 43
    0x1.d309c2cc91a85p-42,   // 44
    -0x1.5594dd4c58092p-45,  // 45
    0x1.7a71cbcd735dp-44,    // 46
    -0x1.81c42f3ed820bp-42,  // 47
    0x1.ec27d0b7b37b3p-42,   // 48
    -0x1.d7c92cd9ad824p-44,  // 49
    -0x1.f4bd8db0a7cc1p-44,  // 50
    0x1.a6c549ab6ca0ep-42,   // 51
    0x1.394a11b1c1ee4p-43,   // 52
    0x1.e54bdbd7c8a98p-44,   // 53
    0x1.4aec442be1015p-42,   // 54
    -0x1.e1c73ec6ce729p-42,  // 55
    0x1.0069ce24c53fbp-42,   // 56
    0x1.e89f057691feap-44,   // 57
    -0x1.03c9b4c5a184bp-42,  // 58
    0x1.62e927628cbc2p-43,   // 59
    0x1.2d5ad38c40882p-45,   // 60
    -0x1.d3881e8962a96p-42,  // 61
    0x1.6faba4cdd147dp-42,   // 62
    -0x1.f753456d113b8p-42,  // 63
    0x1.84bf2b68d766fp-42,   // 64
    -0x1.3d7500d6523c5p-44,  // 65
    0x1.0931a909fea5ep-43,   // 66
    -0x1.e53bb31eed7a9p-44,  // 67
    0x1.ec5197ddb55d3p-43,   // 68
    0x1.0fb598fb14f89p-42,   // 69
    0x1.b7bf7861d37acp-42,   // 70
    -0x1.2b28c4c3eb485p-42,  // 71
    0x1.a21ac25d81ef3p-42,   // 72
    -0x1.8290905a86aa6p-43,  // 73
    -0x1.42a9e21373414p-42,  // 74
    -0x1.0c1afaea45d13p-42,  // 75
    0x1.282fb989a9274p-44,   // 76
    -0x1.3d9e34270ba6bp-42,  // 77
    0x1.e1f8df68dbcf3p-44,   // 78
    0x1.9802eb9dca7e7p-43,   // 79
    0x1.bb2cd720ec44cp-44,   // 80
    -0x1.7539eba93c349p-42,  // 81
    -0x1.9c24ca098362bp-43,  // 82
    -0x1.6cf54d05f9367p-43,  // 83
    0x1.0fec69c695d7fp-41,   // 84
    -0x1.92d9a033eff75p-41,  // 85
    0x1.f404e57963891p-41,   // 86
    -0x1.5be8dc04ad601p-42,  // 87
    -0x1.57d49676844ccp-41,  // 88
    0x1.917edd5cbbd2dp-42,   // 89
    0x1.92dfbc7d93617p-42,   // 90
    -0x1.043acfedce638p-41,  // 91
    0x1.5e9a98f33a396p-41,   // 92
    0x1.9a0bfc60e6fap-41,    // 93
    0x1.2dd98b97baefp-42,    // 94
    -0x1.eda1b58389902p-44,  // 95
    0x1.a07bd8b34be7cp-46,   // 96
    -0x1.4926cafc2f08ap-41,  // 97
    -0x1.7afa4392f1ba7p-46,  // 98
    -0x1.06987f78a4a5ep-42,  // 99
    -0x1.dca290f81848dp-42,  // 100
    -0x1.eea6f465268b4p-42,  // 101
    0x1.d1772f5386374p-42,   // 102
    0x1.34202a10c3491p-44,   // 103
    0x1.0be1fb590a1f5p-41,   // 104
    0x1.d71320556b67bp-41,   // 105
    -0x1.e2ce9146d277ap-41,  // 106
    0x1.ed71774092113p-43,   // 107
    -0x1.5e6563bbd9fc9p-41,  // 108
    -0x1.eea838909f3d3p-44,  // 109
    0x1.6faa404263d0bp-41,   // 110
    -0x1.0bda4b162afa3p-41,  // 111
    -0x1.aa33736867a17p-42,  // 112
    0x1.ccef4e4f736c2p-42,   // 113
    0x1.ec27d0b7b37b3p-41,   // 114
    0x1.1bee7abd1766p-42,    // 115
    -0x1.44fdd840b8591p-45,  // 116
    -0x1.1c64e971322cep-41,  // 117
    0x1.bb09cb0985646p-41,   // 118
    -0x1.794b434c5a4f5p-41,  // 119
    0x1.6abb9df22bc57p-43,   // 120
    0x1.497a915428b44p-41,   // 121
    -0x1.8cd7dc73bd194p-42,  // 122
    -0x1.9db3db43689b4p-43,  // 123
    0x1.f2cfb29aaa5fp-41,    // 124
    0x1.7648cf6e3c5d7p-41,   // 125
    0x1.67570d6095fd2p-41,   // 126
    0x1.1b194f912b416p-42,   // 127
    -0x1.8432a1b0e2634p-43,  // 128
};
// END GENERATED TABLES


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

// Integer operations on the encoding of a double. On x86-64 they run in the
// SSE register that holds the double, one cycle each, rather than through a
// general register and back, which would add several cycles to the longest
// chain of the routine.
#if defined(__x86_64__) && defined(__SSE2__) && defined(__GNUC__)
inline double and_bits(double v, std::uint64_t mask) {
    __asm__("andpd %1, %0" : "+x"(v) : "x"(std::bit_cast<double>(mask)));
    return v;
}
inline double or_bits(double v, std::uint64_t bits) {
    __asm__("orpd %1, %0" : "+x"(v) : "x"(std::bit_cast<double>(bits)));
    return v;
}
inline double add_to_bits(double v, std::uint64_t n) {
    __asm__("paddq %1, %0" : "+x"(v) : "x"(std::bit_cast<double>(n)));
    return v;
}
#else
inline double and_bits(double v, std::uint64_t mask) {
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(v) & mask);
}
inline double or_bits(double v, std::uint64_t bits) {
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(v) | bits);
}
inline double add_to_bits(double v, std::uint64_t n) {
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(v) + n);
}
#endif

// Clears the 27 low bits of the encoding: keeps sign, exponent and the top 25
// stored fraction bits (26 significant bits), i.e. rounds |v| toward zero.
inline double truncate_to_26_bits(double v) { return and_bits(v, ~std::uint64_t{0x7FFFFFF}); }

constexpr std::uint64_t fraction_mask = 0x000FFFFFFFFFFFFF;
constexpr std::uint64_t one_bits = 0x3FF0000000000000;         // encoding of 1
constexpr std::uint64_t min_normal_bits = 0x0010000000000000;  // encoding of 2^-1022
constexpr std::uint64_t infinity_bits = 0x7FF0000000000000;    // encoding of +inf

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

}  // namespace

extern "C" DoublePair __log__D(double x) {
    // One unsigned compare keeps exactly the positive finite encodings,
    // subnormals included: [0x0000000000000001, 0x7FEFFFFFFFFFFFFF].
    if (std::bit_cast<std::uint64_t>(x) - 1 >= 0x7FEFFFFFFFFFFFFF) [[unlikely]]
        return log_outside_domain(x);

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
    //    gives 2). d = y - F, |d| <= 2^-8, a multiple of 2^-52. Both exact.
    const double F = and_bits(add_to_bits(y, std::uint64_t{1} << 44), ~((std::uint64_t{1} << 45) - 1));
    const double d = y - F;

    // 5. r = 1 / (2F + d). 2F + d, in [2 - 2^-8, 4), rounds by at most 2^-52
    //    (2^-53 relative), r by 2^-53 relative more: r is within 2^-52
    //    relative of 1 / (2F + d), and r <= 1/2. The sum is formed as F + y,
    //    the same exact value (2F + d = F + (y - F)) rounded once: the same
    //    bits as (F + F) + d, one addition sooner.
    const double r = 1.0 / (F + y);

    // 6. s = 2d / (2F + d), |s| < 2^-8, within 1.5 2^-52 relative of its exact
    //    value; w = s^2 < 2^-16. This s only feeds p and the choice of s1:
    //    the leading term of the result is s1 + s2, computed anew in step 9.
    const double s = product(d + d, r);
    const double w = s * s;

    // 7. p = s w (c1 + c2 w + c3 w^2 + c4 w^3) ~ s^3 / 12, |p| < 2^-27.5,
    //    Horner in this order: w c4, + c3, * w, + c2, * w, + c1, * s w.
    //    Within 6 2^-52 relative of the polynomial at the exact s (the error
    //    of s counts three times), so below 2^-76.9 absolute; the polynomial
    //    itself is within 2^-74.5 of 2 artanh(s/2) - s.
    const double p = product(s * w, product(product(product(w, c4) + c3, w) + c2, w) + c1);

    // Near 1, x in [1 - 2^-9, 1 + 2^-8), k ln 2 + ln F vanishes exactly:
    // k = j = 0 above 1, and k = -1, j = 128 below, where the two ln 2 splits
    // cancel. The result is then s + p alone and keeps all the precision
    // of s: s1 is s cut to 26 bits (the 2^-43 grid would make it zero once
    // |s| < 2^-44), h = s1 and t = s2 + p, since adding the table's low parts
    // first, even where they cancel, would round s2 to their grid (2^-95
    // for low[128]). Above 1 these are exactly what the general formulas
    // give (every table term there is zero); below 1 they keep the precision
    // the general formulas would lose.
    // That band is one interval of encodings, from 1 - 2^-9 to 1 + 2^-8.
    constexpr std::uint64_t near_one_start = 0x3FEFF00000000000;  // encoding of 1 - 2^-9
    constexpr std::uint64_t near_one_width = 0x0000200000000000;  // to that of 1 + 2^-8
    const bool near_one = std::bit_cast<std::uint64_t>(x) - near_one_start < near_one_width;

    // 8. s1: s shortened, so that F s1 and the high sum are exact.
    //    Near 1: s cut to 26 bits, |s - s1| < 2^-25 |s|.
    //    Elsewhere: s rounded to a multiple of 2^-43 by adding and subtracting
    //    513 (two rounded operations, the second exact), |s - s1| <= 2^-44.
    const double s1 = near_one ? truncate_to_26_bits(s) : (s + shortening_bias) - shortening_bias;

    // 9. s2 ~ s - s1 = (2 (d - F s1) - s1 d) / (2F + d), |s2| <= 2^-44 away
    //    from 1. F s1 is exact (F has 8 bits, s1 at most 36 or 26), and so is
    //    e = d - F s1 (|e| < 2^-16 on the 2^-52 grid, or d and F s1 within a
    //    factor 2 of each other when s is tiny). s1 d, below 2^-16, rounds by
    //    at most 2^-70, 2^-71 after the factor r; near 1 by 2^-53 s1 d, that
    //    is 2^-54 s^2 after r. The rest rounds by about 2^-95 in all.
    //    2e is formed directly as 2d - 2F s1, every step exact.
    const double twice_e = (d + d) - (F + F) * s1;
    const double s2 = product(twice_e - product(s1, d), r);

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
    const double k_real = static_cast<double>(k);
    const double h = near_one ? s1 : (k_real * log_breakpoint_high[128] + log_breakpoint_high[j]) + s1;
    const double t = near_one ? s2 + p
                              : product(k_real, log_breakpoint_low[128]) + ((s2 + log_breakpoint_low[j]) + p);

    // 12. Split h + t: high = the rounded sum cut to 26 bits. h - high is exact
    //     (a difference far smaller than h, on the grid of h); the exact sum
    //     high + low then differs from h + t only by the rounding of
    //     low = (h - high) + t. |low| < 2^-18 + 2^-46 for |ln x| < 256, so
    //     that rounding is at most 2^-71 (2^-72 below 128).
    const double high = truncate_to_26_bits(h + t);
    const double low = (h - high) + t;
    return DoublePair{high, low};
}

// __log__D_batch: __log__D over an array, two or four inputs at once.
//
// On x86-64 one kernel computes __log__D in every lane of a vector of binary64
// values: SSE2 vectors of two (every x86-64 CPU has SSE2), or AVX2 vectors of
// four where the CPU has AVX2, chosen on the first call. Each lane performs
// the rounded operations of __log__D, steps 5 to 12, in the same order and on
// the same values: vector addition, subtraction, multiplication and division
// round each lane as the scalar operation does. The exact steps (y, F, d,
// k, j) may take another route to the same values. So out[i] is bit for bit
// __log__D(x[i]). Where __log__D branches near 1, the
// kernel computes both sides and selects lane by lane. A vector with any
// input that is not a positive normal number (zero, subnormal, negative,
// infinite or NaN) goes to __log__D element by element, which keeps its values
// and its exceptions; so do the last elements that do not fill a vector.
//
// The vectors are GCC and Clang vector extensions: one template serves both
// widths. The AVX2 copy is compiled for AVX2 alone, without FMA, by the target
// attribute of its caller, into which every function of the kernel is always
// inlined (so none passes a 256-bit vector across a call of the SSE2 ABI).
// Elsewhere, or without __builtin_shufflevector (GCC before 12), the batch
// is a loop over __log__D.
#if defined(__x86_64__) && defined(__GNUC__) && defined(__has_builtin)
#if __has_builtin(__builtin_shufflevector)
#define EXTLOG_X86_BATCH_KERNELS
#endif
#endif

#if defined(EXTLOG_X86_BATCH_KERNELS)

#include <emmintrin.h>

// The helpers take vectors by reference and return them by value; always
// inlined, no call passes one, and GCC's and Clang's warnings about the AVX
// calling convention do not apply. (Left off to the end of the file: GCC
// reports them from there.)
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

typedef double TwoLanes __attribute__((vector_size(16)));   // an SSE2 register
typedef double FourLanes __attribute__((vector_size(32)));  // an AVX2 register

// The encodings of the lanes of Real, as unsigned 64-bit lanes.
template <class Real>
struct LaneEncodings {
    typedef std::uint64_t type __attribute__((vector_size(sizeof(Real))));
};
template <class Real>
using Encodings = typename LaneEncodings<Real>::type;

template <class Real>
[[gnu::always_inline]] inline Real and_bits(const Real& v, std::uint64_t mask) {
    return (Real)((Encodings<Real>)v & mask);
}
template <class Real>
[[gnu::always_inline]] inline Real or_bits(const Real& v, std::uint64_t bits) {
    return (Real)((Encodings<Real>)v | bits);
}

// truncate_to_26_bits() in every lane.
template <class Real>
[[gnu::always_inline]] inline Real truncate_to_26_bits(const Real& v) {
    return and_bits(v, ~std::uint64_t{0x7FFFFFF});
}

// product() in every lane. Under Clang, 128-bit vectors go through the empty
// asm as doubles do. A 256-bit vector may not (these templates are compiled
// for the baseline, where an asm operand holds 128 bits at most): its product
// is ORed with a zero that only an asm knows, one logical operation that the
// fusion cannot see through (the compiler makes that zero once per vector).
// That guard is needed only where the build enables FMA (__FMA__): the AVX2
// kernel's own target adds AVX2 alone, so otherwise it has no FMA to fuse with.
template <class Real, class Factor>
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
    //    the tables are looked up (step 10). d = y - F. All exact.
    const Real F = (Real)((((Encodings<Real>)y + (std::uint64_t{1} << 44)) >> 45) << 45);
    const Real d = y - F;

    // 5, 6, 7. r, s, w and p, the same operations (2F + d formed as F + y, as
    // in __log__D). Every inexact product that feeds an addition goes through
    // product(), as in __log__D.
    const Real r = 1.0 / (F + y);
    const Real s = product(d + d, r);
    const Real w = s * s;
    const Real p = product(s * w, product(product(product(w, c4) + c3, w) + c2, w) + c1);

    // Near 1, k = j = 0 or k = -1, j = 128: exactly the lanes where 2^k F,
    // the same rounding applied to the encoding of x itself, is 1.
    const auto near_one = (Real)(((x_bits + (std::uint64_t{1} << 44)) >> 45) << 45) == 1.0;

    // 8, 9. s1 both ways, selected per lane; then 2e and s2 as in __log__D.
    const Real s1 = near_one ? truncate_to_26_bits(s) : (s + shortening_bias) - shortening_bias;
    const Real twice_e = (d + d) - (F + F) * s1;
    const Real s2 = product(twice_e - product(s1, d), r);

    // 10, 11. h and t both ways, selected per lane.
    Real high_j, low_j;
    look_up_breakpoint_logs(x, high_j, low_j);
    const Real h = near_one ? s1 : (k_real * log_breakpoint_high[128] + high_j) + s1;
    const Real t = near_one ? s2 + p : product(k_real, log_breakpoint_low[128]) + ((s2 + low_j) + p);

    // 12. The split, as in __log__D.
    const Real high = truncate_to_26_bits(h + t);
    const Real low = (h - high) + t;
    store_pairs(high, low, out);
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
        for (; i < end; ++i) out[i] = __log__D(x[i]);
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

extern "C" void __log__D_batch(const double* x, DoublePair* out, size_t n) {
    BatchKernel kernel = chosen_batch_kernel.load(std::memory_order_relaxed);
    if (kernel == nullptr) {
        kernel = batch_kernel_for_this_cpu();
        chosen_batch_kernel.store(kernel, std::memory_order_relaxed);
    }
    kernel(x, out, n);
}

#else

extern "C" void __log__D_batch(const double* x, DoublePair* out, size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = __log__D(x[i]);
}

#endif
