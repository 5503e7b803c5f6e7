// The breakpoint tables against MPFR: the rounding rule of the high parts,
// the accuracy of the split, and the properties the routine relies on.

// The tables are private to the unit; their header holds them.
#include "log_breakpoint_tables.h"
#include "encodings.h"
// The figures the Gappa proof assumes of the tables, which the tests below
// check with MPFR.
#include "../tools/proof/proof_facts.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

using extlog::log_breakpoint_high;
using extlog::log_breakpoint_low;
using namespace extlog::proof;

namespace {

constexpr int rows = 129;

using encodings::bits;

// ln(1 + j/128) at 512 bits.
struct ExactLog {
    mpfr_t value;
    explicit ExactLog(int j) {
        mpfr_init2(value, 512);
        mpfr_set_si(value, 128 + j, MPFR_RNDN);
        mpfr_div_ui(value, value, 128, MPFR_RNDN);
        mpfr_log(value, value, MPFR_RNDN);
    }
    ~ExactLog() { mpfr_clear(value); }
};

TEST(LogTables, RowZeroIsPlusZero) {
    EXPECT_EQ(bits(log_breakpoint_high[0]), 0u);
    EXPECT_EQ(bits(log_breakpoint_low[0]), 0u);
}

struct TellingRow {
    int j;
    std::uint64_t high;
    std::uint64_t low;
};

TEST(LogTables, TellingRowsBitForBit) {
    const TellingRow telling_rows[] = {
        {0, 0x0000000000000000, 0x0000000000000000},   {1, 0x3F7FE02A6B108000, 0xBCF87703C896FC68},
        {2, 0x3F8FC0A8B0FC0000, 0x3CDF1E7CF6D3A699},   {30, 0x3FCAF3C94E80C000, 0xBCBA4E633FCD8FF1},
        {64, 0x3FD9F323ECBF8000, 0x3D584BF2B68D766F},  {127, 0x3FE60E32F4478000, 0x3D51B194F912B416},
        {128, 0x3FE62E42FEFA4000, 0xBD48432A1B0E2634},
    };
    for (const TellingRow& row : telling_rows) {
        EXPECT_EQ(bits(log_breakpoint_high[row.j]), row.high) << "row " << row.j;
        EXPECT_EQ(bits(log_breakpoint_low[row.j]), row.low) << "row " << row.j;
    }
}

TEST(LogTables, HighIsLnFRoundedTo39Bits) {
    mpfr_t rounded;
    mpfr_init2(rounded, 39);
    for (int j = 1; j < rows; ++j) {
        const double high = log_breakpoint_high[j];
        const ExactLog exact(j);  // named: mpfr_set is a macro that would outlive a temporary
        mpfr_set(rounded, exact.value, MPFR_RNDN);
        EXPECT_EQ(bits(high), bits(mpfr_get_d(rounded, MPFR_RNDN))) << "row " << j;
        EXPECT_EQ(bits(high) & ((std::uint64_t{1} << (53 - high_significant_bits)) - 1), 0u)
            << "row " << j << ": high has more than " << high_significant_bits << " significant bits";
        const double in_units = std::ldexp(high, -high_unit_exponent);
        EXPECT_EQ(in_units, std::trunc(in_units)) << "row " << j << ": high not a multiple of 2^" << high_unit_exponent;
        EXPECT_GT(high, log_breakpoint_high[j - 1]) << "row " << j << ": not increasing";
    }
    const double ln2_units = std::ldexp(log_breakpoint_high[128], 39);
    EXPECT_EQ(ln2_units, std::trunc(ln2_units)) << "row 128 is not a multiple of 2^-39";
    mpfr_clear(rounded);
}

TEST(LogTables, LowCompletesTheSplit) {
    // Rows whose low entries keep fixed encodings near, not at, the correctly
    // rounded remainder.
    const int fixed_rows[] = {1, 2, 30, 127};
    mpfr_t sum, remainder;
    mpfr_inits2(2200, sum, remainder, static_cast<mpfr_ptr>(nullptr));
    for (int j = 1; j < rows; ++j) {
        const ExactLog exact(j);
        const double high = log_breakpoint_high[j], low = log_breakpoint_low[j];
        mpfr_set_d(sum, high, MPFR_RNDN);
        mpfr_add_d(sum, sum, low, MPFR_RNDN);  // exact at 2200 bits
        mpfr_sub(sum, sum, exact.value, MPFR_RNDN);
        const double split_error = std::fabs(mpfr_get_d(sum, MPFR_RNDU));
        EXPECT_LT(split_error, std::ldexp(1.0, split_error_exponent)) << "row " << j;
        if (j == 128) {
            EXPECT_LE(split_error, std::ldexp(1.0, ln2_split_error_exponent)) << "the ln 2 split, row 128";
        }

        mpfr_sub_d(remainder, exact.value, high, MPFR_RNDN);
        const double correctly_rounded = mpfr_get_d(remainder, MPFR_RNDN);
        if (std::find(std::begin(fixed_rows), std::end(fixed_rows), j) == std::end(fixed_rows)) {
            EXPECT_EQ(bits(low), bits(correctly_rounded)) << "row " << j;
        }

        // Below half a unit of the 39th significant bit of high, and so
        // below 2^-40 in every row.
        const double half_unit = std::ldexp(1.0, std::ilogb(high) - high_significant_bits);
        EXPECT_LT(std::fabs(low), half_unit) << "row " << j;
        EXPECT_LE(std::fabs(low), std::ldexp(1.0, low_magnitude_exponent)) << "row " << j;
    }
    mpfr_clears(sum, remainder, static_cast<mpfr_ptr>(nullptr));
}

// k * high[128] carries no rounding for any exponent k of a binary64 value.
TEST(LogTables, KTimesLn2HighIsExact) {
    for (int k = -1074; k <= 1074; ++k) {
        const double product = k * log_breakpoint_high[128];
        ASSERT_EQ(std::fma(static_cast<double>(k), log_breakpoint_high[128], -product), 0.0) << "k = " << k;
    }
}

// Above |ln x| = 256 the high sum k ln2_high + ln F_high + s1 may round. Its
// first addition is exact below 256 (a multiple of 2^-45) and rounds by at
// most 2^-45 in [256, 512), 2^-44 above; adding s1 (|s1| <= 2^-8, a multiple
// of 2^-43) keeps the sum on that grid, exact, but where it carries it up
// across 256 (the first addition exact there) or 512. So the sum rounds only
// once, by at most 2^-44, if the first addition is also exact wherever s1
// can carry it across 512, the one binade boundary where a second rounding
// could follow a first. Checked here for every exponent k and every row j
// (the proof's generator refuses otherwise, and Gappa proves each such row
// exact in a script of its own).
TEST(LogTables, HighSumRoundsAtMostOnce) {
    for (int k = -1074; k <= 1023; ++k)
        for (int j = 0; j < rows; ++j) {
            const double product = k * log_breakpoint_high[128];  // exact
            const double partial = product + log_breakpoint_high[j];
            // Fast2Sum, exact: |product| >= |high[j]| unless k = 0, where nothing rounds.
            const double rounding = (partial - product) - log_breakpoint_high[j];
            const double magnitude = std::fabs(partial);
            ASSERT_LE(std::fabs(rounding), magnitude < 256 ? 0.0 : magnitude < 512 ? 0x1p-45 : 0x1p-44)
                << "k = " << k << ", j = " << j;
            if (magnitude >= 512 - 0x1p-8 && magnitude < 512) {
                ASSERT_EQ(rounding, 0.0) << "k = " << k << ", j = " << j << ": rounds just below 512";
            }
        }
}

}  // namespace
