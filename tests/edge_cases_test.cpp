// Directed cases: inputs whose results are fixed bit for bit, and the
// identities the result must keep exactly.

#include "extended_log.h"
#include "log_oracle.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace {

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

struct DirectedCase {
    const char* what;
    double x;
    double high;
    double low;
};

// Each halfway point 1 + (n + 1/2)/128 takes index n + 1: with index n the low
// parts would differ in their last bits (0x1.5885e025015p-36 for the first).
const DirectedCase directed_cases[] = {
    {"ln 1 is +0 in both parts", 1.0, 0.0, 0.0},
    {"ln 2", 2.0, 0x1.62e42f8p-1, 0x1.be8e7bcd5e4f2p-27},
    {"ln 1/2", 0.5, -0x1.62e42f8p-1, -0x1.be8e7bcd5e4f2p-27},
    {"halfway n = 0 takes index 1", 0x1.01p+0, 0x1.ff00aap-9, 0x1.5885e025071p-36},
    {"halfway n = 1 takes index 2", 0x1.03p+0, 0x1.7dc4758p-7, 0x1.e0429db7499ep-33},
    {"halfway n = 64 takes index 65", 0x1.81p+0, 0x1.a1dc06p-2, 0x1.356e65590129fp-28},
    {"halfway n = 127 takes index 128 (F = 2, d < 0)", 0x1.ffp+0, 0x1.61e3ef8p-1, 0x1.691919a5e48dep-27},
    {"halfway n = 0 with k = 5", 0x1.01p+5, 0x1.bc1cfcp+1, 0x1.6174adf2ea0f2p-27},
    {"just below 2: j = 128", 0x1.ffffffffffffep+0, 0x1.62e42f8p-1, 0x1.be8e7b4d5e4f2p-27},
    {"1 + 1 ulp", 0x1.0000000000001p+0, 0x1.ffffff8p-53, 0x1.ffffffcp-79},
    {"1 - 1 ulp", 0x1.fffffffffffffp-1, -0x1p-53, -0x1p-107},
    {"1 - 2^-50 keeps ln x to 2^-150", 0x1.ffffffffffff8p-1, -0x1p-50, -0x1.0000000000003p-101},
    {"2^-1022 (second normalisation)", 0x1p-1022, -0x1.6232bd8p+9, -0x1.5eaf348f779ffp-17},
    {"1.5 * 2^-1022 (second normalisation)", 0x1.8p-1022, -0x1.61fed78p+9, -0x1.fa49be68c0521p-20},
    {"smallest subnormal 2^-1074", 0x1p-1074, -0x1.743854p+9, -0x1.1b5c70d8e56ap-17},
    {"largest double", 0x1.fffffffffffffp+1023, 0x1.62e42f8p+9, 0x1.be8e7bcd4e4f2p-17},
};

class DirectedCases : public testing::TestWithParam<DirectedCase> {};

TEST_P(DirectedCases, ExactEncodings) {
    const DirectedCase& c = GetParam();
    const DoublePair r = __log__D(c.x);
    EXPECT_EQ(bits(r.high), bits(c.high)) << c.what << ": x = " << std::hexfloat << c.x << " high " << r.high;
    EXPECT_EQ(bits(r.low), bits(c.low)) << c.what << ": x = " << std::hexfloat << c.x << " low " << r.low;
}

INSTANTIATE_TEST_SUITE_P(Table, DirectedCases, testing::ValuesIn(directed_cases));

TEST(EdgeCases, LnTwoIsWithin2ToMinus80) {
    const oracle::LogError e = oracle::measure_log_error(2.0, __log__D(2.0));
    EXPECT_LE(e.absolute, 0x1p-80) << "error 2^" << std::log2(e.absolute);
}

// 2^-n and 2^n reduce to y = 1, d = 0: the results are k times the ln 2 split,
// so they must be exact negations of each other in both parts.
TEST(EdgeCases, PowersOfTwoNegateExactly) {
    for (int n = 1; n <= 1023; ++n) {
        const DoublePair up = __log__D(std::ldexp(1.0, n));
        const DoublePair down = __log__D(std::ldexp(1.0, -n));
        ASSERT_EQ(bits(down.high), bits(-up.high)) << "n = " << n;
        ASSERT_EQ(bits(down.low), bits(-up.low)) << "n = " << n;
    }
}

}  // namespace
