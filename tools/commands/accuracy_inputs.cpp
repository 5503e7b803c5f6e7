#include "accuracy_inputs.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace accuracy {
namespace {

// e^256 rounded down and e^-256 rounded up (MPFR): the binary64 values
// nearest the |ln x| = 256 boundary on its inner side; their neighbours
// 0x1.41c7a8814bebbp+369 and 0x1.9755956ad4e9bp-370 are on the outer side.
constexpr double e_to_256_inner = 0x1.41c7a8814bebap+369;
constexpr double e_to_minus_256_inner = 0x1.9755956ad4e9cp-370;

std::uint64_t encoding(double v) { return std::bit_cast<std::uint64_t>(v); }
double from_encoding(std::uint64_t bits) { return std::bit_cast<double>(bits); }

// splitmix64's finaliser (Steele, Lea and Flood, "Fast splittable
// pseudorandom number generators", 2014): 0x9e3779b97f4a7c15 is 2^64 over the
// golden ratio, the multipliers are Stafford's "Mix13" constants.
std::uint64_t mix(std::uint64_t z) {
    z += 0x9e3779b97f4a7c15;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
}

// 64-bit FNV-1a (offset basis and prime as the FNV definition gives them).
std::uint64_t name_hash(const std::string& name) {
    std::uint64_t h = 0xcbf29ce484222325;
    for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3;
    return h;
}

// Near 1 + (i + offset)/128 for i = index mod points: the points cycle with
// the index, so every one is met once count >= points. Around the point, m
// ulps on either side with m uniform in [0, 2^t) and t uniform in 0 ... 44:
// the distance is spread evenly on a logarithmic scale from 0 up to 2^44 ulps
// (2^-8 above 1, the gap between a breakpoint and a halfway point). The
// result is then scaled by 2^k: k = 0 or -1 (the two sides of 1, where the
// error is relative) a third of the time each, otherwise k uniform in
// -368 ... 368, where |ln x| < 256.
double near_points(double offset, std::uint64_t points, std::uint64_t index, Bits& bits) {
    const double point = 1.0 + (static_cast<double>(index % points) + offset) * 0x1p-7;  // exact
    const std::uint64_t ulps = bits.below(std::uint64_t{1} << bits.below(45));
    const double near = from_encoding(bits.below(2) == 0 ? encoding(point) - ulps : encoding(point) + ulps);
    const std::uint64_t scale_kind = bits.below(3);
    const int k = scale_kind == 0 ? 0 : scale_kind == 1 ? -1 : static_cast<int>(bits.below(737)) - 368;
    return std::ldexp(near, k);
}

// Where the absolute error peaks: j = 0, so x = 2^k (1 + d) with 0 <= d <
// 2^-8, and d just below 2^-8, in [2^-8 - 2^-14, 2^-8), where s1 d is largest
// in its binade (just below 2^-16) and its rounding (up to 2^-70) weighs
// most; |k| from 185 to 369, where |ln x| is in [128, 256) and the rounding
// of low reaches 2^-72. k and d uniform, k's sign either way.
double absolute_peak(Bits& bits) {
    const std::uint64_t first = encoding(1.0 + (0x1p-8 - 0x1p-14)), end = encoding(1.0 + 0x1p-8);
    const double y = from_encoding(first + bits.below(end - first));
    const int k = 185 + static_cast<int>(bits.below(185));
    return std::ldexp(y, bits.below(2) == 0 ? k : -k);
}

// Where the absolute error beyond |ln x| = 256 peaks: |ln x| >= 512, where
// the first addition of the high sum rounds by up to 2^-44, which it can
// only in rows 1 to 4 (the high part of every other row, at least 2^-5 with
// 39 significant bits, is a multiple of 2^-43; of those four, rows 1, 3 and
// 4 round), and where low, below 2^-16, rounds by up to 2^-70; |d| near 2^-8, where
// the rounding of s1 d is largest. So x = 2^k (1 + j/128 + d) with j uniform
// in 1 ... 4, d on the 2^-52 grid within 2^-12 of -2^-8 or of 2^-8 (below
// it), k uniform in 739 ... 1023 or -1074 ... -739; a subnormal x (k below
// -1022) keeps 1074 + k bits of its fraction, to which 1 + j/128 + d is
// taken down.
double large_peak(Bits& bits) {
    const int j = 1 + static_cast<int>(bits.below(4));
    const double steps = static_cast<double>(bits.below(std::uint64_t{1} << 40)) * 0x1p-52;
    const double d = bits.below(2) == 0 ? -0x1p-8 + steps : (0x1p-8 - 0x1p-52) - steps;
    const int positive = 1023 - 739 + 1, negative = 1074 - 739 + 1;
    const int index = static_cast<int>(bits.below(positive + negative));
    const int k = index < positive ? 739 + index : -739 - (index - positive);
    const double grid = std::ldexp(1.0, std::max(-52, -1074 - k));
    return std::ldexp(std::floor((1.0 + j * 0x1p-7 + d) / grid) * grid, k);  // 1 + j/128 + d exact
}

// Every value from low on, count of them: the dense sweeps next to 1.
Range every_from(std::string name, double low, std::uint64_t count) {
    return Range{std::move(name), Sampling::every, low, from_encoding(encoding(low) + count - 1), count};
}

std::vector<Range> ranges(std::uint64_t count_factor, std::uint64_t dense_side, double scale) {
    const auto count = [&](std::uint64_t standard) { return scaled_count(standard * count_factor, scale); };
    std::vector<Range> out;
    out.push_back(sampled_range("|ln x| < 256", e_to_minus_256_inner, e_to_256_inner, count(3'000'000)));
    out.push_back(sampled_range("(1/2, 2)", std::nextafter(0.5, 1.0), std::nextafter(2.0, 0.0), count(1'000'000)));
    for (int k = 9; k <= 52; ++k)
        out.push_back(sampled_range("1 + [2^-" + std::to_string(k) + ", 2^-" + std::to_string(k - 1) + "]",
                                    1.0 + std::ldexp(1.0, -k), 1.0 + std::ldexp(1.0, 1 - k), count(50'000)));
    for (int k = 9; k <= 52; ++k)
        out.push_back(sampled_range("1 - [2^-" + std::to_string(k) + ", 2^-" + std::to_string(k - 1) + "]",
                                    1.0 - std::ldexp(1.0, 1 - k), 1.0 - std::ldexp(1.0, -k), count(50'000)));
    const std::uint64_t dense = std::min(scaled_count(dense_side, scale), std::uint64_t{1} << 52);
    const std::string dense_limit = " for m = 1 ... " + std::to_string(dense);
    out.push_back(every_from("every 1 - m 2^-53" + dense_limit, 1.0 - static_cast<double>(dense) * 0x1p-53, dense));
    out.push_back(every_from("every 1 + m 2^-52" + dense_limit, 1.0 + 0x1p-52, dense));
    // The hull of what near_points can return: 2^-368 (1 - 2^-9) to 2^368 (2 + 2^-7).
    out.push_back(Range{"near the breakpoints 1 + j/128", Sampling::breakpoints, 0x1p-369, 0x1p+370, count(1'000'000)});
    out.push_back(Range{"near the halfway points 1 + (n + 1/2)/128", Sampling::halfway_points, 0x1p-369, 0x1p+370,
                        count(1'000'000)});
    out.push_back(sampled_range("ln x >= 256", std::nextafter(e_to_256_inner, 0x1p+1023),
                                std::numeric_limits<double>::max(), count(250'000)));
    out.push_back(sampled_range("ln x <= -256, normal", 0x1p-1022, std::nextafter(e_to_minus_256_inner, 0.0),
                                count(250'000)));
    out.push_back(sampled_range("subnormals", 0x1p-1074, std::nextafter(0x1p-1022, 0.0), count(250'000)));
    return out;
}

}  // namespace

std::uint64_t scaled_count(std::uint64_t count, double scale) {
    constexpr double most = 0x1p62;
    const double scaled = std::round(static_cast<double>(count) * scale);  // +inf for a product beyond binary64
    return scaled >= most ? static_cast<std::uint64_t>(most) : std::max<std::uint64_t>(1, static_cast<std::uint64_t>(scaled));
}

Range sampled_range(std::string name, double low, double high, std::uint64_t count) {
    const std::uint64_t values = encoding(high) - encoding(low) + 1;
    if (count >= values) return Range{std::move(name), Sampling::every, low, high, values};
    const Sampling sampling = high >= 2 * low ? Sampling::encoding : Sampling::value;
    return Range{std::move(name), sampling, low, high, count};
}

namespace {

// The worst-case suite: the pieces where the proven bounds are reached.
std::vector<Range> worst_ranges(double scale) {
    std::vector<Range> out;
    // The hull of absolute_peak's inputs: 2^-369 (1 + 2^-8 - 2^-14) to 2^369 (1 + 2^-8).
    out.push_back(Range{"j = 0, 185 <= |k| <= 369, d just below 2^-8", Sampling::absolute_peak, 0x1p-369,
                        0x1.01p+369, scaled_count(20'000'000, scale), Aim::absolute_peak});
    Range above = sampled_range("1 + [0x1.6a2p-9, 0x1.8acp-9]", 1.0 + 0x1.6a2p-9, 1.0 + 0x1.8acp-9,
                                scaled_count(5'000'000, scale));
    Range below = sampled_range("[1 - 3 2^-9, 1 - 2^-9): k = -1, j = 127", 1.0 - 3 * 0x1p-9,
                                std::nextafter(1.0 - 0x1p-9, 0.0), scaled_count(5'000'000, scale));
    above.aim = below.aim = Aim::relative_peak;
    out.push_back(above);
    out.push_back(below);
    // Beyond |ln x| = 256: where the error peaks, then the exponents where
    // |ln x| crosses 256 and 512, the largest k, and every x with k <= -1055.
    std::vector<Range> large = {
        Range{"|k| >= 739, j = 1 ... 4, |d| near 2^-8", Sampling::large_peak, 0x1p-1074,
              std::numeric_limits<double>::max(), scaled_count(120'000'000, scale)},
        sampled_range("k = 369, 370: |ln x| crosses 256", 0x1p369, std::nextafter(0x1p371, 0.0),
                      scaled_count(1'000'000, scale)),
        sampled_range("k = -371, -370: |ln x| crosses 256", 0x1p-371, std::nextafter(0x1p-369, 0.0),
                      scaled_count(1'000'000, scale)),
        sampled_range("k = 738, 739: |ln x| crosses 512", 0x1p738, std::nextafter(0x1p740, 0.0),
                      scaled_count(1'000'000, scale)),
        sampled_range("k = -740, -739: |ln x| crosses 512", 0x1p-740, std::nextafter(0x1p-738, 0.0),
                      scaled_count(1'000'000, scale)),
        sampled_range("k = 1023", 0x1p1023, std::numeric_limits<double>::max(), scaled_count(1'000'000, scale)),
        sampled_range("x = m 2^-1074, m < 2^20", 0x1p-1074, std::nextafter(0x1p-1054, 0.0),
                      scaled_count(std::uint64_t{1} << 20, scale)),
    };
    for (Range& range : large) {
        range.aim = Aim::large_peak;
        out.push_back(range);
    }
    return out;
}

}  // namespace

std::optional<std::vector<Range>> suite(const std::string& name, double scale) {
    if (name == "standard") return ranges(1, std::uint64_t{1} << 16, scale);
    if (name == "long") return ranges(100, std::uint64_t{1} << 24, scale);
    if (name == "worst") return worst_ranges(scale);
    return std::nullopt;
}

// The engine's bits masked to the width of n - 1, drawn again while they
// reach n: exactly uniform, fewer than two draws on average, the same numbers
// on every platform. n <= 2^63 (there are fewer positive binary64 values).
std::uint64_t Bits::below(std::uint64_t n) {
    const std::uint64_t mask = std::bit_ceil(n) - 1;
    for (;;)
        if (const std::uint64_t v = engine() & mask; v < n) return v;
}

Bits chunk_bits(std::uint64_t generator_key, const std::string& range_name, std::uint64_t chunk) {
    return Bits{std::mt19937_64(mix(mix(mix(generator_key) ^ name_hash(range_name)) ^ chunk))};
}

double input(const Range& range, std::uint64_t index, Bits& bits) {
    switch (range.sampling) {
    case Sampling::encoding:
        return from_encoding(encoding(range.low) + bits.below(encoding(range.high) - encoding(range.low) + 1));
    case Sampling::value: {
        // u = i 2^-53 with i uniform in 0 ... 2^53, so both ends can come out;
        // low + (high - low) u may round one ulp past high when the width is inexact.
        const double u = static_cast<double>(bits.below((std::uint64_t{1} << 53) + 1)) * 0x1p-53;
        return std::min(range.low + (range.high - range.low) * u, range.high);
    }
    case Sampling::every:
        return from_encoding(encoding(range.low) + index);
    case Sampling::breakpoints:
        return near_points(0.0, 129, index, bits);
    case Sampling::halfway_points:
        return near_points(0.5, 128, index, bits);
    case Sampling::absolute_peak:
        return absolute_peak(bits);
    case Sampling::large_peak:
        return large_peak(bits);
    }
    return range.low;
}

}  // namespace accuracy
