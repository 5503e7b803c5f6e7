// Accuracy against MPFR (256 bits) on well over a million inputs, all from
// fixed generators so that every run sees the same inputs:
//   |high + low - ln x| <= 2^-70 for |ln x| < 256, <= 2^-43.5 beyond,
//   relative error <= 2^-62 on (1/2, 2),
// and on every input the 27 low bits of high's encoding are clear.

#include "extended_log.h"
#include "log_oracle.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>

namespace {

struct Worst {
    double error = 0;
    double x = 0;
};

// Runs inputs through __log__D and the oracle, keeping the worst errors and
// the first few failures, each reported so that it can be reproduced alone.
struct Sweep {
    const char* name;
    long count = 0;
    long failures = 0;
    std::string first_failures{};
    Worst absolute{};
    Worst relative{};

    // Measures __log__D(x) and keeps the figures; returns the error measured.
    oracle::LogError check(double x) {
        const DoublePair r = __log__D(x);
        const oracle::LogError e = oracle::measure_log_error(x, r);
        ++count;
        if (e.absolute > absolute.error) absolute = {e.absolute, x};
        if (e.relative > relative.error) relative = {e.relative, x};
        const bool high_cut = (std::bit_cast<std::uint64_t>(r.high) & 0x7FFFFFF) == 0;
        if (high_cut && oracle::meets_contract(x, e)) return e;
        if (++failures <= 5) {
            std::ostringstream line;
            line << std::hexfloat << "log(" << x << "): got {" << r.high << ", " << r.low << "} abs err 2^"
                 << std::defaultfloat << std::log2(e.absolute) << " (bound 2^" << std::log2(oracle::absolute_bound(e))
                 << "), rel err 2^" << std::log2(e.relative) << (high_cut ? "" : ", high not cut to 26 bits") << "\n";
            first_failures += line.str();
        }
        return e;
    }

