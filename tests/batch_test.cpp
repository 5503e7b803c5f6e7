// __log__D_batch and its kernels (SSE2, AVX2, AVX-512 on x86-64, Advanced
// SIMD on AArch64) against __log__D and the golden file, bit for bit: the
// golden file's inputs and random encodings of every kind, lengths that do
// not fill a vector, unaligned and overlapping arrays, values outside the
// domain in every lane, the floating-point exceptions, and each kernel
// through __log__D_batch in every rounding direction and flush mode.

// The kernels are private to the unit; compiling their source here reaches
// them (and the scalar routine they call, from its own source beside this one).
#include "extended_log_batch.cpp"
#include "batch_promises.h"
#include "encodings.h"
#include "fp_environment.h"
#include "golden_file.h"
#include "kernel_list.h"
#include "lane_classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Batch = void (*)(const double*, DoublePair*, std::size_t);
using encodings::bits;
using encodings::from_bits;
using encodings::hex_text;
using encodings::pair_text;
using encodings::same_bits;
using encodings::value_text;
using kernel_list::Kernel;

struct BatchRoutine {
    const char* name;
    Batch run;
    bool runs_on_this_cpu;
};

void PrintTo(const BatchRoutine& routine, std::ostream* os) { *os << routine.name; }

// The dispatched batch, and each kernel of this build (the widest first),
// with whether this CPU runs it.
std::vector<BatchRoutine> batch_routines() {
    std::vector<BatchRoutine> routines = {{"Dispatched", __log__D_batch, true}};
    for (const Kernel& kernel : kernel_list::kernels_of_this_build())
        routines.push_back({kernel.name, kernel.run, kernel.runs_here});
    return routines;
}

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
        if (!same_bits(out[i], expected))
            return ::testing::AssertionFailure() << "element " << i << " of " << n << ", x = " << value_text(x[i])
                                                 << ": expected " << pair_text(expected) << ", got "
                                                 << pair_text(out[i]);
    }
    return ::testing::AssertionSuccess();
}

class BatchIsScalar : public testing::TestWithParam<BatchRoutine> {
protected:
    void SetUp() override {
        if (!GetParam().runs_on_this_cpu)
            GTEST_SKIP() << kernel_list::not_here(GetParam().name);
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
                    << hex_text(odd_one) << (alone ? " alone" : " among ") << (alone ? "" : std::to_string(filler));
            }
}

// The golden results through __log__D_batch with the kernel forced, in every
// rounding direction and flush mode: the batch computes in round-to-nearest
// whatever the caller's direction, and flushing changes no result (the
// kernels read subnormal lanes only where no flush mode can touch them).
using KernelIsGolden = BatchIsScalar;

TEST_P(KernelIsGolden, InEveryRoundingDirectionAndFlushMode) {
    const std::vector<golden_file::GoldenLine> lines = golden_file::read(EXTLOG_GOLDEN_FILE);
    ASSERT_GT(lines.size(), 5000u);
    std::vector<double> x;
    for (const golden_file::GoldenLine& line : lines) x.push_back(from_bits(line.x));
    ASSERT_TRUE(extlog::force_batch_kernel(GetParam().name));
    std::vector<std::uint64_t> flush_bits = {0};
    for (const fp_environment::FlushMode& flush : fp_environment::flush_modes) flush_bits.push_back(flush.control_bits);
    for (const fp_environment::RoundingMode& rounding : fp_environment::rounding_modes())
        for (const std::uint64_t flush : flush_bits) {
            std::vector<DoublePair> out(x.size());
            std::fesetround(rounding.direction);
            const std::uint64_t unflushed = fp_environment::control_register(), control = unflushed | flush;
            fp_environment::set_control_register(control);
            __log__D_batch(x.data(), out.data(), x.size());
            fp_environment::set_control_register(unflushed);
            std::fesetround(FE_TONEAREST);
            std::size_t differing = 0;
            for (std::size_t i = 0; i < x.size(); ++i)
                if (bits(out[i].high) != lines[i].high || bits(out[i].low) != lines[i].low) ++differing;
            EXPECT_EQ(differing, 0u) << "rounding " << rounding.name << ", control register " << hex_text(control);
        }
    extlog::force_batch_kernel("");
}

