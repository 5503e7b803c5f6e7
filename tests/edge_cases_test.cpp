// Identities the result must keep exactly. (The results of the directed
// inputs are pinned bit for bit in tests/data/golden.txt.)

#include "encodings.h"
#include "extended_log.h"
#include "log_oracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

using encodings::bits;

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
