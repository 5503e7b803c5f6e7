// The kernels of math/batch_kernel.h and the scalar routine on every input
// where the exact steps change behaviour, not on a sample:
//   at every exponent, subnormal binades included (there the exponent is the
//   position of the leading bit), each breakpoint y = 1 + j/128 and each tie
//   y = 1 + (n + 1/2)/128 between two, with the encodings on either side
//   (a subnormal binade too narrow to hold them is taken whole); so also
//   both ends of the near-1 band [1 - 2^-9, 1 + 2^-8) (ties at k = -1 and
//   k = 0), the smallest normal number and the binades' ends; the largest
//   finite number; and the values outside (0, +inf) at every class edge.
//
// ScalarSteps: __log__D's steps 1 to 4 (k, y, j, F, d, its table row and its
//   near-1 choice) and its results are the literal reference's.
// KernelSteps: each kernel's steps 1 to 4 in every lane position, by both of
//   its routes (all lanes normal, and subnormal lanes among them), are the
//   literal reference's.
// KernelBoundaries: each input in every lane position of every kernel this
//   CPU runs, the other lanes of its vector from each class (near 1, far
//   from 1, subnormal, outside the domain), each vector that qualifies for
//   the pipeline begun by it (in a run) and not (alone, or after a vector
//   that breaks the run: of the run's class but one lane, each other class
//   in each lane, the first and the second of the two vectors the 128- and
//   256-bit pipelines test at once), and in the short batch's two paths
//   (alone in its call, two in a call), gives __log__D's bits.
// KernelConstants: every lane of each kernel's constant vectors is the
//   scalar constant (batch_kernel.h checks the same at compile time under
//   GCC; Clang 14 cannot read a vector's lanes there).
//
// A kernel this CPU does not run is reported skipped, with the reason. A
// build without the literal reference (a cross build of the kernels' tests,
// which the portability matrix runs on AArch64 under qemu) has
// KernelBoundaries and KernelConstants alone.

// The kernels, the scalar routine and their steps are private to the unit;
// compiling their sources here reaches them (the batch's first: the vector
// helpers come before log_steps.h).
#include "extended_log_batch.cpp"
#include "extended_log.cpp"
#include "encodings.h"
#include "kernel_list.h"
#include "lane_classes.h"
#if defined(EXTLOG_LITERAL_REFERENCE)
#include "literal_log.h"
#include "literal_steps.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using encodings::bits;
using encodings::from_bits;
using encodings::pair_text;
using encodings::same_bits;
using encodings::value_text;
// The classes of inputs that choose a vector's path through a kernel.
using lane_classes::LaneClass;
using enum lane_classes::LaneClass;
using lane_classes::class_names;
using lane_classes::class_of;