// Runs of vectors of each kind the pipeline takes (away from 1, near 1), of
// every length up to well past the pipeline's depth at every width, each
// ended by an element of every other kind (the other kind, a subnormal, a NaN,
// 1, or the end of the array) at every position of a vector: so that the
// pipeline stops while filling and at each of its slots, and finishes what it
// began in every case. And every short batch (below four vectors of 8 lanes,
// which go without the pipeline) from every element of the end of such an
// array: the ender at every place of a short batch, in its pair of vectors
// or after it, and the rest handed on. The elements of a run differ from
// one another (each its kind's value scaled by 1 + i 2^-20, i < 61, which
// keeps it of its kind), so that a result written to another element's
// place shows.
TEST_P(BatchIsScalar, RunsOfEveryLengthEndedByEveryKind) {
    const double away_from_one = 0x1.6a09e667f3bcdp+3, near_one = 1 + 0x1.8p-10;
    const double enders[] = {away_from_one, near_one, 0x1p-1060, std::numeric_limits<double>::quiet_NaN(), 1.0};
    std::vector<double> x;
    for (const double run_kind : {away_from_one, near_one})
        for (const double ender : enders) {
            if (ender == run_kind) continue;
            const auto add_run = [&x, run_kind](std::size_t length) {
                for (std::size_t i = 0; i < length; ++i)
                    x.push_back(run_kind * (1 + static_cast<double>(x.size() % 61) * 0x1p-20));
            };
            for (std::size_t run = 1; run <= 80; ++run) {
                add_run(run);
                x.push_back(ender);
                add_run(23);
            }
            std::vector<double> alone(x.end() - 40, x.end());  // a run to the end of an array
            std::vector<DoublePair> out(alone.size());
            GetParam().run(alone.data(), out.data(), alone.size());
            EXPECT_TRUE(same_as_scalar(alone.data(), out.data(), alone.size()));
            for (std::size_t first = 0; first < alone.size(); ++first)
                for (std::size_t n = 1; n < 32 && first + n <= alone.size(); ++n) {
                    std::fill(out.begin(), out.end(), DoublePair{-1, -1});
                    GetParam().run(alone.data() + first, out.data(), n);
                    EXPECT_TRUE(same_as_scalar(alone.data() + first, out.data(), n)) << "a short batch from " << first;
                }
        }
    std::vector<DoublePair> out(x.size());
    GetParam().run(x.data(), out.data(), x.size());
    EXPECT_TRUE(same_as_scalar(x.data(), out.data(), x.size()));
}

// out over x at every distance, for every length up to past the short
// batch and the buffer's chunks; and each value outside (0, +inf) in every
// lane beside positive finite lanes of each class, at every short batch's
// length and in the pipeline: tests/batch_promises.h, which every target of
// the portability matrix runs on the dispatched batch, here through each
// kernel, in every rounding direction.
TEST_P(BatchIsScalar, OverlappingArraysInEveryRoundingDirection) {
    batch_promises::Tally tally{GetParam().name};
    for (const fp_environment::RoundingMode& mode : fp_environment::rounding_modes())
        batch_promises::overlapping_arrays(GetParam().run, mode, tally);
    EXPECT_EQ(tally.mismatches, 0) << "in " << tally.calls << " calls (the first printed above)";
}
TEST_P(BatchIsScalar, LanesOutsideTheDomainInEveryRoundingDirection) {
    batch_promises::Tally tally{GetParam().name};
    for (const fp_environment::RoundingMode& mode : fp_environment::rounding_modes())
        batch_promises::lanes_outside_the_domain(GetParam().run, mode, tally);
    EXPECT_EQ(tally.mismatches, 0) << "in " << tally.calls << " calls (the first printed above)";
}

