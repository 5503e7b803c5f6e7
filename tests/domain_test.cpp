// Inputs outside (0, +inf): the values returned and the floating-point
// exceptions raised, as C's log does, and errno left as it was (C's log
// may set it); and no exception but inexact for positive finite inputs.

#include "extended_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cfenv>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <random>
#include <string>

namespace {

constexpr std::uint64_t plus_zero = 0x0000000000000000;
constexpr std::uint64_t minus_infinity = 0xFFF0000000000000;
constexpr std::uint64_t plus_infinity = 0x7FF0000000000000;
constexpr std::uint64_t quiet_nan = 0x7FF8000000000000;

struct DomainCase {
    const char* what;
    std::uint64_t x;
    std::uint64_t high;
    std::uint64_t low;
    int exceptions;
};

const DomainCase domain_cases[] = {
    {"+0", 0x0000000000000000, minus_infinity, plus_zero, FE_DIVBYZERO},
    {"-0", 0x8000000000000000, minus_infinity, plus_zero, FE_DIVBYZERO},
    {"+inf", plus_infinity, plus_infinity, plus_zero, 0},
    {"-inf", 0xFFF0000000000000, quiet_nan, quiet_nan, FE_INVALID},
    {"-1", 0xBFF0000000000000, quiet_nan, quiet_nan, FE_INVALID},
    {"-smallest subnormal", 0x8000000000000001, quiet_nan, quiet_nan, FE_INVALID},
    {"-largest double", 0xFFEFFFFFFFFFFFFF, quiet_nan, quiet_nan, FE_INVALID},
    {"quiet NaN", quiet_nan, quiet_nan, quiet_nan, 0},
    {"negative quiet NaN", 0xFFF8000000000000, 0xFFF8000000000000, 0xFFF8000000000000, 0},
    {"quiet NaN with payload", 0x7FF8000000000123, 0x7FF8000000000123, 0x7FF8000000000123, 0},
    {"signalling NaN", 0x7FF0000000000001, 0x7FF8000000000001, 0x7FF8000000000001, FE_INVALID},
    {"negative signalling NaN", 0xFFF4000000000000, 0xFFFC000000000000, 0xFFFC000000000000, FE_INVALID},
};

class OutsideTheDomain : public testing::TestWithParam<DomainCase> {};

TEST_P(OutsideTheDomain, ValueAndExceptions) {
    const DomainCase& c = GetParam();
    std::feclearexcept(FE_ALL_EXCEPT);
    const DoublePair r = __log__D(std::bit_cast<double>(c.x));
    const int raised = std::fetestexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(r.high), c.high) << c.what;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(r.low), c.low) << c.what;
    EXPECT_EQ(raised, c.exceptions) << c.what;
}

// errno as the caller left it, from both routines; the batch over a run of
// the case, so that a vector of it (on x86-64 and AArch64) goes to the
// scalar routine, and so does the tail. The sentinel is neither EDOM nor
// ERANGE, which C's log may set.
TEST_P(OutsideTheDomain, LeavesErrnoAlone) {
    const DomainCase& c = GetParam();
    constexpr int sentinel = 12345;
    static_assert(sentinel != EDOM && sentinel != ERANGE);
    errno = sentinel;
    const DoublePair r = __log__D(std::bit_cast<double>(c.x));
    EXPECT_EQ(errno, sentinel) << c.what << ", __log__D";
    double x[11];
    std::fill(std::begin(x), std::end(x), std::bit_cast<double>(c.x));
    DoublePair out[11];
    errno = sentinel;
    __log__D_batch(x, out, 11);
    EXPECT_EQ(errno, sentinel) << c.what << ", __log__D_batch";
    EXPECT_EQ(std::bit_cast<std::uint64_t>(out[10].high), std::bit_cast<std::uint64_t>(r.high)) << c.what;
}

// How GoogleTest shows a case (and CTest's name ends with): what it shows,
// rather than the struct's bytes, a pointer among them.
void PrintTo(const DomainCase& c, std::ostream* out) { *out << c.what; }

// The test's name from what the case shows: "-smallest subnormal" is
// MinusSmallestSubnormal, "+inf" PlusInf.
std::string case_name(const testing::TestParamInfo<DomainCase>& info) {
    std::string name;
    bool word_start = true;
    for (const char* c = info.param.what; *c != '\0'; ++c) {
        if (*c == '+' || *c == '-') {
            name += *c == '+' ? "Plus" : "Minus";
            word_start = true;
        } else if (std::isalnum(static_cast<unsigned char>(*c))) {
            name += word_start ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
            word_start = false;
        } else {
            word_start = true;
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Table, OutsideTheDomain, testing::ValuesIn(domain_cases), case_name);

// Every positive finite encoding goes down the normal path: sampled over the
// whole range, the extremes and the bands with their own paths included.
TEST(InsideTheDomain, RaisesNothingButInexact) {
    std::vector<std::uint64_t> inputs = {0x0000000000000001, 0x000FFFFFFFFFFFFF, 0x0010000000000000,
                                         0x3FEFFFFFFFFFFFFF, 0x3FF0000000000000, 0x3FF0000000000001,
                                         0x3FEFF80000000000, 0x7FEFFFFFFFFFFFFF};
    std::mt19937_64 engine(11);
    for (int i = 0; i < 100000; ++i) inputs.push_back(1 + engine() % 0x7FEFFFFFFFFFFFFF);
    for (std::uint64_t x : inputs) {
        std::feclearexcept(FE_ALL_EXCEPT);
        const DoublePair r = __log__D(std::bit_cast<double>(x));
        const int raised = std::fetestexcept(FE_ALL_EXCEPT & ~FE_INEXACT);
        ASSERT_EQ(raised, 0) << std::hexfloat << "x = " << std::bit_cast<double>(x) << " gave " << r.high;
    }
}

}  // namespace