// The inputs, each once, in increasing encoding order.
std::vector<double> boundary_inputs() {
    std::vector<std::uint64_t> set;
    const auto with_neighbours = [&set](std::uint64_t encoding) {
        set.insert(set.end(), {encoding - 1, encoding, encoding + 1});
    };
    // Normal binades: x = 2^k (1 + i/256), breakpoints at even i, ties at odd i.
    for (int k = -1022; k <= 1023; ++k)
        for (int i = 0; i < 256; ++i) with_neighbours(bits(std::ldexp(1 + i / 256.0, k)));
    // Subnormal binades, the leading bit at position p: x = 2^(p - 1074) (1 + i/256)
    // once the binade has the 8 bits below that bit to hold every i, whole before.
    for (int p = 0; p < 52; ++p) {
        const std::uint64_t top = std::uint64_t{1} << p;
        if (p <= 8) {
            for (std::uint64_t encoding = top; encoding < 2 * top; ++encoding) set.push_back(encoding);
        } else {
            for (std::uint64_t i = 0; i < 256; ++i) with_neighbours(top + i * (top >> 8));
        }
    }
    // The class edges by name (most of them are among the points above), the
    // largest finite number, and inputs inside the near-1 band for the near-1
    // lanes of mixed vectors.
    for (const double edge : {1 - 0x1p-9, 1 + 0x1p-8, 1.0, std::numeric_limits<double>::min()})
        with_neighbours(bits(edge));
    set.insert(set.end(), {0x7FEFFFFFFFFFFFFE, 0x7FEFFFFFFFFFFFFF});
    for (const double inside : {1 - 0x1p-10, 1 - 0x1p-30, 1 - 0x1p-52, 1 + 0x1p-9, 1 + 0x1p-28, 1 + 0x1p-51})
        set.push_back(bits(inside));
    // Outside (0, +inf): zeros, infinities, quiet and signalling NaNs of both
    // signs and the encodings at the edges between them, negative numbers.
    set.insert(set.end(), {
        0x0000000000000000, 0x8000000000000000, 0x8000000000000001,  // +0, -0, -(least subnormal)
        0x7FF0000000000000, 0xFFF0000000000000,                      // +inf, -inf
        0x7FF0000000000001, 0x7FF4000000000000, 0x7FF7FFFFFFFFFFFF,  // signalling NaNs
        0xFFF0000000000001, 0xFFF7FFFFFFFFFFFF,
        0x7FF8000000000000, 0x7FF8000000000123, 0x7FFFFFFFFFFFFFFF,  // quiet NaNs
        0xFFF8000000000000, 0xFFFFFFFFFFFFFFFF,
        0x800FFFFFFFFFFFFF, 0x8010000000000000, 0xBFEFF00000000000,  // negative numbers: -(largest subnormal),
        0xBFF0000000000000, 0xFFEFFFFFFFFFFFFF,                      // -(least normal), -(1 - 2^-9), -1, -(largest)
    });
    std::sort(set.begin(), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
    std::vector<double> inputs;
    for (const std::uint64_t encoding : set) inputs.push_back(from_bits(encoding));
    return inputs;
}

// The inputs, their classes and __log__D's results, made once per process.
struct Boundaries {
    std::vector<double> x;
    std::vector<DoublePair> expected;
    std::vector<std::uint32_t> of_class[class_count];  // the indices of the inputs of each class
};

const Boundaries& boundaries() {
    static const Boundaries b = [] {
        Boundaries made;
        made.x = boundary_inputs();
        for (std::size_t i = 0; i < made.x.size(); ++i) {
            made.expected.push_back(__log__D(made.x[i]));
            made.of_class[class_of(made.x[i])].push_back(static_cast<std::uint32_t>(i));
        }
        return made;
    }();
    return b;
}

// Runs work(part) for part = 0 .. parts - 1 on every core.
void on_every_core(std::size_t parts, const std::function<void(std::size_t)>& work) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads(std::max(1u, std::thread::hardware_concurrency()));
    for (std::thread& thread : threads)
        thread = std::thread([&] {
            for (std::size_t part; (part = next++) < parts;) work(part);
        });
    for (std::thread& thread : threads) thread.join();
}

// Runs work(first, end) over [0, count) in parts, on every core.
void in_parts(std::size_t count, const std::function<void(std::size_t, std::size_t)>& work) {
    constexpr std::size_t part_size = 1 << 14;
    on_every_core((count + part_size - 1) / part_size, [&](std::size_t part) {
        work(part * part_size, std::min(count, (part + 1) * part_size));
    });
}

// The mismatches found, the first few described.
class Mismatches {
public:
    template <class Describe>
    void add(std::size_t count, const Describe& describe) {
        if (count == 0) return;
        const std::lock_guard<std::mutex> guard(lock_);
        total_ += count;
        if (shown_.size() < 12) shown_.push_back(describe());
    }
    ::testing::AssertionResult none(std::size_t compared) const {
        if (total_ == 0) return ::testing::AssertionSuccess() << compared;
        auto failure = ::testing::AssertionFailure();
        failure << total_ << " mismatches in " << compared << " comparisons; the first:";
        for (const std::string& m : shown_) failure << "\n  " << m;
        return failure;
    }

private:
    std::mutex lock_;
    std::size_t total_ = 0;
    std::vector<std::string> shown_;
};

// One input's steps 1 to 4 as a routine takes them: k, y, F, d, the table
// row read for it, and its near-1 choice (a kernel makes it twice: for the
// vector's path, near_one_lanes, and for the selection lane by lane,
// lanes_near_one).
struct Steps {
    double k, y;
    int j;  // the kernels read the row off y's encoding without forming j: -1
    double F, d, high_j, low_j;
    bool near_one, near_one_selected;
};

// The tests against the literal reference, where the build has it
// (EXTLOG_LITERAL_REFERENCE: it needs MPFR, which a cross build of the
// kernels' tests alone, EXTLOG_BUILD_KERNEL_TESTS, goes without).
#if defined(EXTLOG_LITERAL_REFERENCE)

