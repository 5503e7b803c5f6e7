// The scalar routine's compiled variants against each other, bit for bit: on
// x86-64 with glibc, __log__D is chosen when the program loads, the AVX copy
// where the CPU has AVX and the SSE2 copy otherwise, and the batch calls a
// third, log_scalar, for the elements it does not compute in vectors. Only
// one of the copies behind __log__D runs on a given CPU, and the literal
// reference test judges that one; here every other copy this CPU can run
// meets the same inputs, the golden file's and encodings of every kind, and
// must give the bits of the SSE2 copy, which every x86-64 CPU runs (where
// there are no such copies, log_scalar must give those of __log__D).

// The variants are private to the unit; compiling its source here reaches them.
#include "extended_log.cpp"
#include "encodings.h"
#include "golden_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

struct Variant {
    const char* name;
    DoublePair (*run)(double);
    bool runs_on_this_cpu;
};

void PrintTo(const Variant& variant, std::ostream* os) { *os << variant.name; }

// What every variant must agree with.
#if defined(EXTLOG_SCALAR_VARIANTS)
DoublePair reference(double x) { return extlog::log_sse2(x); }
#else
DoublePair reference(double x) { return __log__D(x); }
#endif

std::vector<Variant> variants() {
    std::vector<Variant> all = {{"log_scalar", extlog::log_scalar, true}};
#if defined(EXTLOG_SCALAR_VARIANTS)
    __builtin_cpu_init();
    all.push_back({"AVX", extlog::log_avx, __builtin_cpu_supports("avx") != 0});
#endif
    return all;
}

using encodings::bits;

// The golden file's inputs.
std::vector<std::uint64_t> golden_inputs() {
    std::vector<std::uint64_t> xs;
    for (const golden_file::GoldenLine& line : golden_file::read(EXTLOG_GOLDEN_FILE)) xs.push_back(line.x);
    return xs;
}

// Random encodings of every kind: any, the binades from 1/4 to 4, the bands
// next to 1, subnormals.
void append_encodings_of_every_kind(std::vector<std::uint64_t>& xs) {
    std::mt19937_64 engine(9);
    for (int i = 0; i < 100000; ++i) xs.push_back(engine());
    for (int i = 0; i < 100000; ++i) xs.push_back(0x3FD0000000000000 + engine() % 0x0040000000000000);
    for (int i = 0; i < 100000; ++i) xs.push_back(0x3FEFE00000000000 + engine() % 0x0000600000000000);
    for (int i = 0; i < 10000; ++i) xs.push_back(1 + engine() % 0x000FFFFFFFFFFFFF);
}

class ScalarVariant : public testing::TestWithParam<Variant> {};

TEST_P(ScalarVariant, SameBitsAsTheReference) {
    if (!GetParam().runs_on_this_cpu) GTEST_SKIP() << GetParam().name << " needs a CPU feature this one lacks";
    std::vector<std::uint64_t> xs = golden_inputs();
    ASSERT_GT(xs.size(), 5000u) << "golden file " << EXTLOG_GOLDEN_FILE << " not read";
    append_encodings_of_every_kind(xs);
    for (const std::uint64_t x_bits : xs) {
        const double x = encodings::from_bits(x_bits);
        const DoublePair expected = reference(x), got = GetParam().run(x);
        ASSERT_EQ(bits(got.high), bits(expected.high)) << "x = " << encodings::hex_text(x_bits);
        ASSERT_EQ(bits(got.low), bits(expected.low)) << "x = " << encodings::hex_text(x_bits);
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, ScalarVariant, testing::ValuesIn(variants()),
                         [](const testing::TestParamInfo<Variant>& variant) {
                             return std::string(variant.param.name);
                         });

}  // namespace
