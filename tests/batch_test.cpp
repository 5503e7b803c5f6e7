// __log__D_batch and its SSE2 and AVX2 kernels against __log__D, bit for bit:
// the golden file's inputs and random encodings of every kind, lengths that
// do not fill a vector, unaligned arrays, and the floating-point exceptions.

// The kernels are private to the unit; compiling their source here reaches
// them (and the scalar routine they call, from its own source beside this one).
#include "extended_log_batch.cpp"
#include "golden_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfenv>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using Batch = void (*)(const double*, DoublePair*, std::size_t);

struct BatchRoutine {
    const char* name;
    Batch run;
    bool runs_on_this_cpu;
};

void PrintTo(const BatchRoutine& routine, std::ostream* os) { *os << routine.name; }

std::vector<BatchRoutine> batch_routines() {
    std::vector<BatchRoutine> routines = {{"Dispatched", __log__D_batch, true}};
#if defined(EXTLOG_VECTOR_KERNELS) && defined(__x86_64__)
    __builtin_cpu_init();
    routines.push_back({"SSE2", extlog::log_batch_sse2, true});
    routines.push_back({"AVX2", extlog::log_batch_avx2, __builtin_cpu_supports("avx2") != 0});
#endif
    return routines;
}

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }
double from_bits(std::uint64_t b) { return std::bit_cast<double>(b); }

// The golden file's inputs.
std::vector<double> golden_inputs() {
    std::vector<double> inputs;
    for (const golden_file::GoldenLine& line : golden_file::read(EXTLOG_GOLDEN_FILE)) inputs.push_back(from_bits(line.x));
    return inputs;
}

// Values outside the domain and at its edges, each also put at every lane
// position of a vector of ordinary inputs, so that each lane of either width
// sends its vector to the scalar routine once.
const std::uint64_t special_encodings[] = {
    0x0000000000000000, 0x8000000000000000, 0x7FF0000000000000, 0xFFF0000000000000,  // zeros, infinities
    0x7FF8000000000000, 0xFFF8000000000000, 0x7FF8000000000123, 0x7FF0000000000001,  // NaNs
    0xBFF0000000000000, 0x8000000000000001, 0xFFEFFFFFFFFFFFFF,                      // negatives
    0x0000000000000001, 0x000FFFFFFFFFFFFF,                                          // subnormals
    0x0010000000000000, 0x7FEFFFFFFFFFFFFF,                                          // normal extremes
};

// The specials at every lane position; then uniform encodings of every kind,
// positive normals, the bands next to 1 and subnormals, in long runs and
// interleaved.
std::vector<double> inputs_of_every_kind() {
    std::vector<double> inputs;
    for (std::uint64_t special : special_encodings)
        for (int position = 0; position < 4; ++position)
            for (int lane = 0; lane < 4; ++lane) inputs.push_back(lane == position ? from_bits(special) : 1.0 + lane);
    std::mt19937_64 engine(5);
    const auto any_encoding = [&] { return engine(); };
    const auto positive_normal = [&] { return 0x0010000000000000 + engine() % 0x7FE0000000000000; };
    // [1 - 2^-8, 1 + 2^-7): the near-1 band and the rows next to it.
    const auto next_to_one = [&] { return 0x3FEFE00000000000 + engine() % 0x0000600000000000; };
    const auto subnormal = [&] { return 1 + engine() % 0x000FFFFFFFFFFFFF; };
    for (int i = 0; i < 20000; ++i) inputs.push_back(from_bits(any_encoding()));
    for (int i = 0; i < 20000; ++i) inputs.push_back(from_bits(positive_normal()));
    for (int i = 0; i < 20000; ++i) inputs.push_back(from_bits(next_to_one()));
    for (int i = 0; i < 2000; ++i) inputs.push_back(from_bits(subnormal()));
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t kinds[] = {any_encoding(), positive_normal(), next_to_one(), subnormal()};
        inputs.push_back(from_bits(kinds[engine() % 4]));
    }
    return inputs;
}

::testing::AssertionResult same_as_scalar(const double* x, const DoublePair* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const DoublePair expected = __log__D(x[i]);
        if (bits(out[i].high) != bits(expected.high) || bits(out[i].low) != bits(expected.low))
            return ::testing::AssertionFailure()
                   << "element " << i << " of " << n << ", x = " << std::hexfloat << x[i] << " (0x" << std::hex
                   << bits(x[i]) << "): expected high 0x" << bits(expected.high) << " low 0x" << bits(expected.low)
                   << ", got high 0x" << bits(out[i].high) << " low 0x" << bits(out[i].low);
    }
    return ::testing::AssertionSuccess();
}