// The literal reference's steps 1 to 4 and its near-1 choice for a positive
// finite x, made once per input for the tests that compare with them.
struct LiteralSteps {
    literal::Reduction reduced;
    literal::TableRow row;
    bool near_one;
};

const std::vector<LiteralSteps>& literal_steps() {
    static const std::vector<LiteralSteps> steps = [] {
        const Boundaries& b = boundaries();
        std::vector<LiteralSteps> made(b.x.size());
        in_parts(b.x.size(), [&](std::size_t first, std::size_t end) {
            for (std::size_t i = first; i < end; ++i) {
                if (class_of(b.x[i]) == outside_the_domain) continue;
                const literal::Reduction reduced = literal::reduce(b.x[i]);
                made[i] = {reduced, literal::table_row(reduced.j), literal::branch_of(reduced.k, reduced.j).truncation};
            }
        });
        return made;
    }();
    return steps;
}

bool same_steps(const Steps& got, const LiteralSteps& literal) {
    const literal::Reduction& r = literal.reduced;
    return same_bits(got.k, r.k) && same_bits(got.y, r.y) && (got.j < 0 || got.j == r.j) && same_bits(got.F, r.F) &&
           same_bits(got.d, r.d) &&
           same_bits(got.high_j, literal.row.high) && same_bits(got.low_j, literal.row.low) &&
           got.near_one == literal.near_one && got.near_one_selected == literal.near_one;
}

// What differs between a routine's steps and the literal reference's.
std::string difference(const Steps& got, const LiteralSteps& literal) {
    const literal::Reduction& r = literal.reduced;
    std::ostringstream out;
    const auto field = [&](const char* name, double value, double expected) {
        if (!same_bits(value, expected))
            out << " " << name << " " << value_text(value) << ", not " << value_text(expected) << ";";
    };
    field("k", got.k, r.k);
    field("y", got.y, r.y);
    if (got.j >= 0 && got.j != r.j) out << " j " << got.j << ", not " << r.j << ";";
    field("F", got.F, r.F);
    field("d", got.d, r.d);
    field("high_j", got.high_j, literal.row.high);
    field("low_j", got.low_j, literal.row.low);
    if (got.near_one != literal.near_one) out << " near 1 " << got.near_one << ";";
    if (got.near_one_selected != literal.near_one) out << " near 1 for the selection " << got.near_one_selected << ";";
    return out.str();
}

// __log__D's steps 1 to 4, the way it takes them for a positive finite x.
Steps scalar_steps(double x) {
    using namespace extlog;
    const std::uint64_t encoding = bits(x);
    ScaledSubnormal scaled{x, 0};
    bool near = false;
    if (encoding < min_normal_bits) {
        scaled = scaled_subnormal(encoding);
    } else {
        scaled.k = exponent_of_normal(encoding);
        near = is_near_one(encoding);
    }
    const Reduction reduced = reduction_of(scaled.normal);
    const double d = start_steps(reduced.y, reduced.F, step_constants<double>).d;
    return {static_cast<double>(scaled.k),
            reduced.y,
            static_cast<int>(reduced.j),
            reduced.F,
            d,
            log_breakpoint_high[reduced.j],
            log_breakpoint_low[reduced.j],
            near,
            near};
}

TEST(ScalarSteps, OneToFourAndTheResultsAreTheLiteralReferences) {
    const Boundaries& b = boundaries();
    const std::vector<LiteralSteps>& literal = literal_steps();
    Mismatches mismatches;
    std::atomic<std::size_t> compared{0};
    in_parts(b.x.size(), [&](std::size_t first, std::size_t end) {
        for (std::size_t i = first; i < end; ++i) {
            if (class_of(b.x[i]) == outside_the_domain) continue;
            ++compared;
            const Steps steps = scalar_steps(b.x[i]);
            mismatches.add(!same_steps(steps, literal[i]),
                           [&] { return "x = " + value_text(b.x[i]) + ":" + difference(steps, literal[i]); });
            const DoublePair expected = literal::log_pair(b.x[i]);
            mismatches.add(!same_bits(b.expected[i], expected), [&] {
                return "x = " + value_text(b.x[i]) + ": __log__D " + pair_text(b.expected[i]) + ", the reference " +
                       pair_text(expected);
            });
        }
    });
    EXPECT_TRUE(mismatches.none(compared));
    std::printf("%zu positive finite inputs of %zu\n", compared.load(), b.x.size());
}

