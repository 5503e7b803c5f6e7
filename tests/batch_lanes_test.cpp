// The lane-wise helpers of math/batch_lanes.h, each width compiled for its
// kernel's instruction set as the kernels are, against the scalar helper or
// the scalar meaning, lane by lane, on inputs aimed at their edges:
//   truncate_to_26_bits: zeros, subnormals, exactly 26 and 27 significant
//     bits, infinities, NaN payloads, both signs;
//   product: products that round to even at a tie, underflow and overflow,
//     and a product followed by an addition where a fused multiply-add would
//     give other bits (this file is compiled with -ffp-contract=fast, and the
//     portability matrix builds it for -march=native too);
//   selected: every mask pattern, and a bool;
//   sign_bits, sign_masks, and AVX-512's mask helpers under GCC (lanes_below,
//     lanes_not_positive_normal, and the tests of two masks, in_no_lane and
//     in_every_lane): every lane pattern; concatenated: every lane; at 128
//     and 256 bits on x86-64 word_sign_bits, every pattern of the 32-bit
//     words' signs, and high_words_of_both, every word.
// (The kernel's own shuffles, the table rows and the stores of pairs, are
// held lane by lane by tests/kernel_boundaries_test.cpp.)
// And the structure of math/log_steps.h: nothing in it tells the value types
// apart but these helpers (StepsHaveNoTypeDependentConstruct).

// The helpers are private to the unit; compiling the batch's source here
// reaches them, and the widths' instruction sets.
#include "extended_log_batch.cpp"
#include "encodings.h"
#include "kernel_list.h"
#include "lane_classes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <regex>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using encodings::bits;
using encodings::from_bits;
using encodings::hex_text;

// The inputs of the helpers, each list a multiple of 8 long (every width's
// lanes), and what each width's helpers made of them.
struct HelperInputs {
    std::vector<double> to_truncate;
    std::vector<double> a, b, c;  // product(a, b), and product(a, b) + c
    std::vector<double> near, general;  // selected; the masks are every pattern
    std::vector<double> signed_values;  // sign_bits, every pattern of signs
    std::vector<std::uint64_t> encodings, other_encodings;  // sign_masks, the compares
};
struct HelperResults {
    std::vector<double> truncated, products, sums_of_products;
    std::vector<double> selected_by_mask, selected_by_bool;  // every pattern in turn; true then false
    std::vector<unsigned> sign_bits;
    std::vector<std::uint64_t> sign_masks;
    // At 8 lanes under GCC, else empty: the masks, and the tests of them
    // (in_no_lane of the two, in_every_lane of lanes_below's and of its
    // complement).
    std::vector<unsigned> lanes_below, not_positive_normal;
    std::vector<bool> in_no_lane, in_every_lane;
    std::vector<double> concatenated;                // two vectors of half the width
    // At 2 and 4 lanes on x86-64, else empty: the words' sign bits of each
    // vector of encodings, and the high words of it and of other_encodings.
    std::vector<unsigned> word_sign_bits;
    std::vector<std::uint64_t> high_words;
};

// Every pattern of lanes, pattern m setting lane i where bit i of m is set.
template <extlog::Lanes Real>
constexpr unsigned patterns = 1u << extlog::lane_count<Real>;

template <extlog::Lanes Real>
[[gnu::always_inline]] inline Real load(const double* from) {
    Real v;
    std::memcpy(&v, from, sizeof v);
    return v;
}
template <extlog::Lanes Real>
[[gnu::always_inline]] inline void store(const Real& v, std::vector<double>& to) {
    double lanes[extlog::lane_count<Real>];
    std::memcpy(lanes, &v, sizeof v);
    to.insert(to.end(), std::begin(lanes), std::end(lanes));
}