class BatchIsScalar : public testing::TestWithParam<BatchRoutine> {
protected:
    void SetUp() override {
        if (!GetParam().runs_on_this_cpu) GTEST_SKIP() << GetParam().name << " needs a CPU feature this one lacks";
    }
};

TEST_P(BatchIsScalar, GoldenInputsAndEncodingsOfEveryKind) {
    std::vector<double> inputs = golden_inputs();
    ASSERT_GT(inputs.size(), 5000u) << "golden file " << EXTLOG_GOLDEN_FILE << " not read";
    const std::vector<double> more = inputs_of_every_kind();
    inputs.insert(inputs.end(), more.begin(), more.end());
    std::vector<DoublePair> out(inputs.size());
    GetParam().run(inputs.data(), out.data(), inputs.size());
    EXPECT_TRUE(same_as_scalar(inputs.data(), out.data(), inputs.size()));
}

// Every length up to a few vectors and past them, with the input one double
// off its allocation and the output at 0 or 8 bytes into a buffer; nothing
// around the n results is touched.
TEST_P(BatchIsScalar, LengthsAndUnalignedArrays) {
    constexpr std::uint64_t untouched = 0x5A5A5A5A5A5A5A5A;
    std::vector<double> source(1001);
    std::mt19937_64 engine(17);
    for (std::size_t i = 0; i < source.size(); ++i)  // ordinary inputs, near 1 and a subnormal now and then
        source[i] = i % 97 == 0 ? 0x1p-1040 : i % 3 == 0 ? 1.0 + 0x1p-12 * std::ldexp(1.0, -static_cast<int>(i % 40))
                                                        : from_bits(0x0010000000000000 + engine() % 0x7FE0000000000000);
    constexpr std::size_t lengths[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 17, 1000};
    constexpr std::size_t offsets[] = {0, 1};  // in doubles: 0 or 8 bytes
    for (const std::size_t n : lengths)
        for (const std::size_t input_offset : offsets)
            for (const std::size_t output_offset : offsets) {
                const double* x = source.data() + input_offset;
                std::vector<double> buffer(2 * n + 2 + 2 * output_offset, from_bits(untouched));
                DoublePair* out = reinterpret_cast<DoublePair*>(buffer.data() + output_offset);
                GetParam().run(x, out, n);
                EXPECT_TRUE(same_as_scalar(x, out, n))
                    << "n = " << n << ", input offset " << input_offset << ", output offset " << output_offset;
                for (std::size_t b = 0; b < buffer.size(); ++b)
                    if (b < output_offset || b >= output_offset + 2 * n) {
                        EXPECT_EQ(bits(buffer[b]), untouched) << "n = " << n << ": wrote outside the results at " << b;
                    }
            }
}

// The exceptions of the whole call are those of __log__D over the elements:
// nothing at all for ln 1 (exact) or a quiet NaN, inexact for other positive
// finite inputs, invalid or divide-by-zero only where a NaN, a negative or a
// zero asks; so no vector computes on lanes it then hands to the scalar routine.
TEST_P(BatchIsScalar, RaisesWhatTheScalarLoopRaises) {
    const std::uint64_t odd_ones[] = {0x3FF8000000000000,  // 1.5
                                      0x7FF8000000000000, 0x7FF0000000000001, 0x8000000000000000,
                                      0xBFF0000000000000, 0x7FF0000000000000, 0x0000000000000001};
    for (const double filler : {1.0, 1.25})
        for (std::uint64_t odd_one : odd_ones)
            for (const bool alone : {true, false}) {  // every element odd, or one among the filler
                std::vector<double> x(11, alone ? from_bits(odd_one) : filler);
                x[5] = from_bits(odd_one);
                std::vector<DoublePair> out(x.size());
                std::feclearexcept(FE_ALL_EXCEPT);
                GetParam().run(x.data(), out.data(), x.size());
                const int raised_by_batch = std::fetestexcept(FE_ALL_EXCEPT);
                std::feclearexcept(FE_ALL_EXCEPT);
                for (std::size_t i = 0; i < x.size(); ++i) out[i] = __log__D(x[i]);
                const int raised_by_loop = std::fetestexcept(FE_ALL_EXCEPT);
                EXPECT_EQ(raised_by_batch, raised_by_loop)
                    << "0x" << std::hex << bits(from_bits(odd_one)) << (alone ? " alone" : " among ")
                    << (alone ? "" : std::to_string(filler));
            }
}

INSTANTIATE_TEST_SUITE_P(Routines, BatchIsScalar, testing::ValuesIn(batch_routines()),
                         [](const testing::TestParamInfo<BatchRoutine>& routine) {
                             return std::string(routine.param.name);
                         });

}  // namespace