#endif  // EXTLOG_LITERAL_REFERENCE

// Vectors of inputs, vector v of which has the inputs lanes_of(v, ids) in
// its lanes.
struct VectorRun {
    std::string name;
    std::size_t vectors;
    std::function<void(std::size_t v, std::uint32_t* ids)> lanes_of;
};

// The inputs ids packed into vectors, input i at lane (i + r) mod lanes
// (with as many vectors as that takes, the first inputs again in the last
// lanes): over r, each input in every lane position, the other lanes from
// the same inputs.
VectorRun packed(const std::string& name, const std::vector<std::uint32_t>& ids, std::size_t lanes, std::size_t r) {
    const std::size_t count = ids.size();
    return {name + ", packed, rotation " + std::to_string(r), (count + lanes - 1) / lanes + 1,
            [&ids, count, lanes, r](std::size_t v, std::uint32_t* out) {
                std::size_t i = (v * lanes + count * lanes - r) % count;
                for (std::size_t lane = 0; lane < lanes; ++lane, i = i + 1 == count ? 0 : i + 1) out[lane] = ids[i];
            }};
}

// The inputs ids with one of others after every lanes - 1 of them: packed
// into vectors, every vector has a lane from others.
std::vector<std::uint32_t> interleaved(const std::vector<std::uint32_t>& ids, const std::vector<std::uint32_t>& others,
                                       std::size_t lanes) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        out.push_back(ids[i]);
        if (i % (lanes - 1) == lanes - 2) out.push_back(others[i / (lanes - 1) % others.size()]);
    }
    return out;
}

// focus[v] in the given lane of vector v, the other lanes from others in
// turn.
VectorRun among(const std::string& name, const std::vector<std::uint32_t>& focus, std::size_t lane,
                const std::vector<std::uint32_t>& others, std::size_t lanes) {
    return {name + ", lane " + std::to_string(lane), focus.size(),
            [&focus, &others, lane, lanes](std::size_t v, std::uint32_t* out) {
                std::size_t o = v * lanes % others.size();
                for (std::size_t l = 0; l < lanes; ++l, o = o + 1 == others.size() ? 0 : o + 1)
                    out[l] = l == lane ? focus[v] : others[o];
            }};
}

