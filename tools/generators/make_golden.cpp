// make_golden: writes the golden file, the expected encodings of __log__D on
// about 5,000 inputs, from a build that agrees bit for bit with the literal
// reference of the steps (tests/reference) and meets the accuracy contract
// against MPFR, both checked for every positive finite input before anything
// is written.
//
// Usage: make_golden FILE     (the repository keeps it as tests/data/golden.txt)
//
// Each data line is "x high low", three binary64 encodings in hex.

#include "checked_io.h"
#include "extended_log.h"
#include "literal_log.h"
#include "log_oracle.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <initializer_list>
#include <vector>

namespace {

double from_bits(std::uint64_t bits) { return std::bit_cast<double>(bits); }
std::uint64_t bits_of(double v) { return std::bit_cast<std::uint64_t>(v); }

struct GoldenInput {
    double x;
    const char* what;  // written after the line as a comment, or nullptr
};

// Inputs whose results say something on their own, each named in the file.
const GoldenInput directed_inputs[] = {
    {1.0, "ln 1 is +0 in both parts"},
    {2.0, "ln 2"},
    {0.5, "ln 1/2, the negation of ln 2"},
    {10.0, "ln 10"},
    {0x1.5bf0a8b145769p+1, "e"},
    {0x1.01p+0, "halfway n = 0 takes index 1"},
    {0x1.03p+0, "halfway n = 1 takes index 2"},
    {0x1.81p+0, "halfway n = 64 takes index 65"},
    {0x1.ffp+0, "halfway n = 127 takes index 128 (F = 2, d < 0)"},
    {0x1.01p+5, "halfway n = 0 with k = 5"},
    {0x1.ffffffffffffep+0, "just below 2: j = 128"},
    {0x1.0000000000001p+0, "1 + 1 ulp"},
    {0x1.fffffffffffffp-1, "1 - 1 ulp"},
    {0x1.ffffffffffff8p-1, "1 - 2^-50, just below 1: k = -1, j = 128"},
    {0x1.ff8p-1, "1 - 2^-10, in the band below 1"},
    {0x1.ffp-1, "1 - 2^-9, the lowest input of the band below 1"},
    {0x1.fefffffffffffp-1, "just below 1 - 2^-9: k = -1, j = 127"},
    {0x1.01p+0 - 0x1p-52, "just below 1 + 2^-8, the top of the band above 1"},
    {0x1p-1022, "2^-1022, the smallest normal (second normalisation)"},
    {0x1.8p-1022, "1.5 2^-1022 (second normalisation)"},
    {0x1.ffffffffffffep-1023, "the largest subnormal"},
    {0x1p-1074, "the smallest subnormal"},
    {0x1.fffffffffffffp+1023, "the largest double"},
};

std::vector<GoldenInput> golden_inputs() {
    std::vector<GoldenInput> xs;
    const auto add = [&xs](double x) { xs.push_back({x, nullptr}); };
    // Outside the domain.
    for (const double x : std::initializer_list<double>{0.0, -0.0, INFINITY, -INFINITY, -1.0, -0x1p-1074, -0x1.fffffffffffffp+1023,
                     from_bits(0x7FF8000000000000), from_bits(0xFFF8000000000000),   // quiet NaNs
                     from_bits(0x7FF8000000000123), from_bits(0x7FF0000000000001)})  // payload, signalling
        add(x);
    xs.insert(xs.end(), std::begin(directed_inputs), std::end(directed_inputs));
    // Every power of two, 2^-1074 ... 2^1023.
    for (int n = -1074; n <= 1023; ++n) add(std::ldexp(1.0, n));
    // Every breakpoint 1 + j/128 and its neighbours; every halfway point
    // 1 + (n + 1/2)/128 and its neighbours.
    for (int j = 0; j <= 256; ++j) {
        const double point = 1.0 + j / 256.0;
        add(point);
        add(std::nextafter(point, 0.0));
        if (j < 256) add(std::nextafter(point, 2.0));
    }
    // 1 +- m ulps.
    for (int m = 1; m <= 64; ++m) {
        add(1.0 + m * 0x1p-52);
        add(1.0 - m * 0x1p-53);
    }
    // Where |ln x| crosses 256 and the error bound widens.
    for (double edge : {0x1.41c7a8814bebap+369 /* e^256 */, 0x1.9755956ad4e9cp-370 /* e^-256 */})
        for (int step = -2; step <= 2; ++step) add(edge * (1.0 + step * 0x1p-20));

    // Random: the bands that take special paths, then one input from every
    // binade, the subnormal ones included, uniform in the encoding.
    std::mt19937_64 bits(20261222);  // fixed, so the file is reproducible
    auto fraction = [&bits] { return bits() >> 12; };  // 52 random bits
    auto in_band = [&](double low, double width) { return low + width * (static_cast<double>(fraction()) * 0x1p-52); };
    for (int i = 0; i < 100; ++i) add(in_band(1.0 - 0x1p-9, 0x1p-9));   // just below 1
    for (int i = 0; i < 100; ++i) add(in_band(1.0, 0x1p-8));            // just above 1
    for (int i = 0; i < 50; ++i) add(in_band(2.0 - 0x1p-8, 0x1p-8));    // j = 128
    for (int i = 0; i < 20; ++i) add(in_band(0x1p-1022, 0x1p-1022));    // [2^-1022, 2^-1021)
    for (int exponent = 1; exponent < 2047; ++exponent) add(from_bits((std::uint64_t(exponent) << 52) | fraction()));
    for (int leading_bit = 0; leading_bit < 52; ++leading_bit) {
        const std::uint64_t top = std::uint64_t{1} << leading_bit;
        add(from_bits(top | (fraction() & (top - 1))));
    }
    return xs;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_golden FILE\n");
        return 2;
    }
    const std::vector<GoldenInput> inputs = golden_inputs();
    std::vector<DoublePair> results;
    for (const GoldenInput& input : inputs) {
        const double x = input.x;
        const DoublePair r = __log__D(x);
        if (x > 0 && std::isfinite(x)) {
            const DoublePair expected = literal::log_pair(x);
            if (bits_of(r.high) != bits_of(expected.high) || bits_of(r.low) != bits_of(expected.low)) {
                std::fprintf(stderr, "make_golden: %a differs from the literal reference; nothing written\n", x);
                return 1;
            }
            if (!oracle::meets_contract(x, oracle::measure_log_error(x, r))) {
                std::fprintf(stderr, "make_golden: %a misses the accuracy bound; nothing written\n", x);
                return 1;
            }
        }
        results.push_back(r);
    }
    checked_io::Stream out = checked_io::open(argv[1], "w");
    checked_io::print(out, "# Expected results of __log__D, bit for bit: x high low, binary64 encodings in hex,\n# then what a directed input shows, after a #.\n");
    checked_io::print(out, "# Written by tools/generators/make_golden.cpp from a build that matched the literal reference and met the accuracy bounds.\n");
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        checked_io::print(out, "%016llx %016llx %016llx", static_cast<unsigned long long>(bits_of(inputs[i].x)),
                          static_cast<unsigned long long>(bits_of(results[i].high)),
                          static_cast<unsigned long long>(bits_of(results[i].low)));
        if (inputs[i].what != nullptr) checked_io::print(out, "  # %s", inputs[i].what);
        checked_io::print(out, "\n");
    }
    if (!checked_io::close_output(out, "make_golden")) return 1;
    std::printf("make_golden: %zu lines written to %s\n", inputs.size(), argv[1]);
    return 0;
}