    // Reports the figures and fails the test on any failing input.
    void expect_all_within_bounds() const {
        std::printf("[%s] %ld inputs: max abs error 2^%.2f at %a, max rel error 2^%.2f at %a\n", name, count,
                    std::log2(absolute.error), absolute.x, std::log2(relative.error), relative.x);
        EXPECT_GT(count, 0);
        EXPECT_EQ(failures, 0) << name << ": " << failures << " inputs out of bounds, first ones:\n"
                               << first_failures;
    }
};

// Raw bits from a fixed-state engine: the same numbers on every platform
// (the standard fixes mt19937_64's output; its distributions it does not).
struct Inputs {
    std::mt19937_64 engine;
    explicit Inputs(std::uint64_t state) : engine(state) {}
    double unit() { return static_cast<double>(engine() >> 11) * 0x1p-53; }  // [0, 1)
    // Uniform in the encoding between two positive values.
    double encoding_between(double low, double high) {
        const std::uint64_t a = std::bit_cast<std::uint64_t>(low), b = std::bit_cast<std::uint64_t>(high);
        return std::bit_cast<double>(a + engine() % (b - a));
    }
};

// e^256 rounded down and e^-256 rounded up (MPFR): the binary64 values
// nearest |ln x| = 256 on its inner side. binary64's log rounds both to
// +-256, as it does their outer neighbours.
constexpr double e_to_256 = 0x1.41c7a8814bebap+369;
constexpr double e_to_minus_256 = 0x1.9755956ad4e9cp-370;

TEST(Accuracy, RandomWithLnBelow256) {
    Sweep sweep{"|ln x| < 256, uniform in the encoding"};
    Inputs inputs(1);
    for (int i = 0; i < 400000; ++i) sweep.check(inputs.encoding_between(e_to_minus_256, e_to_256));
    sweep.expect_all_within_bounds();
}

TEST(Accuracy, HalfToTwoRelative) {
    Sweep sweep{"(1/2, 2), uniform in value and in the encoding"};
    Inputs inputs(2);
    for (int i = 0; i < 100000; ++i) sweep.check(0.5 + 1.5 * inputs.unit());
    for (int i = 0; i < 100000; ++i) sweep.check(inputs.encoding_between(0x1.0000000000001p-1, 2.0));
    sweep.expect_all_within_bounds();
}

TEST(Accuracy, NearOneBothSides) {
    Sweep sweep{"1 - m 2^-53, 1 + m 2^-52 for m <= 2000, and 1 +- 2^-k (1 + u) for k = 9 ... 52"};
    for (int m = 1; m <= 2000; ++m) {
        sweep.check(1.0 - m * 0x1p-53);
        sweep.check(1.0 + m * 0x1p-52);
    }
    Inputs inputs(3);
    for (int k = 9; k <= 52; ++k)
        for (int i = 0; i < 2000; ++i) {
            const double offset = std::ldexp(1.0 + inputs.unit(), -k);
            sweep.check(1.0 + offset);
            sweep.check(1.0 - offset / 2);
        }
    sweep.expect_all_within_bounds();
}

// [1 - 2^-9, 1): k = -1 and j = 128, where ln 2 - ln F cancels and the result
// is the series alone; it must keep the precision of the band above 1.
TEST(Accuracy, JustBelowOne) {
    Sweep sweep{"[1 - 2^-9, 1): dense 1 - m 2^-53 for m <= 2000, then random"};
    for (int m = 1; m <= 2000; ++m) sweep.check(1.0 - m * 0x1p-53);
    Inputs inputs(4);
    for (int i = 0; i < 100000; ++i) sweep.check(1.0 - 0x1p-9 * (1.0 - inputs.unit()));
    sweep.expect_all_within_bounds();
    EXPECT_LE(sweep.absolute.error, 0x1p-71) << std::hexfloat << "at x = " << sweep.absolute.x;
}

// 128 ulps either side of every breakpoint 1 + j/128 and every halfway point
// 1 + (n + 1/2)/128, at k = 0, at k = -1 and at a larger k.
TEST(Accuracy, AroundBreakpointsAndHalfwayPoints) {
    Sweep sweep{"+-128 ulps around every breakpoint and halfway point, k = 0, -1, 7"};
    for (int scale : {0, -1, 7})
        for (int i = 0; i <= 256; ++i) {
            double below = 1.0 + i / 256.0, above = below;
            sweep.check(std::ldexp(below, scale));
            for (int step = 1; step <= 128; ++step) {
                below = std::nextafter(below, 0.0);
                above = std::nextafter(above, 4.0);
                sweep.check(std::ldexp(below, scale));
                sweep.check(std::ldexp(above, scale));
            }
        }
    sweep.expect_all_within_bounds();
}

TEST(Accuracy, Subnormals) {
    Sweep sweep{"subnormals, uniform in the encoding and one per binade"};
    Inputs inputs(6);
    for (int i = 0; i < 100000; ++i) sweep.check(inputs.encoding_between(0x1p-1074, 0x1p-1022));
    for (int b = 0; b < 52; ++b)
        for (int i = 0; i < 100; ++i) sweep.check(std::ldexp(1.0 + inputs.unit(), -1074 + b));
    sweep.expect_all_within_bounds();
}

// Within 10^4 encodings of e^256 and e^-256, every input whose ln x lies
// inside (-256, 256) is held to the inner bound, 2^-70, and met it; the
// others to 2^-43.5.
TEST(Accuracy, TheBoundChangesAtTheExactLnOf256) {
    Sweep sweep{"10^4 encodings either side of e^256 and of e^-256"};
    long held_to_the_inner_bound = 0;
    for (const double inner_edge : {e_to_256, e_to_minus_256})
        for (int step = -10000; step <= 10000; ++step) {
            const double x = std::bit_cast<double>(std::bit_cast<std::int64_t>(inner_edge) + step);
            const bool inside = x >= e_to_minus_256 && x <= e_to_256;
            const oracle::LogError e = sweep.check(x);
            ASSERT_EQ(oracle::absolute_bound(e), inside ? oracle::absolute_bound_inner : oracle::absolute_bound_outer)
                << std::hexfloat << "x = " << x;
            held_to_the_inner_bound += inside;
        }
    EXPECT_EQ(held_to_the_inner_bound, 2 * 10001);
    sweep.expect_all_within_bounds();
}

TEST(Accuracy, LnAtLeast256) {
    Sweep sweep{"|ln x| >= 256, uniform in the encoding"};
    Inputs inputs(7);
    for (int i = 0; i < 100000; ++i) sweep.check(inputs.encoding_between(e_to_256, 0x1.fffffffffffffp+1023));
    for (int i = 0; i < 100000; ++i) sweep.check(inputs.encoding_between(0x1p-1022, e_to_minus_256));
    sweep.expect_all_within_bounds();
}

}  // namespace