template <extlog::Lanes Real>
[[gnu::always_inline]] inline void apply_helpers(const HelperInputs& in, HelperResults& out) {
    using namespace extlog;
    constexpr std::size_t lanes = lane_count<Real>;
    using Bits = Encodings<Real>;
    for (std::size_t i = 0; i < in.to_truncate.size(); i += lanes)
        store(truncate_to_26_bits(load<Real>(&in.to_truncate[i])), out.truncated);
    for (std::size_t i = 0; i < in.a.size(); i += lanes) {
        const Real p = product(load<Real>(&in.a[i]), load<Real>(&in.b[i]));
        store(p, out.products);
        store(product(load<Real>(&in.a[i]), load<Real>(&in.b[i])) + load<Real>(&in.c[i]), out.sums_of_products);
    }
    const Real near = load<Real>(in.near.data()), general = load<Real>(in.general.data());
    for (unsigned m = 0; m < patterns<Real>; ++m) {
        // The mask as the kernels make theirs: a compare of the lanes.
        Real ones{};
        for (std::size_t lane = 0; lane < lanes; ++lane) ones[lane] = (m >> lane) & 1 ? 1.0 : 0.0;
        store(selected(ones == Real{} + 1.0, near, general), out.selected_by_mask);
    }
    store(selected(true, near, general), out.selected_by_bool);
    store(selected(false, near, general), out.selected_by_bool);
    for (std::size_t i = 0; i < in.signed_values.size(); i += lanes)
        out.sign_bits.push_back(sign_bits(load<Real>(&in.signed_values[i])));
    for (std::size_t i = 0; i < in.encodings.size(); i += lanes) {
        Bits v, w;
        std::memcpy(&v, &in.encodings[i], sizeof v);
        std::memcpy(&w, &in.other_encodings[i], sizeof w);
        std::uint64_t masks[lanes];
        const Bits m = sign_masks<Real>(v);
        std::memcpy(masks, &m, sizeof m);
        out.sign_masks.insert(out.sign_masks.end(), std::begin(masks), std::end(masks));
#if defined(__x86_64__) && !defined(__clang__)
        if constexpr (lanes == 8) {
            const std::uint8_t below = lanes_below(v, w), not_normal = lanes_not_positive_normal(v);
            out.lanes_below.push_back(below);
            out.not_positive_normal.push_back(not_normal);
            out.in_no_lane.push_back(in_no_lane(below, not_normal));
            out.in_every_lane.push_back(in_every_lane(below));
            out.in_every_lane.push_back(in_every_lane(static_cast<std::uint8_t>(~below)));
        }
#endif
#if defined(__x86_64__)
        if constexpr (lanes < 8) {
            out.word_sign_bits.push_back(word_sign_bits(v));
            std::uint64_t words[lanes];
            const Bits high = high_words_of_both<Real>(v, w);
            std::memcpy(words, &high, sizeof high);
            out.high_words.insert(out.high_words.end(), std::begin(words), std::end(words));
        }
#endif
        (void)w;
    }
    if constexpr (lanes > 2) {
        using Half = std::conditional_t<lanes == 4, TwoLanes, FourLanes>;
        store(concatenated(load<Half>(in.near.data()), load<Half>(in.general.data())), out.concatenated);
    }
}

// apply_helpers for each width (tests/kernel_list.h).
struct ApplyHelpers {
    using Signature = void(const HelperInputs&, HelperResults&);
    template <extlog::Lanes Real>
    [[gnu::always_inline]] static void of(const HelperInputs& in, HelperResults& out) {
        apply_helpers<Real>(in, out);
    }
};

// Each width of this build, by the name of its kernel (tests/kernel_list.h),
// its helpers compiled for the kernel's instruction set.
struct Width {
    const char* kernel;
    std::size_t lanes;
    void (*apply)(const HelperInputs&, HelperResults&);
    bool runs_here;
};
void PrintTo(const Width& w, std::ostream* os) { *os << w.kernel; }

std::vector<Width> widths() {
    std::vector<Width> all;
#if defined(EXTLOG_VECTOR_KERNELS)
    for (const kernel_list::Kernel& kernel : kernel_list::kernels_of_this_build())
        all.push_back({kernel.name, kernel.lanes, kernel_list::compiled_for<ApplyHelpers>(kernel), kernel.runs_here});
#endif
    return all;
}

// Each value in every lane position of every width: the list once for each
// shift by 0 to 7 places, padded to a multiple of 8.
template <class T>
std::vector<T> in_every_lane(const std::vector<T>& values) {
    std::vector<T> out;
    for (std::size_t shift = 0; shift < 8; ++shift)
        for (std::size_t i = 0; i < (values.size() + 7) / 8 * 8; ++i)
            out.push_back(values[(i + shift) % values.size()]);
    return out;
}

