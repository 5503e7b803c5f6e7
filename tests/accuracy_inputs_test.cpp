// The inputs extlog-accuracy draws, at any --scale: every range of a suite
// within the positive finite numbers and its count within the values it
// holds, every input drawn inside its range, and the dense sweeps next to 1
// within [1/2, 2], where "every 1 - m 2^-53" and "every 1 + m 2^-52" mean what
// they say. Scales far beyond what the command accepts included: the
// command refuses those by the counts these give, so the counts must not
// overflow on the way.

#include "accuracy_inputs.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace {

std::uint64_t encoding(double v) { return std::bit_cast<std::uint64_t>(v); }

TEST(SuiteRanges, StayWithinTheirBoundsAtAnyScale) {
    for (const char* suite_name : {"standard", "long", "worst"}) {
        for (const double scale : {1e-300, 0.01, 1.0, 0x1p37, 0x1p60, 1e300, DBL_MAX}) {
            const auto ranges = accuracy::suite(suite_name, scale);
            ASSERT_TRUE(ranges.has_value());
            for (const accuracy::Range& range : *ranges) {
                const std::string where = std::string(suite_name) + " at scale " + std::to_string(scale) + ": " +
                                          range.name;
                ASSERT_TRUE(range.low > 0 && range.low <= range.high && std::isfinite(range.high)) << where;
                ASSERT_GE(range.count, 1u) << where;
                ASSERT_LE(range.count, std::uint64_t{1} << 62) << where;
                if (range.sampling == accuracy::Sampling::every) {
                    ASSERT_EQ(range.count, encoding(range.high) - encoding(range.low) + 1) << where;
                }
                if (range.name.rfind("every ", 0) == 0) {
                    ASSERT_TRUE(range.low >= 0.5 && range.high <= 2.0 && (range.high < 1.0 || range.low > 1.0))
                        << where << std::hexfloat << ": [" << range.low << ", " << range.high << "]";
                }
                // The first and the last input, and one chunk further on where there is one.
                for (const std::uint64_t index : {std::uint64_t{0}, range.count - 1, range.count / 2}) {
                    accuracy::Bits bits = accuracy::chunk_bits(1, range.name, index / accuracy::chunk_size);
                    const double x = accuracy::input(range, index, bits);
                    ASSERT_TRUE(x >= range.low && x <= range.high) << where << std::hexfloat << ": input " << x;
                }
            }
        }
    }
}

}  // namespace
