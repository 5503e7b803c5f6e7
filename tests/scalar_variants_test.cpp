// The scalar routine's compiled variants against __log__D, bit for bit: on
// x86-64 with glibc, __log__D is chosen when the program loads, the AVX copy
// where the CPU has AVX and the SSE2 copy otherwise, and the batch calls a
// third, log_scalar, for the elements it does not compute in vectors. Only
// one of the copies behind __log__D runs on a given CPU, and the literal
// reference test judges that one; here every copy this CPU can run meets the
// same inputs: the golden file's and encodings of every kind.

// The variants are private to the unit; compiling its source here reaches them.
#include "extended_log.cpp"

#include <gtest/gtest.h>

#include <bit>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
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

std::vector<Variant> variants() {
    std::vector<Variant> all = {{"log_scalar", extlog::log_scalar, true}};
#if defined(EXTLOG_SCALAR_VARIANTS)
    __builtin_cpu_init();
    all.push_back({"SSE2", extlog::log_sse2, true});
    all.push_back({"AVX", extlog::log_avx, __builtin_cpu_supports("avx") != 0});
#endif
    return all;
}

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// The golden file's inputs, then random encodings of every kind: any, the
// binades from 1/4 to 4, the bands next to 1, subnormals.
std::vector<std::uint64_t> inputs() {
    std::vector<std::uint64_t> xs;
    if (std::FILE* in = std::fopen(EXTLOG_GOLDEN_FILE, "r")) {
        char line[256];
        std::uint64_t x_bits;
        while (std::fgets(line, sizeof line, in) != nullptr)
            if (line[0] != '#' && std::sscanf(line, "%" SCNx64, &x_bits) == 1) xs.push_back(x_bits);
        std::fclose(in);
    }
    std::mt19937_64 engine(9);
    for (int i = 0; i < 100000; ++i) xs.push_back(engine());
    for (int i = 0; i < 100000; ++i) xs.push_back(0x3FD0000000000000 + engine() % 0x0040000000000000);
    for (int i = 0; i < 100000; ++i) xs.push_back(0x3FEFE00000000000 + engine() % 0x0000600000000000);
    for (int i = 0; i < 10000; ++i) xs.push_back(1 + engine() % 0x000FFFFFFFFFFFFF);
    return xs;
}

class ScalarVariant : public testing::TestWithParam<Variant> {};

TEST_P(ScalarVariant, SameBitsAsLogD) {
    if (!GetParam().runs_on_this_cpu) GTEST_SKIP() << GetParam().name << " needs a CPU feature this one lacks";
    const std::vector<std::uint64_t> xs = inputs();
    ASSERT_GT(xs.size(), 310000u) << "golden file " << EXTLOG_GOLDEN_FILE << " not read";
    for (const std::uint64_t x_bits : xs) {
        const double x = std::bit_cast<double>(x_bits);
        const DoublePair expected = __log__D(x), got = GetParam().run(x);
        ASSERT_EQ(bits(got.high), bits(expected.high)) << std::hex << "x = 0x" << x_bits;
        ASSERT_EQ(bits(got.low), bits(expected.low)) << std::hex << "x = 0x" << x_bits;
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, ScalarVariant, testing::ValuesIn(variants()),
                         [](const testing::TestParamInfo<Variant>& variant) {
                             return std::string(variant.param.name);
                         });

}  // namespace
