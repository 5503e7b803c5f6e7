// make_golden: writes the golden file, the expected encodings of __log__D on
// about 5,000 inputs, from a build that meets the accuracy contract (checked
// here against MPFR for every positive finite input before anything is written).
//
// Usage: make_golden FILE     (the repository keeps it as tests/data/golden.txt)
//
// Each data line is "x high low", three binary64 encodings in hex.

#include "extended_log.h"
#include "log_oracle.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

namespace {

double from_bits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

std::vector<double> golden_inputs() {
    std::vector<double> xs = {
        // Outside the domain.
        0.0, -0.0, INFINITY, -INFINITY, -1.0, -0x1p-1074, -0x1.fffffffffffffp+1023,
        from_bits(0x7FF8000000000000), from_bits(0xFFF8000000000000),  // quiet NaNs
        from_bits(0x7FF8000000000123), from_bits(0x7FF0000000000001),  // payload, signalling
        // Named values.
        1.0, 2.0, 0.5, 10.0, 0x1.5bf0a8b145769p+1 /* e */, 0x1.fffffffffffffp+1023, 0x1p-1022,
        0x1.ffffffffffffep-1023 /* largest subnormal */,
    };
    // Every power of two, 2^-1074 ... 2^1023.
    for (int n = -1074; n <= 1023; ++n) xs.push_back(std::ldexp(1.0, n));
    // Every breakpoint 1 + j/128 and its neighbours; every halfway point
    // 1 + (n + 1/2)/128 and its neighbours.
    for (int j = 0; j <= 256; ++j) {
        const double point = 1.0 + j / 256.0;
        xs.push_back(point);
        xs.push_back(std::nextafter(point, 0.0));
        if (j < 256) xs.push_back(std::nextafter(point, 2.0));
    }
    // 1 +- m ulps.
    for (int m = 1; m <= 64; ++m) {
        xs.push_back(1.0 + m * 0x1p-52);
        xs.push_back(1.0 - m * 0x1p-53);
    }
    // Where |ln x| crosses 256 and the error bound widens.
    for (double edge : {0x1.41c7a8814bebap+369 /* e^256 */, 0x1.9755956ad4e9cp-370 /* e^-256 */})
        for (int step = -2; step <= 2; ++step) xs.push_back(edge * (1.0 + step * 0x1p-20));

    // Random: the bands that take special paths, then one input from every
    // binade, the subnormal ones included, uniform in the encoding.
    std::mt19937_64 bits(20261222);  // fixed, so the file is reproducible
    auto fraction = [&bits] { return bits() >> 12; };  // 52 random bits
    auto in_band = [&](double low, double width) { return low + width * (fraction() * 0x1p-52); };
    for (int i = 0; i < 100; ++i) xs.push_back(in_band(1.0 - 0x1p-9, 0x1p-9));   // just below 1
    for (int i = 0; i < 100; ++i) xs.push_back(in_band(1.0, 0x1p-8));            // just above 1
    for (int i = 0; i < 50; ++i) xs.push_back(in_band(2.0 - 0x1p-8, 0x1p-8));    // j = 128
    for (int i = 0; i < 20; ++i) xs.push_back(in_band(0x1p-1022, 0x1p-1022));    // [2^-1022, 2^-1021)
    for (int exponent = 1; exponent < 2047; ++exponent)
        xs.push_back(from_bits((std::uint64_t(exponent) << 52) | fraction()));
    for (int leading_bit = 0; leading_bit < 52; ++leading_bit) {
        const std::uint64_t top = std::uint64_t{1} << leading_bit;
        xs.push_back(from_bits(top | (fraction() & (top - 1))));
    }
    return xs;
}

std::uint64_t bits_of(double v) { return std::bit_cast<std::uint64_t>(v); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_golden FILE\n");
        return 2;
    }
    const std::vector<double> xs = golden_inputs();
    std::vector<DoublePair> results;
    for (double x : xs) {
        const DoublePair r = __log__D(x);
        if (x > 0 && std::isfinite(x) && !oracle::meets_contract(x, oracle::measure_log_error(x, r))) {
            std::fprintf(stderr, "make_golden: %a misses the accuracy bound; nothing written\n", x);
            return 1;
        }
        results.push_back(r);
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "# Expected results of __log__D, bit for bit: x high low, binary64 encodings in hex.\n");
    std::fprintf(out, "# Written by tools/make_golden from a build that met the accuracy bounds against MPFR.\n");
    for (std::size_t i = 0; i < xs.size(); ++i)
        std::fprintf(out, "%016llx %016llx %016llx\n", static_cast<unsigned long long>(bits_of(xs[i])),
                     static_cast<unsigned long long>(bits_of(results[i].high)),
                     static_cast<unsigned long long>(bits_of(results[i].low)));
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::printf("make_golden: %zu lines written to %s\n", xs.size(), argv[1]);
    return 0;
}
