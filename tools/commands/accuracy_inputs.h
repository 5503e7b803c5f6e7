// The inputs extlog-accuracy measures: ranges of x, how each is sampled, the
// named suites, and the generators that make the inputs reproducible.
//
// A range is measured in fixed chunks of chunk_size inputs. Chunk c of a
// range draws its inputs from its own mt19937_64, started from a value mixed
// from the random seed, the range's name and c, and uses only the engine's raw
// 64-bit outputs (the standard fixes those; its distributions it does not).
// So the inputs depend on --seed alone, not on the threads or the platform.
#ifndef EXTLOG_TOOLS_ACCURACY_INPUTS_H
#define EXTLOG_TOOLS_ACCURACY_INPUTS_H

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace accuracy {

enum class Sampling {
    encoding,         // uniform in the encoding over [low, high]
    value,            // uniform in value over [low, high]
    every,            // every binary64 value in [low, high], in order
    breakpoints,      // near 1 + j/128, j = 0 ... 128 (see near_points)
    halfway_points,   // near 1 + (n + 1/2)/128, n = 0 ... 127
    absolute_peak,    // x = 2^k (1 + d), 185 <= |k| <= 369, d just below 2^-8 (see absolute_peak)
    large_peak,       // x = 2^k (1 + j/128 + d), |k| >= 739, j = 1 ... 4, d near -2^-8 or 2^-8 (see large_peak)
};

// What a range of the worst-case suite aims at: where the proof of the
// error bound says the absolute error (below |ln x| = 256 or beyond it) or
// the relative error peaks. The tool reports how far the worst error it
// finds there stays below the proven bound.
enum class Aim { none, absolute_peak, relative_peak, large_peak };

struct Range {
    std::string name;
    Sampling sampling;
    double low;
    double high;
    std::uint64_t count;
    Aim aim = Aim::none;
};

constexpr std::uint64_t chunk_size = 1 << 16;

// The most inputs one run measures: 2^36, about 6.9 10^10, 70 times the long
// suite (some 15 hours on 16 cores, each measuring about 8 10^4 inputs a
// second against MPFR). Its bookkeeping, 88 bytes for every chunk, then
// stays under 100 MB.
constexpr std::uint64_t max_inputs = std::uint64_t{1} << 36;

// A range over [low, high] (0 < low <= high) with about count inputs: every
// value when count reaches the number of binary64 values in it, uniform in the
// encoding when high >= 2 low (the range spans at least a binade's width),
// uniform in value otherwise.
Range sampled_range(std::string name, double low, double high, std::uint64_t count);

// count times scale (scale > 0), rounded, at least 1 and at most 2^62: far
// beyond max_inputs, so that a huge scale is refused rather than overflowing.
std::uint64_t scaled_count(std::uint64_t count, double scale);

// The named suites, each count multiplied by scale (at least one input a
// range); nothing for an unknown name.
//   standard: about 10^7 inputs; long: the same ranges with 100 times the
//   count and the dense sweeps next to 1 widened from 2^16 to 2^24 values a
//   side, about 10^9 inputs in all.
//   worst: about 1.6 10^8 inputs where the proof says the errors peak (see
//   docs/proof.md): j = 0 with 185 <= |k| <= 369 and d just below 2^-8 for
//   the absolute error; 1 + [0x1.6a2p-9, 0x1.8acp-9], just past the s where
//   s1 d reaches 2^-17, and 1 - 3 2^-9 ... 1 - 2^-9 (k = -1, j = 127) for the
//   relative error; for the absolute error beyond |ln x| = 256, |k| >= 739,
//   j = 1 ... 4 and d within 2^-12 of -2^-8 or 2^-8, the exponents where
//   |ln x| crosses 256 and 512, k = 1023 and every x below 2^-1054.
// The dense sweeps, every 1 - m 2^-53 and every 1 + m 2^-52, stop at m =
// 2^52, where they reach 1/2 and 2, however large the scale.
std::optional<std::vector<Range>> suite(const std::string& name, double scale);

// Raw bits from one chunk's engine.
struct Bits {
    std::mt19937_64 engine;
    std::uint64_t below(std::uint64_t n);   // uniform in [0, n), n >= 1
};

// The engine of chunk `chunk` of the range named `range_name`, for the
// --seed value generator_key.
Bits chunk_bits(std::uint64_t generator_key, const std::string& range_name, std::uint64_t chunk);

// Input number `index` of the range (0 <= index < count), drawn from bits.
double input(const Range& range, std::uint64_t index, Bits& bits);

}  // namespace accuracy

#endif