// out over x, at offsets of whole doubles either way (out == x among them):
// the golden results, as with separate arrays, and nothing written outside
// out.
TEST(Batch, OverlappingArraysGiveTheGoldenResults) {
    const std::vector<golden_file::GoldenLine> lines = golden_file::read(EXTLOG_GOLDEN_FILE);
    ASSERT_GT(lines.size(), 5000u);
    const std::size_t n = lines.size();
    constexpr std::uint64_t untouched = 0x5A5A5A5A5A5A5A5A;
    const std::ptrdiff_t offsets[] = {0, 1, 7, 8, 64, 1000, -1, -8, -9, -64, -1000,
                                      static_cast<std::ptrdiff_t>(n) - 1, -2 * static_cast<std::ptrdiff_t>(n) + 1};
    for (const std::ptrdiff_t offset : offsets) {  // out - x, in doubles
        const std::size_t margin = 2 * n + 16;
        std::vector<double> memory(6 * n + 64, from_bits(untouched));
        double* x = memory.data() + margin;
        DoublePair* out = reinterpret_cast<DoublePair*>(x + offset);
        for (std::size_t i = 0; i < n; ++i) x[i] = from_bits(lines[i].x);
        __log__D_batch(x, out, n);
        std::size_t differing = 0;
        for (std::size_t i = 0; i < n; ++i)
            if (bits(out[i].high) != lines[i].high || bits(out[i].low) != lines[i].low) ++differing;
        EXPECT_EQ(differing, 0u) << "out = x + " << offset << " doubles";
        const double* out_begin = x + offset;
        const double* out_end = out_begin + 2 * n;
        for (const double* d = memory.data(); d < memory.data() + memory.size(); ++d)
            if ((d < out_begin || d >= out_end) && (d < x || d >= x + n)) {
                ASSERT_EQ(bits(*d), untouched) << "out = x + " << offset << ": wrote outside out";
            }
    }
}

#if defined(EXTLOG_VECTOR_KERNELS)

// Whether this CPU runs the kernel of that name; where it does not, the
// line that says so, and a test over every width goes on with the others.
bool runs_here_or_says_why(const char* kernel) {
    for (const Kernel& named : kernel_list::kernels_of_this_build())
        if (std::strcmp(named.name, kernel) == 0) {
            if (!named.runs_here) std::printf("%s: skipped: %s\n", kernel, kernel_list::not_here(kernel).c_str());
            return named.runs_here;
        }
    ADD_FAILURE() << "this build has no kernel " << kernel;
    return false;
}

// The kernels' tests of lanes, each width compiled for its kernel's
// instruction set: for the encodings given, each vector's lanes not positive
// normal numbers and its lanes near 1 (both sets, the interval's and the
// selection's mask), lane i in bit i, and whether the pipeline takes it as a
// vector away from 1 or near 1, alone and with the vector after it (the
// test of two at once; the last vector with the first).
struct LaneClasses {
    unsigned not_positive_normal, near_one, selected_near_one;
    bool away_from_one_kind, near_one_kind;
    bool away_from_one_with_next, near_one_with_next;
};
template <extlog::Lanes Real>
[[gnu::always_inline]] inline std::vector<LaneClasses> classes_of(const std::vector<std::uint64_t>& encodings) {
    using namespace extlog;
    const LaneConstants<Real>& c = kernel_constants<Real>();
    std::vector<double> x(encodings.size() + lane_count<Real>);
    std::memcpy(x.data(), encodings.data(), encodings.size() * sizeof x[0]);
    std::memcpy(x.data() + encodings.size(), encodings.data(), lane_count<Real> * sizeof x[0]);
    std::vector<LaneClasses> classes;
    for (std::size_t i = 0; i + lane_count<Real> <= encodings.size(); i += lane_count<Real>) {
        Encodings<Real> x_bits;
        std::memcpy(&x_bits, &encodings[i], sizeof x_bits);
        classes.push_back({lane_bits<Real>(lanes_not_positive_normal<Real>(x_bits, c)),
                           lane_bits<Real>(near_one_lanes<Real>(x_bits, c)),
                           sign_bits((Real)lanes_near_one<Real>(x_bits, c)),
                           is_kind<Real, VectorKind::away_from_one>(x_bits, c),
                           is_kind<Real, VectorKind::near_one>(x_bits, c),
                           are_kind<Real, VectorKind::away_from_one>(&x[i], c),
                           are_kind<Real, VectorKind::near_one>(&x[i], c)});
    }
    return classes;
}
// classes_of for each width (tests/kernel_list.h).
struct ClassesOf {
    using Signature = std::vector<LaneClasses>(const std::vector<std::uint64_t>&);
    template <extlog::Lanes Real>
    [[gnu::always_inline]] static std::vector<LaneClasses> of(const std::vector<std::uint64_t>& encodings) {
        return classes_of<Real>(encodings);
    }
};

