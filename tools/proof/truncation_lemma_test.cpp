// What the proof assumes of truncate_to_26_bits, on the code's own: its
// result has at most 26 significant bits, truncate_to_26_bits(+0) = +0, and
// the truncation lemma: for a binary64 u with 2^e <= |u| <= 2^(e+1),
//
//   |u - truncate_to_26_bits(u)| <= 2^(e-25) - 2^(e-52),
//
// u - truncate_to_26_bits(u) of the sign of u. Clearing the 27 low bits of
// the encoding removes their weight, at most (2^27 - 1) 2^(e-52), and
// nothing else; for |u| = 2^(e+1) it removes nothing. The scripts know the
// truncation by these facts alone (Gappa's own rounding toward zero would
// bound it by 2^(e-25), closed, and has no theorem in Gappa's Coq library),
// the lemma as an implication on a range of u that Gappa proves.

#include "binary64_guards.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace {

// u - truncate_to_26_bits(u), exact (Sterbenz: the two share a binade).
double cleared(double u) { return u - extlog::truncate_to_26_bits(u); }

// Every pattern of the 27 cleared bits, below 1 + 2^-25 and below 2.
TEST(TruncationLemma, EveryClearedPatternInOneBinade) {
    const double bound = 0x1p-25 - 0x1p-52;
    double largest = 0;
    for (std::uint64_t low = 0; low < (std::uint64_t{1} << 27); ++low)
        for (std::uint64_t upper : {std::uint64_t{0x3FF0000000000000}, std::uint64_t{0x3FFFFFFFF8000000}}) {
            const double u = std::bit_cast<double>(upper | low);
            const double difference = cleared(u);
            ASSERT_GE(difference, 0) << std::hexfloat << u;
            ASSERT_LE(difference, bound) << std::hexfloat << u;
            largest = std::max(largest, difference);
        }
    EXPECT_EQ(largest, bound);
}

// 26 significant bits at most, whatever the input; +0 stays +0.
TEST(TruncationLemma, TwentySixBitsAndZero) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(extlog::truncate_to_26_bits(0.0)), 0u);
    for (double u : {0x1.fffffffffffffp-1, -0x1.23456789abcdep+7, 0x1.0000001p-60, 0x1.5555555555555p-9}) {
        const double high = extlog::truncate_to_26_bits(u);
        const double units = std::ldexp(high, 25 - std::ilogb(high));  // 26 bits: a whole number
        EXPECT_EQ(units, std::trunc(units)) << std::hexfloat << u;
    }
}

// The binades the scripts use, at their ends and with every cleared bit
// set, both signs; 2^(e+1) itself loses nothing.
TEST(TruncationLemma, BoundAtTheBinadesTheScriptsUse) {
    for (int e : {-60, -35, -9, -8, 0, 6, 7, 8, 9}) {
        const double bound = std::ldexp(1.0, e - 25) - std::ldexp(1.0, e - 52);
        const double full = std::bit_cast<double>(std::bit_cast<std::uint64_t>(std::ldexp(1.0, e)) | 0x7FFFFFF);
        EXPECT_EQ(cleared(full), bound) << "e = " << e;
        EXPECT_EQ(cleared(-full), -bound) << "e = " << e;
        EXPECT_EQ(cleared(std::ldexp(1.0, e + 1)), 0) << "e = " << e;
        EXPECT_EQ(cleared(std::nextafter(std::ldexp(1.0, e + 1), 0.0)), bound) << "e = " << e;
    }
}

}  // namespace