// The values at the edges of truncate_to_26_bits: the 27 bits it clears are
// the low 27 of the encoding.
std::vector<double> truncation_edges() {
    std::vector<double> out;
    for (const std::uint64_t magnitude : std::initializer_list<std::uint64_t>{
             0x0000000000000000, 0x0000000000000001, 0x0000000007FFFFFF, 0x0000000008000000,  // zero, subnormals
             0x0000000008000001, 0x000FFFFFFFFFFFFF, 0x000FFFFFF8000000,
             0x0010000000000000, 0x3FF0000000000000, 0x3FF0000008000000,  // normal: 26 significant bits
             0x3FF0000004000000, 0x3FF000000C000000, 0x3FF0000007FFFFFF,  // 27, 28, and all 27 low bits set
             0x3FFFFFFFFFFFFFFF, 0x7FEFFFFFFFFFFFFF, 0x7FEFFFFFF8000000,
             0x7FF0000000000000, 0x7FF0000000000001, 0x7FF0000007FFFFFF,  // infinity; signalling NaNs whose
             0x7FF0000008000001, 0x7FF4000000000000,                      // payload is cleared whole, or not
             0x7FF8000000000000, 0x7FF8000000000123, 0x7FFFFFFFFFFFFFFF,  // quiet NaNs
         })
        for (const std::uint64_t sign : {std::uint64_t{0}, std::uint64_t{1} << 63})
            out.push_back(from_bits(magnitude | sign));
    return out;
}

// Products at the edges of rounding: exact ties that round to even downward
// ((2^26 + 1)(2^27 + 1) = 2^53 + 3 2^26 + 1) and upward ((2^26 + 1)(2^27 + 3)),
// at several scales; underflow into and within the subnormals, ties there
// too; overflow; zeros, infinities and a NaN operand. Then products whose
// separately rounded sum with c = -rnd(a b) is exactly 0, where a fused
// multiply-add would give the product's rounding error instead.
struct ProductCase {
    double a, b, c;
};
std::vector<ProductCase> product_edges() {
    std::vector<ProductCase> out;
    const double tie_down = 0x1p26 + 1, tie_up = 0x1p27 + 3, other = 0x1p27 + 1;
    for (const int scale : {-1074 + 60, -600, -60, 0, 60, 900})
        for (const double b : {other, tie_up}) out.push_back({std::ldexp(tie_down, scale), b, 0.0});
    out.push_back({0x3p-1074, 0.5, 0.0});  // 1.5 2^-1074: a tie, to 2^-1073
    out.push_back({0x5p-1074, 0.5, 0.0});  // 2.5 2^-1074, to 2^-1073
    out.push_back({0x1.8p-1022, 0x1p-1, 0.0});
    out.push_back({0x1.fffffffffffffp-1000, 0x1.0000000000001p-30, 0.0});
    out.push_back({0x1p1023, 2.0, 0.0});
    out.push_back({std::numeric_limits<double>::max(), 1 + 0x1p-52, 0.0});
    out.push_back({-0.0, 5.0, 0.0});
    out.push_back({0.0, std::numeric_limits<double>::infinity(), 0.0});
    out.push_back({-std::numeric_limits<double>::infinity(), 0x1p-1074, 0.0});
    out.push_back({from_bits(0x7FF8000000000123), 3.0, 0.0});
    out.push_back({-2.0, from_bits(0xFFF4000000000456), 0.0});
    for (int i = 1; i <= 40; ++i) {
        const double a = 1 + i * 0x1.3p-29, b = 1 - i * 0x1.7p-31;
        const volatile double rounded = a * b;
        out.push_back({std::ldexp(a, i - 20), b, -std::ldexp(rounded, i - 20)});
    }
    return out;
}

class LaneHelpers : public testing::TestWithParam<Width> {
protected:
    void SetUp() override {
        if (!GetParam().runs_here)
            GTEST_SKIP() << kernel_list::not_here(GetParam().kernel);
    }
};