// The lanes of lane_constants<Real> that are not the scalar constant they
// stand for, read from the object the kernel reads: the steps' constants
// are those of step_constants<double>, which log_steps.h holds against the
// encodings the algorithm fixes, and the encodings are binary64_guards.h's.
template <class Vector>
std::vector<std::uint64_t> lane_encodings(const Vector& v) {
    std::vector<std::uint64_t> lanes(sizeof v / sizeof(std::uint64_t));
    std::memcpy(lanes.data(), &v, sizeof v);
    return lanes;
}
template <extlog::Lanes Real>
std::string constants_differing() {
    using namespace extlog;
    const LaneConstants<Real>& c = lane_constants<Real>;
    const StepConstants<double>& k = step_constants<double>;
    const struct {
        const char* name;
        std::vector<std::uint64_t> lanes;
        std::uint64_t scalar;
    } fields[] = {
        {"fraction_mask", lane_encodings(c.fraction_mask), fraction_mask},
        {"one_bits", lane_encodings(c.one_bits), one_bits},
        {"half_index_step", lane_encodings(c.half_index_step), half_index_step},
        {"index_mask", lane_encodings(c.index_mask), index_mask},
        {"infinity_bits", lane_encodings(c.infinity_bits), infinity_bits},
        {"min_normal_bits", lane_encodings(c.min_normal_bits), min_normal_bits},
        {"two_to_52_bits", lane_encodings(c.two_to_52_bits), two_to_52_bits},
        // The intervals the lanes are tested against: [2^-1022, +inf) and
        // [1 - 2^-9, 1 + 2^-8), from their ends and width, and from the high
        // words of those, each moved by 2^31 (the width's and the last word
        // below it), in both words of the lane.
        {"positive_normal.first", lane_encodings(c.positive_normal.first), 0x0010000000000000},
        {"positive_normal.width", lane_encodings(c.positive_normal.width), 0x7FE0000000000000},
        {"positive_normal.high_words_first", lane_encodings(c.positive_normal.high_words_first), 0x8010000080100000},
        {"positive_normal.high_words_width", lane_encodings(c.positive_normal.high_words_width), 0xFFE00000FFE00000},
        {"positive_normal.high_words_last", lane_encodings(c.positive_normal.high_words_last), 0xFFDFFFFFFFDFFFFF},
        {"near_one.first", lane_encodings(c.near_one.first), 0x3FEFF00000000000},
        {"near_one.width", lane_encodings(c.near_one.width), 0x0000200000000000},
        {"near_one.high_words_first", lane_encodings(c.near_one.high_words_first), 0xBFEFF000BFEFF000},
        {"near_one.high_words_width", lane_encodings(c.near_one.high_words_width), 0x8000200080002000},
        {"near_one.high_words_last", lane_encodings(c.near_one.high_words_last), 0x80001FFF80001FFF},
        {"steps.one", lane_encodings(c.steps.one), bits(k.one)},
        {"steps.c1", lane_encodings(c.steps.c1), bits(k.c1)},
        {"steps.c2", lane_encodings(c.steps.c2), bits(k.c2)},
        {"steps.c3", lane_encodings(c.steps.c3), bits(k.c3)},
        {"steps.c4", lane_encodings(c.steps.c4), bits(k.c4)},
        {"steps.shortening_bias", lane_encodings(c.steps.shortening_bias), bits(k.shortening_bias)},
        {"steps.ln2_high", lane_encodings(c.steps.ln2_high), bits(k.ln2_high)},
        {"steps.ln2_low", lane_encodings(c.steps.ln2_low), bits(k.ln2_low)},
    };
    std::ostringstream out;
    for (const auto& field : fields)
        for (std::size_t lane = 0; lane < field.lanes.size(); ++lane)
            if (field.lanes[lane] != field.scalar)
                out << "\n  " << field.name << ", lane " << lane << ": " << encodings::hex_text(field.lanes[lane])
                    << ", not " << encodings::hex_text(field.scalar);
    return out.str();
}

// Steps 1 to 4 in every lane of the vectors of x[0 .. n), n a multiple of
// the lanes, as begin_vector and log_lanes take them: by
// split_normal_exponent for vectors of normal numbers, or by
// split_exponent_with_subnormals for vectors with subnormal lanes.
template <extlog::Lanes Real>
[[gnu::always_inline]] inline void kernel_steps(const double* x, std::size_t n, bool with_subnormals, Steps* out) {
    using namespace extlog;
    constexpr std::size_t lanes = lane_count<Real>;
    const LaneConstants<Real>& c = lane_constants<Real>;
    for (std::size_t v = 0; v < n; v += lanes) {
        Encodings<Real> x_bits;
        std::memcpy(&x_bits, x + v, sizeof x_bits);
        Real y, k_real;
        Encodings<Real> split = x_bits;
        if (with_subnormals) {
            split = split_exponent_with_subnormals<Real>(x_bits, x_bits - c.min_normal_bits, c, y, k_real);
        } else {
            split_normal_exponent<Real>(x_bits, c, y, k_real);
        }
        const Real F = breakpoint_of(y, c);
        const Real d = start_steps(y, F, c.steps).d;
        Real high_j, low_j;  // as the pipeline reads them (from the input), or log_lanes
        if (with_subnormals) look_up_breakpoint_logs(&split, high_j, low_j);
        else look_up_breakpoint_logs<Real, true>(x + v, high_j, low_j);
        const unsigned near_one = lane_bits<Real>(near_one_lanes<Real>(x_bits, c));
        const auto near_one_mask = lanes_near_one<Real>(x_bits, c);
        for (std::size_t lane = 0; lane < lanes; ++lane)
            out[v + lane] = {k_real[lane], y[lane], -1, F[lane], d[lane], high_j[lane], low_j[lane],
                             ((near_one >> lane) & 1) != 0, near_one_mask[lane] != 0};
    }
}

// Each kernel's steps 1 to 4 on vectors of inputs, and the lanes of its
// constants, compiled for its instruction set.
using KernelStepsOf = void(const double* x, std::size_t n, bool with_subnormals, Steps* out);
struct StepsOf {
    using Signature = KernelStepsOf;
    template <extlog::Lanes Real>
    [[gnu::always_inline]] static void of(const double* x, std::size_t n, bool with_subnormals, Steps* out) {
        kernel_steps<Real>(x, n, with_subnormals, out);
    }
};
struct ConstantsDiffering {
    using Signature = std::string();
    template <extlog::Lanes Real>
    static std::string of() {
        return constants_differing<Real>();
    }
};

