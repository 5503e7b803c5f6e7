// The routine reads x = 2^k y off the encoding instead of calling logb and
// ldexp; both must agree with the C library for every exponent.

// split_exponent is private to the unit; compiling its source here reaches it.
#include "extended_log.cpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

namespace {

void expect_same_as_logb_and_ldexp(double x) {
    const extlog::ExponentSplit split = extlog::split_exponent(x);
    const int k = static_cast<int>(std::logb(x));
    ASSERT_EQ(split.exponent, k) << std::hexfloat << "x = " << x;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(split.significand), std::bit_cast<std::uint64_t>(std::ldexp(x, -k)))
        << std::hexfloat << "x = " << x;
}

TEST(ExponentSplit, AgreesWithLogbAndLdexpForEveryExponent) {
    std::mt19937_64 engine(5);
    // Every normal exponent: the extreme significands and random ones.
    for (std::uint64_t biased = 1; biased <= 2046; ++biased) {
        const std::uint64_t exponent_bits = biased << 52;
        expect_same_as_logb_and_ldexp(std::bit_cast<double>(exponent_bits));
        expect_same_as_logb_and_ldexp(std::bit_cast<double>(exponent_bits | 0x000FFFFFFFFFFFFF));
        for (int i = 0; i < 64; ++i)
            expect_same_as_logb_and_ldexp(std::bit_cast<double>(exponent_bits | (engine() >> 12)));
    }
    // Every subnormal exponent, -1074 ... -1023: the leading bit at each
    // position, alone, with every bit below it set, and with random ones.
    for (int leading_bit = 0; leading_bit < 52; ++leading_bit) {
        const std::uint64_t top = std::uint64_t{1} << leading_bit;
        expect_same_as_logb_and_ldexp(std::bit_cast<double>(top));
        expect_same_as_logb_and_ldexp(std::bit_cast<double>(top | (top - 1)));
        for (int i = 0; i < 64; ++i)
            expect_same_as_logb_and_ldexp(std::bit_cast<double>(top | (engine() & (top - 1))));
    }
}

}  // namespace