std::string width_name(const testing::TestParamInfo<Width>& w) { return w.param.kernel; }

// The inputs, made once.
const HelperInputs& helper_inputs() {
    static const HelperInputs in = [] {
        HelperInputs made;
        made.to_truncate = in_every_lane(truncation_edges());
        for (const ProductCase& p : in_every_lane(product_edges())) {
            made.a.push_back(p.a);
            made.b.push_back(p.b);
            made.c.push_back(p.c);
        }
        made.near = {1.5, -0.0, from_bits(0x7FF8000000000001), 0x1p-1074, -3.0, 0x1p1000, 1 - 0x1p-53, -0x1p-600};
        made.general = {0.0, 2.5, -0x1.8p-1060, from_bits(0xFFF8000000000002), 7.0, -0x1p-1000, 1 + 0x1p-52, 0x1p600};
        const std::uint64_t magnitudes[] = {0, 1, 0x000FFFFFFFFFFFFF, 0x3FF0000000000000, 0x7FF0000000000000,
                                            0x7FF8000000000000, 0x7FF0000000000001, 0x7FEFFFFFFFFFFFFF};
        const std::uint64_t halves[] = {0, 0x00000000FFFFFFFF, 0x0000000080000000, 0x7FFFFFFF00000000,
                                        0x7FFFFFFFFFFFFFFF, 0x1234567890ABCDEF, 0x0000000100000000};
        const std::uint64_t flips[] = {std::uint64_t{1} << 63, 1, std::uint64_t{1} << 31, std::uint64_t{1} << 32};
        constexpr std::uint64_t sign = std::uint64_t{1} << 63;
        for (unsigned m = 0; m < 256; ++m)
            for (unsigned lane = 0; lane < 8; ++lane) {
                const bool set = (m >> lane) & 1;
                made.signed_values.push_back(from_bits(magnitudes[(m + lane) % 8] | (set ? sign : 0)));
                const std::uint64_t v = halves[(m + lane) % 7] | (set ? sign : 0);
                made.encodings.push_back(v);
                made.other_encodings.push_back((((m * 7 + 3) & 255) >> lane) & 1 ? v : v ^ flips[(m + lane) % 4]);
            }
        return made;
    }();
    return in;
}

HelperResults results_of(const Width& width) {
    HelperResults out;
    width.apply(helper_inputs(), out);
    return out;
}