// A kernel of the build (tests/kernel_list.h: its name, its lanes, the
// batch as __log__D_batch runs it once forced, whether this CPU runs it),
// with its steps and constants.
struct ForcedKernel {
    kernel_list::Kernel kernel;
    KernelStepsOf* steps;
    std::string (*constants_differing)();
};
void PrintTo(const ForcedKernel& k, std::ostream* os) { *os << k.kernel.name; }

std::vector<ForcedKernel> forced_kernels() {
    std::vector<ForcedKernel> all;
#if defined(EXTLOG_VECTOR_KERNELS)
    for (const kernel_list::Kernel& kernel : kernel_list::kernels_of_this_build())
        all.push_back({kernel, kernel_list::compiled_for<StepsOf>(kernel),
                       kernel_list::compiled_for<ConstantsDiffering>(kernel)});
#endif
    return all;
}

std::string kernel_name(const testing::TestParamInfo<ForcedKernel>& k) { return k.param.kernel.name; }

class ForEachKernel : public testing::TestWithParam<ForcedKernel> {
protected:
    void SetUp() override {
        if (!GetParam().kernel.runs_here)
            GTEST_SKIP() << kernel_list::not_here(GetParam().kernel.name);
    }
    std::size_t lanes() const { return GetParam().kernel.lanes; }
};

// Every kernel of kernels_of_this_cpu() is driven here.
TEST(KernelBoundaries, EveryKernelOfTheBuildIsDriven) {
#if defined(EXTLOG_VECTOR_KERNELS)
    EXPECT_EQ(forced_kernels().size(), extlog::kernels_of_this_cpu().size());
#else
    GTEST_SKIP() << "this build has no vector kernels (EXTLOG_VECTOR_KERNELS): the batch loops over __log__D";
#endif
}

// Read from memory: every kernel of the build, whether this CPU runs it or
// not.
TEST(KernelConstants, EveryLaneIsTheScalarConstant) {
    for (const ForcedKernel& k : forced_kernels()) EXPECT_EQ(k.constants_differing(), "") << k.kernel.name;
}

#if defined(EXTLOG_LITERAL_REFERENCE)

using KernelSteps = ForEachKernel;

// The normal route on vectors of normal numbers; the route with subnormal
// lanes on vectors of subnormal numbers and on each normal input among
// subnormal lanes; every input in every lane position.
TEST_P(KernelSteps, OneToFourInEveryLaneAreTheLiteralReferences) {
    const Boundaries& b = boundaries();
    const std::vector<LiteralSteps>& literal = literal_steps();
    const std::size_t lanes = this->lanes();
    std::vector<std::uint32_t> normal = b.of_class[near_one];
    normal.insert(normal.end(), b.of_class[far_from_one].begin(), b.of_class[far_from_one].end());
    const std::vector<std::uint32_t>& subnormals = b.of_class[subnormal];
    const std::vector<std::uint32_t> with_a_subnormal = interleaved(normal, subnormals, lanes);
    std::vector<std::pair<VectorRun, bool>> runs;  // with subnormal lanes
    for (std::size_t r = 0; r < lanes; ++r) {
        runs.push_back({packed("normal numbers", normal, lanes, r), false});
        runs.push_back({packed("subnormal numbers", subnormals, lanes, r), true});
        runs.push_back({packed("normal numbers, a subnormal one every " + std::to_string(lanes) + " lanes",
                               with_a_subnormal, lanes, r),
                        true});
    }
    Mismatches mismatches;
    std::atomic<std::size_t> compared{0};
    for (const auto& entry : runs) {
        const VectorRun& run = entry.first;
        const bool with_subnormals = entry.second;
        in_parts(run.vectors, [&](std::size_t first, std::size_t end) {
            std::vector<std::uint32_t> ids((end - first) * lanes);
            for (std::size_t v = first; v < end; ++v) run.lanes_of(v, &ids[(v - first) * lanes]);
            std::vector<double> x;
            for (const std::uint32_t id : ids) x.push_back(b.x[id]);
            std::vector<Steps> steps(x.size());
            GetParam().steps(x.data(), x.size(), with_subnormals, steps.data());
            for (std::size_t e = 0; e < x.size(); ++e)
                mismatches.add(!same_steps(steps[e], literal[ids[e]]), [&] {
                    return "x = " + value_text(x[e]) + " in lane " + std::to_string(e % lanes) + " (" + run.name +
                           "):" + difference(steps[e], literal[ids[e]]);
                });
            compared += x.size();
        });
    }
    EXPECT_TRUE(mismatches.none(compared));
    std::printf("%s: %zu lanes compared\n", GetParam().kernel.name, compared.load());
}

