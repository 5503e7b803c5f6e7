// __log__D and __log__D_batch against the literal reference of the steps
// (tests/reference/literal_log.cpp), bit for bit, on inputs of every kind:
//   every binade of normal numbers, random fractions and both extremes;
//   every subnormal binade (each position of the leading bit);
//   1 - m 2^-53 and 1 + m 2^-52, and random inputs in and next to the band
//   [1 - 2^-9, 1 + 2^-8) where the routine takes its own branch;
//   a few ulps either side of every breakpoint 1 + j/128 and every halfway
//   point 1 + (n + 1/2)/128, at every normal exponent;
//   random positive finite encodings.
//
// Usage: literal_reference_test [--scale N] [--threads N]
// --scale multiplies the count of every family but the breakpoints, which
// instead go from 4 ulps either side to 64 at any other scale (1: about
// 1.4 10^7 inputs; 100: about 10^9).
// Prints the first mismatches (input, expected and actual encodings, routine)
// and a summary line; exit status 0 when every input matches, 1 otherwise.

#include "extended_log.h"
#include "literal_log.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

std::uint64_t encoding(double v) { return std::bit_cast<std::uint64_t>(v); }
double from_encoding(std::uint64_t bits) { return std::bit_cast<double>(bits); }

constexpr std::uint64_t fraction_bits = 0x000FFFFFFFFFFFFF;
constexpr std::uint64_t largest_finite = 0x7FEFFFFFFFFFFFFF;

// A family of inputs, made in numbered parts so that threads can share the
// work; part p appends its inputs to the vector.
struct Family {
    const char* name;
    std::uint64_t parts;
    std::function<void(std::uint64_t part, std::vector<double>& out)> make;
};

std::vector<Family> families(std::uint64_t scale) {
    std::vector<Family> out;
    // Every normal binade: 1000 random fractions per binade and part, and
    // the binade's first and last values.
    out.push_back({"every binade", 2046 * scale, [](std::uint64_t part, std::vector<double>& xs) {
                       const std::uint64_t exponent = part % 2046 + 1;
                       std::mt19937_64 bits(part);
                       xs.push_back(from_encoding(exponent << 52));
                       xs.push_back(from_encoding(exponent << 52 | fraction_bits));
                       for (int i = 0; i < 1000; ++i) xs.push_back(from_encoding(exponent << 52 | (bits() >> 12)));
                   }});
    // Every subnormal binade: the leading bit at each of its 52 positions.
    out.push_back({"subnormals", 52 * scale, [](std::uint64_t part, std::vector<double>& xs) {
                       const std::uint64_t top = std::uint64_t{1} << (part % 52);
                       std::mt19937_64 bits(part + 1'000'000);
                       xs.push_back(from_encoding(top));
                       xs.push_back(from_encoding(top | (top - 1)));
                       for (int i = 0; i < 10000; ++i) xs.push_back(from_encoding(top | (bits() & (top - 1))));
                   }});
    // Next to 1: 1 - m 2^-53 and 1 + m 2^-52, 10^4 values of m per part
    // and side; then random encodings from 1 - 2^-8 to 1 + 2^-7, around
    // both ends of the band.
    out.push_back({"1 - m 2^-53, 1 + m 2^-52", 50 * scale, [](std::uint64_t part, std::vector<double>& xs) {
                       for (std::uint64_t m = part * 10000 + 1; m <= (part + 1) * 10000; ++m) {
                           xs.push_back(from_encoding(encoding(1.0) - m));
                           xs.push_back(from_encoding(encoding(1.0) + m));
                       }
                   }});
    out.push_back({"[1 - 2^-8, 1 + 2^-7)", 50 * scale, [](std::uint64_t part, std::vector<double>& xs) {
                       const std::uint64_t first = encoding(1.0 - 0x1p-8), last = encoding(1.0 + 0x1p-7);
                       std::mt19937_64 bits(part + 2'000'000);
                       for (int i = 0; i < 20000; ++i) xs.push_back(from_encoding(first + bits() % (last - first)));
                       for (const double edge : {1.0 - 0x1p-9, 1.0 + 0x1p-8})
                           for (int ulps = -8; ulps <= 8; ++ulps)
                               xs.push_back(from_encoding(encoding(edge) + static_cast<std::uint64_t>(ulps)));
                   }});
    // Around every breakpoint and halfway point 1 + i/256, i = 0 ... 256,
    // scaled to every normal exponent: 4 ulps either side at scale 1, more
    // as the scale grows.
    const int ulps = scale == 1 ? 4 : 64;
    out.push_back({"breakpoints and halfway points", 2046, [ulps](std::uint64_t part, std::vector<double>& xs) {
                       const int k = static_cast<int>(part) - 1022;
                       for (int i = 0; i <= 256; ++i) {
                           const std::uint64_t point = encoding(std::ldexp(1.0 + i / 256.0, k));
                           for (int step = -ulps; step <= ulps; ++step) {
                               const std::uint64_t near = point + static_cast<std::uint64_t>(step);
                               if (near >= 1 && near <= largest_finite) xs.push_back(from_encoding(near));
                           }
                       }
                   }});
    // Random positive finite encodings.
    out.push_back({"random encodings", 250 * scale, [](std::uint64_t part, std::vector<double>& xs) {
                       std::mt19937_64 bits(part + 3'000'000);
                       for (int i = 0; i < 20000; ++i) xs.push_back(from_encoding(1 + bits() % largest_finite));
                   }});
    return out;
}