// The edges of the classes (tests/lane_classes.h), each with its neighbours
// either side, both signs, and the encodings of every class besides:
// positive normal numbers from 2^-1022 (0x0010000000000000) up to +inf
// (0x7FF0000000000000) excluded; near 1 from 1 - 2^-9 (0x3FEFF00000000000) up
// to 1 + 2^-8 (0x3FF0100000000000) excluded. Each placed at every lane of a
// vector of each other kind of lane.
TEST(BatchLanes, ClassesOfLanesAtTheirEdges) {
    const std::initializer_list<std::uint64_t> edges_of_classes = {
        0x0000000000000000, 0x0010000000000000, 0x3FEFF00000000000, 0x3FF0000000000000,
        0x3FF0100000000000, 0x7FF0000000000000, 0x7FF8000000000000, 0x0008000000000000,
        0x3FEFF00100000000, 0x3FF00FFF00000000, 0x3FEFEFFFFFFFFFFF, 0x7FEFFFFFFFFFFFFF};
    std::vector<std::uint64_t> edges;
    for (const std::uint64_t edge : edges_of_classes)
        for (const std::uint64_t sign : {std::uint64_t{0}, std::uint64_t{1} << 63})
            for (const std::uint64_t e : {edge - 1, edge, edge + 1}) edges.push_back(e ^ sign);
    const std::uint64_t fillers[] = {0x4000000000000000, 0x3FF0000000000001, 0x0000000000000001, 0xFFF8000000000000};
    std::vector<std::uint64_t> encodings;
    for (const std::uint64_t filler : fillers)
        for (const std::uint64_t edge : edges)
            for (int lane = 0; lane < 8; ++lane)
                for (int i = 0; i < 8; ++i) encodings.push_back(i == lane ? edge : filler);
    for (const Kernel& kernel : kernel_list::kernels_of_this_build()) {
        if (!runs_here_or_says_why(kernel.name)) continue;
        const std::vector<LaneClasses> classes = kernel_list::compiled_for<ClassesOf>(kernel)(encodings);
        ASSERT_EQ(classes.size(), encodings.size() / kernel.lanes);
        const auto expected_classes = [&](std::size_t v) {
            LaneClasses expected{0, 0, 0, true, true, true, true};
            for (std::size_t lane = 0; lane < kernel.lanes; ++lane) {
                const lane_classes::LaneClass c = lane_classes::class_of(from_bits(encodings[v * kernel.lanes + lane]));
                expected.not_positive_normal |= lane_classes::is_positive_normal(c) ? 0 : 1u << lane;
                expected.near_one |= c == lane_classes::near_one ? 1u << lane : 0;
                expected.away_from_one_kind &= c == lane_classes::far_from_one;
                expected.near_one_kind &= c == lane_classes::near_one;
            }
            expected.selected_near_one = expected.near_one;
            return expected;
        };
        for (std::size_t v = 0; v < classes.size(); ++v) {
            LaneClasses expected = expected_classes(v);
            const LaneClasses next = expected_classes((v + 1) % classes.size());
            expected.away_from_one_with_next = expected.away_from_one_kind && next.away_from_one_kind;
            expected.near_one_with_next = expected.near_one_kind && next.near_one_kind;
            const LaneClasses& got = classes[v];
            std::ostringstream lanes;
            for (std::size_t lane = 0; lane < kernel.lanes; ++lane)
                lanes << " " << hex_text(encodings[v * kernel.lanes + lane]);
            EXPECT_EQ(got.not_positive_normal, expected.not_positive_normal) << kernel.name << ":" << lanes.str();
            EXPECT_EQ(got.near_one, expected.near_one) << kernel.name << ":" << lanes.str();
            EXPECT_EQ(got.selected_near_one, expected.selected_near_one) << kernel.name << ":" << lanes.str();
            EXPECT_EQ(got.away_from_one_kind, expected.away_from_one_kind) << kernel.name << ":" << lanes.str();
            EXPECT_EQ(got.near_one_kind, expected.near_one_kind) << kernel.name << ":" << lanes.str();
            EXPECT_EQ(got.away_from_one_with_next, expected.away_from_one_with_next) << kernel.name << ":" << lanes.str();
            EXPECT_EQ(got.near_one_with_next, expected.near_one_with_next) << kernel.name << ":" << lanes.str();
        }
    }
}