INSTANTIATE_TEST_SUITE_P(Kernels, KernelSteps, testing::ValuesIn(forced_kernels()), kernel_name);

#endif  // EXTLOG_LITERAL_REFERENCE

using KernelBoundaries = ForEachKernel;

// How a call lays out its vectors, and where each vector stands in the
// pipeline: log_vectors begins a vector of positive normal numbers, all near
// 1 or none, either from its outer loop (the first of a run: at the start of
// the array, or after a vector that breaks the run) or from pipeline_step
// while it finishes the vector before (the second and the third of a run,
// into its slots in turn; at 128 and 256 bits the second tested with the
// third, the fourth with the fifth, two at a time, and the third, fifth, ...
// begun untested); the last of a run is finished with nothing begun after
// it. A call of fewer than four vectors goes without the
// pipeline (log_short_batch): two vectors away from 1 begun together and
// then finished, a vector alone begun and finished at once. Any other vector
// goes through log_lanes or, with a lane outside the domain, to the scalar
// routine, whatever came before it.
enum Place { first_of_run, second_of_run, third_of_run, breaking_the_run, alone, two_a_call, in_a_row };
const char* const place_names[] = {"the first of its run, after a vector that breaks the run",
                                   "the second of its run", "the third of its run",
                                   "a vector that breaks the run", "alone in its call", "one of two in its call",
                                   "in a row of such vectors"};

constexpr std::size_t vectors_a_call = 384;  // of a run, besides those that break it

struct Call {
    const VectorRun* run;
    std::size_t run_length;  // of the runs between vectors that break them
    std::vector<std::uint32_t> ids;
    std::vector<Place> places;  // of each vector
};

// A vector that breaks a run of the class run_class: lanes of that class but
// one, the g-th input of each other class in turn, in lane g mod lanes.
void breaker(const Boundaries& b, LaneClass run_class, std::size_t g, std::size_t lanes, std::uint32_t* ids) {
    LaneClass odd_classes[class_count - 1];
    std::size_t odd_count = 0;
    for (std::size_t c = 0; c < class_count; ++c)
        if (c != run_class) odd_classes[odd_count++] = static_cast<LaneClass>(c);
    const std::vector<std::uint32_t>& same = b.of_class[run_class];
    const std::vector<std::uint32_t>& odd = b.of_class[odd_classes[g % odd_count]];
    for (std::size_t lane = 0; lane < lanes; ++lane)
        ids[lane] = lane == g % lanes ? odd[g / odd_count % odd.size()] : same[(g * lanes + lane) % same.size()];
}