struct Mismatch {
    double x;
    DoublePair expected;
    DoublePair got;
    const char* routine;
};

bool same_bits(DoublePair a, DoublePair b) {
    return encoding(a.high) == encoding(b.high) && encoding(a.low) == encoding(b.low);
}

// Both entry points on the inputs of one part against the reference.
void compare(const std::vector<double>& xs, std::vector<Mismatch>& mismatches) {
    std::vector<DoublePair> batch(xs.size());
    __log__D_batch(xs.data(), batch.data(), xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const DoublePair expected = literal::log_pair(xs[i]);
        const DoublePair scalar = __log__D(xs[i]);
        if (!same_bits(scalar, expected)) mismatches.push_back({xs[i], expected, scalar, "__log__D"});
        if (!same_bits(batch[i], expected)) mismatches.push_back({xs[i], expected, batch[i], "__log__D_batch"});
    }
}

std::uint64_t whole_argument(const char* text) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (*end != '\0' || value == 0) {
        std::fprintf(stderr, "literal_reference_test: '%s' is not a positive whole number\n", text);
        std::exit(2);
    }
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t scale = 1;
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--scale") == 0) scale = whole_argument(argv[i + 1]);
        else if (std::strcmp(argv[i], "--threads") == 0) threads = static_cast<unsigned>(whole_argument(argv[i + 1]));
        else {
            std::fprintf(stderr, "usage: literal_reference_test [--scale N] [--threads N]\n");
            return 2;
        }
    }
    const std::vector<Family> all = families(scale);
    struct Work {
        std::size_t family;
        std::uint64_t part;
    };
    std::vector<Work> work;
    for (std::size_t f = 0; f < all.size(); ++f)
        for (std::uint64_t p = 0; p < all[f].parts; ++p) work.push_back({f, p});

    std::atomic<std::size_t> next{0};
    std::vector<std::uint64_t> compared(all.size(), 0), mismatched(all.size(), 0);
    std::vector<Mismatch> first_mismatches;
    std::mutex lock;
    const auto worker = [&] {
        std::vector<double> xs;
        std::vector<Mismatch> found;
        for (std::size_t w; (w = next++) < work.size();) {
            xs.clear();
            found.clear();
            all[work[w].family].make(work[w].part, xs);
            compare(xs, found);
            const std::lock_guard<std::mutex> guard(lock);
            compared[work[w].family] += xs.size();
            mismatched[work[w].family] += found.size();
            for (const Mismatch& m : found)
                if (first_mismatches.size() < 20) first_mismatches.push_back(m);
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);
    for (std::thread& t : pool) t.join();

    for (const Mismatch& m : first_mismatches)
        std::printf("MISMATCH x = %016" PRIx64 " (%a): expected high %016" PRIx64 " low %016" PRIx64
                    ", got high %016" PRIx64 " low %016" PRIx64 " from %s\n",
                    encoding(m.x), m.x, encoding(m.expected.high), encoding(m.expected.low), encoding(m.got.high),
                    encoding(m.got.low), m.routine);
    std::uint64_t total = 0, total_mismatched = 0;
    for (std::size_t f = 0; f < all.size(); ++f) {
        std::printf("%-34s %12" PRIu64 " inputs, %" PRIu64 " mismatches\n", all[f].name, compared[f], mismatched[f]);
        total += compared[f];
        total_mismatched += mismatched[f];
    }
    std::printf("%" PRIu64 " inputs compared with the literal reference through __log__D and __log__D_batch, %" PRIu64
                " mismatches\n",
                total, total_mismatched);
    return total_mismatched == 0 ? 0 : 1;
}