// The lanes of the table's rows: every row of breakpoint_logs at every lane,
// its high part in the first vector and its low part in the second.
template <extlog::Lanes Real>
[[gnu::always_inline]] inline std::vector<double> halves_of_every_row() {
    using namespace extlog;
    std::vector<double> halves;
    for (std::size_t first_row = 0; first_row < breakpoint_logs.size(); first_row += lane_count<Real>) {
        const void* rows[lane_count<Real>];
        for (std::size_t lane = 0; lane < lane_count<Real>; ++lane)
            rows[lane] = &breakpoint_logs[(first_row + 37 * lane) % breakpoint_logs.size()];
        Real high, low;
        halves_of_rows<Real>(rows, high, low);
        for (std::size_t lane = 0; lane < lane_count<Real>; ++lane) halves.insert(halves.end(), {high[lane], low[lane]});
    }
    return halves;
}
// halves_of_every_row for each width (tests/kernel_list.h).
struct HalvesOfEveryRow {
    using Signature = std::vector<double>();
    template <extlog::Lanes Real>
    [[gnu::always_inline]] static std::vector<double> of() {
        return halves_of_every_row<Real>();
    }
};

TEST(BatchLanes, HalvesOfRowsAreTheRowsLaneByLane) {
#if defined(__x86_64__)
    for (const Kernel& kernel : kernel_list::kernels_of_this_build()) {
        const std::size_t lanes = kernel.lanes;
        if (!runs_here_or_says_why(kernel.name)) continue;
        const std::vector<double> halves = kernel_list::compiled_for<HalvesOfEveryRow>(kernel)();
        ASSERT_EQ(halves.size(), 2 * extlog::breakpoint_logs.size()) << kernel.name;
        for (std::size_t i = 0; i < halves.size() / 2; ++i) {
            const std::size_t first_row = i / lanes * lanes, lane = i % lanes;
            const extlog::BreakpointLog& row =
                extlog::breakpoint_logs[(first_row + 37 * lane) % extlog::breakpoint_logs.size()];
            const std::string where = std::string(kernel.name) + " lane " + std::to_string(lane) + " of the rows from " +
                                      std::to_string(first_row);
            EXPECT_EQ(bits(halves[2 * i]), bits(row.high)) << where;
            EXPECT_EQ(bits(halves[2 * i + 1]), bits(row.low)) << where;
        }
    }
#else
    GTEST_SKIP() << "the rows are placed by the generic shuffles here";
#endif
}

// Each kernel's test of the rounding direction: to nearest in that direction
// alone, and no exception flag raised in any (the AVX2 and AVX-512 kernels
// round two numbers in the direction in force to find it).
TEST(BatchLanes, EachKernelTellsRoundToNearestRaisingNothing) {
    std::vector<std::pair<const char*, bool (*)()>> tests = {{"the control register", extlog::rounds_to_nearest}};
#if defined(__x86_64__)
    if (runs_here_or_says_why("avx2")) tests.push_back({"vroundpd", extlog::rounds_to_nearest_avx});
#endif
    for (const auto& [name, rounds_to_nearest] : tests)
        for (const fp_environment::RoundingMode& rounding : fp_environment::rounding_modes()) {
            std::fesetround(rounding.direction);
            std::feclearexcept(FE_ALL_EXCEPT);
            const bool to_nearest = rounds_to_nearest();
            const int raised = std::fetestexcept(FE_ALL_EXCEPT);
            std::fesetround(FE_TONEAREST);
            EXPECT_EQ(to_nearest, rounding.direction == FE_TONEAREST) << name << ", rounding " << rounding.name;
            EXPECT_EQ(raised, 0) << name << ", rounding " << rounding.name;
        }
}

#endif  // EXTLOG_VECTOR_KERNELS

std::string routine_name(const testing::TestParamInfo<BatchRoutine>& routine) { return routine.param.name; }

INSTANTIATE_TEST_SUITE_P(Routines, BatchIsScalar, testing::ValuesIn(batch_routines()), routine_name);

std::vector<BatchRoutine> kernels() {
    std::vector<BatchRoutine> routines = batch_routines();
    routines.erase(routines.begin());  // the dispatched batch
    return routines;
}
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(KernelIsGolden);  // a build without vector kernels
INSTANTIATE_TEST_SUITE_P(Kernels, KernelIsGolden, testing::ValuesIn(kernels()), routine_name);

}  // namespace