TEST_P(KernelBoundaries, EveryLaneAmongEveryClassInAndOutOfThePipeline) {
    const Boundaries& b = boundaries();
    const std::size_t lanes = this->lanes();

    // The runs of vectors that qualify for the pipeline: the inputs near 1,
    // and those far from 1, each in every lane position among inputs of its
    // class. The others: every input in every lane position among inputs of
    // each other class, and the subnormal inputs and those outside the
    // domain among their own.
    std::vector<std::pair<VectorRun, LaneClass>> qualifying;
    std::vector<VectorRun> other;
    for (std::size_t r = 0; r < lanes; ++r)
        for (const LaneClass c : {near_one, far_from_one, subnormal, outside_the_domain}) {
            if (c == near_one || c == far_from_one) qualifying.emplace_back(packed(class_names[c], b.of_class[c], lanes, r), c);
            else other.push_back(packed(class_names[c], b.of_class[c], lanes, r));
            for (const LaneClass among_class : {near_one, far_from_one, subnormal, outside_the_domain})
                if (among_class != c)
                    other.push_back(among(std::string(class_names[c]) + " among " + class_names[among_class],
                                          b.of_class[c], r, b.of_class[among_class], lanes));
        }

    // The calls, each on a part of a run: the qualifying runs three times
    // with their vectors in threes after a vector that breaks the run (of
    // their class but one lane), each vector in another place of its three
    // each time; once in twos so (where the kinds are tested two at a time,
    // the breaking vector then is the second of a pair, not the first); once
    // one vector a call and once two vectors a call; the other runs with
    // their vectors in a row.
    std::vector<std::function<Call()>> calls;
    const auto add_calls = [&](const VectorRun& run, LaneClass run_class, std::size_t shift, Place place,
                               std::size_t run_length) {
        // In runs of run_length, at least one breaking vector with its odd
        // lane of each other class in each lane position: a short run (the
        // inputs near 1 are few) taken round again as often as that needs.
        const std::size_t vectors =
            place == first_of_run ? std::max(run.vectors, run_length * lanes * (class_count - 1)) : run.vectors;
        for (std::size_t first = 0; first < vectors; first += vectors_a_call)
            calls.push_back([&b, &run, run_class, lanes, shift, place, run_length, first, vectors] {
                Call call{&run, run_length, {}, {}};
                call.ids.reserve(vectors_a_call * 3 / 2 * lanes + lanes);
                const auto add = [&](Place at) {
                    call.ids.resize(call.ids.size() + lanes);
                    call.places.push_back(at);
                    return &call.ids[call.ids.size() - lanes];
                };
                for (std::size_t q = first; q < std::min(vectors, first + vectors_a_call); ++q) {
                    if (place != first_of_run) {
                        run.lanes_of(q, add(place));
                        continue;
                    }
                    if (q % run_length == 0) breaker(b, run_class, q / run_length, lanes, add(breaking_the_run));
                    run.lanes_of((q + shift) % run.vectors, add(static_cast<Place>(first_of_run + q % run_length)));
                }
                return call;
            });
    };
    for (const auto& [run, run_class] : qualifying) {
        for (std::size_t shift = 0; shift < 3; ++shift) add_calls(run, run_class, shift, first_of_run, 3);
        add_calls(run, run_class, 0, first_of_run, 2);
        add_calls(run, run_class, 0, alone, 0);
        add_calls(run, run_class, 0, two_a_call, 0);
    }
    for (const VectorRun& run : other) add_calls(run, far_from_one, 0, in_a_row, 0);

    const auto run_kernel = GetParam().kernel.run;
    Mismatches mismatches;
    std::atomic<std::size_t> compared{0};
    on_every_core(calls.size(), [&](std::size_t c) {
        const Call call = calls[c]();
        std::vector<double> x(call.ids.size());
        for (std::size_t e = 0; e < x.size(); ++e) x[e] = b.x[call.ids[e]];
        std::vector<DoublePair> out(x.size());
        if (call.places.front() == alone || call.places.front() == two_a_call) {
            const std::size_t step = call.places.front() == alone ? lanes : 2 * lanes;
            for (std::size_t v = 0; v < x.size(); v += step) run_kernel(&x[v], &out[v], std::min(step, x.size() - v));
        } else {
            run_kernel(x.data(), out.data(), x.size());
        }
        for (std::size_t e = 0; e < x.size(); ++e) {
            const DoublePair& expected = b.expected[call.ids[e]];
            mismatches.add(!same_bits(out[e], expected), [&] {
                std::string vector;
                for (std::size_t l = e / lanes * lanes; l < (e / lanes + 1) * lanes; ++l)
                    vector += " " + value_text(x[l]);
                const Place place = call.places[e / lanes];
                return "x = " + value_text(x[e]) + " in lane " + std::to_string(e % lanes) + " of {" + vector + " } (" +
                       (place == breaking_the_run ? "" : call.run->name + ", ") + place_names[place] +
                       (place <= breaking_the_run ? ", runs of " + std::to_string(call.run_length) : "") +
                       "): expected " + pair_text(expected) + ", got " + pair_text(out[e]);
            });
        }
        compared += x.size();
    });
    EXPECT_TRUE(mismatches.none(compared));
    std::printf("%s: %zu inputs, %zu lanes compared in %zu calls\n", GetParam().kernel.name, b.x.size(),
                compared.load(), calls.size());
}

INSTANTIATE_TEST_SUITE_P(Kernels, KernelBoundaries, testing::ValuesIn(forced_kernels()), kernel_name);

}  // namespace