// Lane by lane, got against expected, the first few differences shown.
class Differences {
public:
    void compare(std::uint64_t got, std::uint64_t expected, const std::string& what) {
        if (got == expected) return;
        if (++count_ <= 10) shown_ += "\n  " + what + ": " + hex_text(got) + ", not " + hex_text(expected);
    }
    ::testing::AssertionResult none() const {
        if (count_ == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << count_ << " lanes differ; the first:" << shown_;
    }

private:
    std::size_t count_ = 0;
    std::string shown_;
};

TEST_P(LaneHelpers, TruncateToTwentySixBitsIsTheScalarOne) {
    const HelperInputs& in = helper_inputs();
    const HelperResults out = results_of(GetParam());
    ASSERT_EQ(out.truncated.size(), in.to_truncate.size());
    Differences differences;
    for (std::size_t i = 0; i < in.to_truncate.size(); ++i)
        differences.compare(bits(out.truncated[i]), bits(extlog::truncate_to_26_bits(in.to_truncate[i])),
                            "truncate_to_26_bits(" + hex_text(bits(in.to_truncate[i])) + ") in lane " +
                                std::to_string(i % GetParam().lanes));
    EXPECT_TRUE(differences.none());
}

// The products are the scalar product's and the separately rounded ones; so
// are the sums product(a, b) + c, where fusion would give other bits.
TEST_P(LaneHelpers, ProductIsTheScalarOneAndIsNotFused) {
    const HelperInputs& in = helper_inputs();
    const HelperResults out = results_of(GetParam());
    ASSERT_EQ(out.products.size(), in.a.size());
    Differences differences;
    for (std::size_t i = 0; i < in.a.size(); ++i) {
        const std::string operands = "(" + hex_text(bits(in.a[i])) + ", " + hex_text(bits(in.b[i])) + ") in lane " +
                                     std::to_string(i % GetParam().lanes);
        const volatile double rounded = in.a[i] * in.b[i];
        differences.compare(bits(out.products[i]), bits(extlog::product(in.a[i], in.b[i])), "product" + operands);
        differences.compare(bits(out.products[i]), bits(rounded), "product" + operands + ", rounded alone");
        const volatile double sum = rounded + in.c[i];
        differences.compare(bits(out.sums_of_products[i]), bits(sum),
                            "product" + operands + " + " + hex_text(bits(in.c[i])));
    }
    EXPECT_TRUE(differences.none());
}

TEST_P(LaneHelpers, SelectedInEveryMaskPattern) {
    const HelperInputs& in = helper_inputs();
    const HelperResults out = results_of(GetParam());
    const std::size_t lanes = GetParam().lanes;
    ASSERT_EQ(out.selected_by_mask.size(), (std::size_t{1} << lanes) * lanes);
    Differences differences;
    for (std::size_t m = 0; m < (std::size_t{1} << lanes); ++m)
        for (std::size_t lane = 0; lane < lanes; ++lane)
            differences.compare(bits(out.selected_by_mask[m * lanes + lane]),
                                bits(extlog::selected(((m >> lane) & 1) != 0, in.near[lane], in.general[lane])),
                                "mask pattern " + hex_text(m) + ", lane " + std::to_string(lane));
    for (std::size_t lane = 0; lane < 2 * lanes; ++lane)
        differences.compare(bits(out.selected_by_bool[lane]),
                            bits(extlog::selected(lane < lanes, in.near[lane % lanes], in.general[lane % lanes])),
                            std::string(lane < lanes ? "true" : "false") + ", lane " + std::to_string(lane % lanes));
    EXPECT_TRUE(differences.none());
}

// sign_bits and sign_masks on every pattern of signs, the compares on every
// pattern of equal lanes, among magnitudes and halves at their edges (a low
// half with its top bit set, NaNs, infinities, signed and unsigned order
// apart); and the concatenation of two halves.
TEST_P(LaneHelpers, SignsComparesAndShufflesInEveryLanePattern) {
    const HelperInputs& in = helper_inputs();
    const HelperResults out = results_of(GetParam());
    const std::size_t lanes = GetParam().lanes;
    ASSERT_EQ(out.sign_bits.size(), in.signed_values.size() / lanes);
    Differences differences;
    for (std::size_t v = 0; v < out.sign_bits.size(); ++v) {
        unsigned expected = 0;
        for (std::size_t lane = 0; lane < lanes; ++lane)
            expected |= static_cast<unsigned>(std::signbit(in.signed_values[v * lanes + lane])) << lane;
        differences.compare(out.sign_bits[v], expected, "sign_bits of vector " + std::to_string(v));
    }
    ASSERT_EQ(out.sign_masks.size(), in.encodings.size());
    for (std::size_t i = 0; i < in.encodings.size(); ++i)
        differences.compare(out.sign_masks[i], (in.encodings[i] >> 63) != 0 ? ~std::uint64_t{0} : 0,
                            "sign_masks of " + hex_text(in.encodings[i]));
#if defined(__x86_64__) && !defined(__clang__)
    if (lanes == 8) {
        ASSERT_EQ(out.lanes_below.size(), in.encodings.size() / 8);
        for (std::size_t v = 0; v < out.lanes_below.size(); ++v) {
            unsigned below = 0, not_normal = 0;
            for (std::size_t lane = 0; lane < 8; ++lane) {
                const std::uint64_t e = in.encodings[v * 8 + lane];
                below |= static_cast<unsigned>(e < in.other_encodings[v * 8 + lane]) << lane;
                const bool normal = lane_classes::is_positive_normal(lane_classes::class_of(from_bits(e)));
                not_normal |= static_cast<unsigned>(!normal) << lane;
            }
            const std::string vector = " of vector " + std::to_string(v);
            differences.compare(out.lanes_below[v], below, "lanes_below" + vector);
            differences.compare(out.not_positive_normal[v], not_normal, "lanes_not_positive_normal" + vector);
            differences.compare(out.in_no_lane[v], (below | not_normal) == 0, "in_no_lane" + vector);
            differences.compare(out.in_every_lane[2 * v], below == 0xFF, "in_every_lane" + vector);
            differences.compare(out.in_every_lane[2 * v + 1], below == 0, "in_every_lane of the complement" + vector);
        }
    }
#endif
#if defined(__x86_64__)
    // The 32-bit words of each vector in order, word 2i the low half of lane
    // i; the high words of two vectors packed (128 bits: a's, then b's; 256
    // bits: in each half a's then b's), two to a 64-bit lane.
    if (lanes < 8) {
        ASSERT_EQ(out.word_sign_bits.size(), in.encodings.size() / lanes);
        ASSERT_EQ(out.high_words.size(), in.encodings.size());
        for (std::size_t v = 0; v < out.word_sign_bits.size(); ++v) {
            unsigned expected = 0;
            std::vector<std::uint64_t> high_words(lanes);
            for (std::size_t lane = 0; lane < lanes; ++lane) {
                const std::uint64_t e = in.encodings[v * lanes + lane];
                expected |= static_cast<unsigned>((e >> 31) & 1) << (2 * lane) | static_cast<unsigned>(e >> 63) << (2 * lane + 1);
                // Word k of the packed vector: from a (k % 4 < 2) or b, lane 2 (k / 4) + k % 2.
                for (std::size_t k = 2 * lane; k < 2 * lane + 2; ++k) {
                    const std::size_t from_lane = 2 * (k / 4) + k % 2;
                    const std::uint64_t from = (k % 4 < 2 ? in.encodings : in.other_encodings)[v * lanes + from_lane];
                    high_words[lane] |= (from >> 32) << (32 * (k % 2));
                }
            }
            differences.compare(out.word_sign_bits[v], expected, "word_sign_bits of vector " + std::to_string(v));
            for (std::size_t lane = 0; lane < lanes; ++lane)
                differences.compare(out.high_words[v * lanes + lane], high_words[lane],
                                    "high_words_of_both, lane " + std::to_string(lane) + " of vector " + std::to_string(v));
        }
    }
#endif
    // The two halves of a vector of 4 or 8 lanes, concatenated as the table
    // look-up does.
    ASSERT_EQ(out.concatenated.size(), lanes > 2 ? lanes : 0);
    for (std::size_t lane = 0; lane < out.concatenated.size(); ++lane)
        differences.compare(bits(out.concatenated[lane]),
                            bits(lane < lanes / 2 ? in.near[lane] : in.general[lane - lanes / 2]),
                            "concatenated, lane " + std::to_string(lane));
    EXPECT_TRUE(differences.none());
}

INSTANTIATE_TEST_SUITE_P(Widths, LaneHelpers, testing::ValuesIn(widths()), width_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(LaneHelpers);  // a build without vector kernels

// The sums of the product cases are cases where fusion gives other bits:
// else the test above could not tell a fused product from a separate one.
TEST(LaneHelperCases, FusionWouldChangeTheSumsOfProducts) {
    std::size_t fused_differently = 0;
    for (const ProductCase& p : product_edges()) {
        if (p.c == 0) continue;
        const volatile double rounded = p.a * p.b;
        const volatile double sum = rounded + p.c;
        fused_differently += bits(std::fma(p.a, p.b, p.c)) != bits(sum);
    }
    EXPECT_EQ(fused_differently, 40u);
}

// math/log_steps.h line by line, without its comments and the text of its
// string literals.
std::vector<std::string> code_lines(const char* path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    bool in_block_comment = false;
    for (std::string line; std::getline(in, line);) {
        std::string code;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (in_block_comment) {
                if (line.compare(i, 2, "*/") == 0) in_block_comment = false, ++i;
            } else if (line.compare(i, 2, "/*") == 0) {
                in_block_comment = true, ++i;
            } else if (line.compare(i, 2, "//") == 0) {
                break;
            } else if (line[i] == '"') {
                code += "\"\"";
                for (++i; i < line.size() && line[i] != '"'; ++i) i += line[i] == '\\';
            } else {
                code += line[i];
            }
        }
        lines.push_back(code);
    }
    return lines;
}

// The steps are one template for every value type: a double, each vector
// width, the proof's recording type. What could make them differ by type is
// refused here, whatever inputs the other tests draw, since a step written
// otherwise for one type alone (a regrouping of the Horner chain for double,
// or for 32-byte vectors) moves results on rare inputs only and escapes the
// proof, which sees the recording type's steps. The steps may tell the
// types apart only through the helpers each type has, checked above lane by
// lane: product, truncate_to_26_bits, selected.
TEST(LogSteps, NothingTellsTheValueTypesApartButTheHelpers) {
    const std::vector<std::string> lines = code_lines(EXTLOG_LOG_STEPS_SOURCE);
    ASSERT_GT(lines.size(), 100u) << EXTLOG_LOG_STEPS_SOURCE;
    struct Refused {
        std::regex construct;
        const char* what;
    };
    const Refused refused[] = {
        {std::regex(R"(\bif\s+constexpr\b)"), "a choice made at compile time"},
        {std::regex(R"(\b(sizeof|alignof|decltype|typeid)\b)"), "a property of the type"},
        {std::regex(R"(\b(is_\w+|same_as|convertible_to|derived_from|floating_point|integral)\b)"),
         "a trait of the type"},
        {std::regex(R"(\b(conditional|enable_if)\w*)"), "a type chosen by a trait"},
        {std::regex(R"(\b(requires|concept)\b)"), "a constraint on the type"},
        {std::regex(R"(\btemplate\s*<\s*>)"), "a specialisation for one type"},
        {std::regex(R"(\b(TwoLanes|FourLanes|EightLanes|Lanes|Encodings|SignedEncodings|lane_count|float)\b)"),
         "a value type by name"},
        {std::regex(R"(\b__\w+|\basm\b)"), "a compiler's or a target's own construct"},
        {std::regex(R"(^\s*#\s*(if|ifdef|ifndef|elif|else)\b)"), "a choice by the build"},
    };
    // double names the constants' type and the scalar routine's constants,
    // nothing else.
    const std::regex constant(R"(^\s*constexpr double \w+ = |\bstep_constants<double>)");
    // The functions the steps call, and those this file defines (each once).
    const std::set<std::string> callable = {"named", "product", "truncate_to_26_bits", "selected",
                                            "start_steps", "finish_steps", "log_steps", "static_assert"};
    const std::set<std::string> defined_here = {"selected", "named", "start_steps", "finish_steps", "log_steps"};
    const std::regex call(R"(\b(\w+)\s*\()"), definition(R"(\binline\s+[\w:<>]+\s+(\w+)\s*\()");
    const std::set<std::string> keywords = {"if",      "for",      "while",   "switch",
                                            "return",  "alignas",  "noexcept", "operator"};
    std::multiset<std::string> definitions;
    std::string found;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        const std::string at = "math/log_steps.h:" + std::to_string(n + 1) + ": ";
        std::smatch match;
        for (const Refused& r : refused)
            if (std::regex_search(line, match, r.construct) &&
                line.find("#ifndef EXTLOG_LOG_STEPS_H") == std::string::npos)
                found += "\n  " + at + "'" + match.str() + "', " + r.what;
        if (line.find("double") != std::string::npos &&
            std::regex_replace(line, constant, "").find("double") != std::string::npos)
            found += "\n  " + at + "'double', a value type by name";
        for (auto c = std::sregex_iterator(line.begin(), line.end(), call); c != std::sregex_iterator(); ++c) {
            const std::string name = (*c)[1];
            if (!callable.count(name) && !keywords.count(name))
                found += "\n  " + at + "'" + name + "(', a function other than the steps and their helpers";
        }
        if (std::regex_search(line, match, definition)) definitions.insert(match[1]);
    }
    for (const std::string& name : defined_here)
        if (definitions.count(name) != 1)
            found += "\n  " + name + " defined " + std::to_string(definitions.count(name)) + " times, not once";
    for (const std::string& name : definitions)
        if (!defined_here.count(name)) found += "\n  " + name + " defined, a function other than the steps'";
    EXPECT_TRUE(found.empty()) << "what could tell the value types apart in math/log_steps.h:" << found;
}

}  // namespace
