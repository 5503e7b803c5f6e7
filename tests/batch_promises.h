// batch_promises.h: what __log__D_batch promises beyond the golden file's
// inputs, as calls of a batch routine checked element by element against
// __log__D: that x and out may overlap, and that a lane outside (0, +inf)
// beside positive finite lanes changes no value and raises only what the
// scalar calls raise. Plain C++, no test framework and no MPFR, so that
// every target of the portability matrix runs it (tests/batch_promises_test.cpp,
// on the batch as it is dispatched) and the host also through each of its
// vector kernels forced (tests/batch_test.cpp). Its memory is static and
// small (Workspace), so that a microcontroller's 16 KB of RAM holds it.
//
// Each check runs its calls in the rounding direction given, then checks
// them in round to nearest: the batch gives __log__D's round-to-nearest bits
// in every direction, and raises, from clear flags, exactly what __log__D
// raises over the same elements in round to nearest. It prints each of the
// first mismatches (the label, the direction, the case, the element, the
// expected and actual encodings) and counts them all in a Tally.
//
// Overlapping arrays (overlapping_arrays): out = x + D bytes, D from -16 n
// (out just before x) to 8 n (just after), among them every whole number of
// doubles from out 20 doubles before x to 20 after, the distances around
// the buffer's chunks of 64 elements and the ends of the overlap; and, where
// the hardware stores a DoublePair at any byte (x86-64, AArch64) and no
// sanitizer reports it, odd numbers of bytes, -16 n + 1 (out ends one byte
// into x) among them.
// Lengths 1 to 40 (every short batch of every width: below 4 vectors, 32
// elements at 8 lanes) and 63 to 66 and 100 (the pipeline; one chunk of the
// buffer's 64 elements, or two, on either side of the element where its
// order turns). The inputs mix runs of both kinds the pipeline
// takes (away from 1, near 1) with a subnormal and a negative number, each
// distinct, so that an element read after its place was written, or
// written to another's place, shows. Every byte outside out must keep what
// it held (x's bytes included: x is read-only).
//
// Lanes outside the domain (lanes_outside_the_domain): each of +-0, +-inf,
// quiet and signalling NaNs of both signs, negative normal and subnormal
// numbers, at every position of calls whose other elements are positive
// finite numbers of one class (near 1, far from 1, subnormal), distinct:
// calls of every length from 1 to 31, and of 48, where a kernel of 2, 4 or
// 8 lanes runs its short batch (below 4 vectors) or its pipeline; so at
// every width each such value is in every lane of every vector a short
// batch tests (alone or two at once), and in every vector of a run of the
// pipeline, the first included, up to 6 vectors at 8 lanes, 12 at 4, 24 at 2.

#ifndef EXTLOG_TESTS_BATCH_PROMISES_H
#define EXTLOG_TESTS_BATCH_PROMISES_H

#include "encodings.h"
#include "extended_log.h"
#include "fp_environment.h"
#include "lane_classes.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace batch_promises {

using Batch = void (*)(const double*, DoublePair*, std::size_t);
using encodings::bits;
using encodings::from_bits;
using encodings::hex;
using encodings::hex_float;
using encodings::same_bits;
using fp_environment::RoundingMode;
using lane_classes::LaneClass;

// The calls made and the mismatches found, by one routine (label) over the
// checks run; the first 20 mismatches are printed.
struct Tally {
    const char* label;
    long calls = 0, elements = 0, mismatches = 0;

    [[gnu::format(printf, 4, 5)]] void mismatch(const RoundingMode& mode, const char* check, const char* format, ...) {
        if (++mismatches > 20) return;
        std::printf("MISMATCH [%s, %s] %s: ", label, mode.name, check);
        std::va_list args;
        va_start(args, format);
        std::vprintf(format, args);
        va_end(args);
        std::printf("\n");
    }
};

// __log__D over x[0 .. n), element by element, in round to nearest, and
// the flags it raised from clear flags.
inline int scalar_results(const double* x, DoublePair* out, std::size_t n) {
    fp_environment::set_flags(0);
    for (std::size_t i = 0; i < n; ++i) out[i] = __log__D(x[i]);
    return fp_environment::raised_flags();
}

// batch over x[0 .. n) into out in the direction of mode, the flags it
// raised from clear flags; back in round to nearest.
inline int batch_results(Batch batch, const RoundingMode& mode, const double* x, DoublePair* out, std::size_t n) {
    fp_environment::set_rounding_direction(mode.direction);
    fp_environment::set_flags(0);
    batch(x, out, n);
    const int raised = fp_environment::raised_flags();
    fp_environment::set_rounding_direction(fp_environment::to_nearest);
    return raised;
}

// The positive finite numbers the calls are made of, of each class before
// outside_the_domain (tests/lane_classes.h), each class's element i
// distinct for every i below 2^20: far from 1, 8 sqrt 2 (1 + i 2^-20)
// (below 12, the top 8 bits of the fraction spread over every table row as
// i grows); near 1, 1 + 2^-10 + i 2^-40, in the band [1 - 2^-9, 1 + 2^-8);
// subnormal, the encoding 0x3000 + i, about 2^-1061.

constexpr double input_of_class(LaneClass c, std::size_t i) {
    const double step = static_cast<double>(i);
    switch (c) {
        case lane_classes::far_from_one: return 0x1.6a09e667f3bcdp+3 * (1 + step * 0x1p-20);  // both steps exact
        case lane_classes::near_one: return 1 + 0x1p-10 + step * 0x1p-40;                     // exact
        default: return from_bits(0x3000 + i);
    }
}
constexpr bool of_their_classes(std::size_t i) {
    for (std::size_t c = 0; c < lane_classes::outside_the_domain; ++c)
        if (lane_classes::class_of(input_of_class(static_cast<LaneClass>(c), i)) != c) return false;
    return true;
}
static_assert(of_their_classes(0) && of_their_classes((1 << 20) - 1), "elements 0 to 2^20 - 1 of each class are in it");

// Compares the n results at out (stored as an array of DoublePair, at any
// byte) for the inputs x(i) with expected(i), and the raised flags with the
// expected ones, counting the call; describe(text, size) writes the case.
template <class Inputs, class Expected, class Describe>
void compare(Tally& tally, const RoundingMode& mode, const char* check, const Inputs& x, const void* out,
             std::size_t n, const Expected& expected, int raised, int expected_flags, const Describe& describe) {
    char where[96];
    ++tally.calls;
    tally.elements += static_cast<long>(n);
    for (std::size_t i = 0; i < n; ++i) {
        DoublePair got;
        std::memcpy(&got, static_cast<const unsigned char*>(out) + i * sizeof got, sizeof got);
        const DoublePair wanted = expected(i);
        if (same_bits(got, wanted)) continue;
        describe(where, sizeof where);
        // (%lu: newlib-nano's printf has no %zu.)
        tally.mismatch(mode, check, "%s, element %lu, x = %s%s: expected high %s low %s, got high %s low %s", where,
                       static_cast<unsigned long>(i), hex(bits(x(i))).text, hex_float(bits(x(i))).text,
                       hex(bits(wanted.high)).text, hex(bits(wanted.low)).text, hex(bits(got.high)).text,
                       hex(bits(got.low)).text);
    }
    if (raised != expected_flags) {
        describe(where, sizeof where);
        tally.mismatch(mode, check, "%s: raised flags %#x, and __log__D over the elements %#x", where, raised,
                       expected_flags);
    }
}

// The lengths of the overlapping calls, and of the calls with a lane
// outside the domain: every short batch's, and one through the pipeline.
constexpr std::size_t overlap_lengths[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                           17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32,
                                           33, 34, 35, 36, 37, 38, 39, 40, 63, 64, 65, 66, 100};
constexpr std::size_t longest_overlap = 100;
constexpr std::size_t longest_short_call = 31, pipeline_call = 48;

// The memory of the checks, which run one after the other: static, and
// shared, 2.8 KB, so that a program with 16 KB of RAM keeps room for its
// stack and for newlib's heap, which grows 4 KB at a time.
union Workspace {
    struct {
        // x and out, 16 bytes to spare before the first of them: x at 16
        // bytes, or where out is D < 0 bytes before it, at 16 + D rounded up
        // to a whole double; the last of them ends 24 n bytes after the
        // first at most (out's 16 n bytes and x's 8 n), 16 to spare after.
        alignas(16) unsigned char region[24 * longest_overlap + 40];
        int flags_before[longest_overlap + 1];  // raised by __log__D over elements 0 .. n - 1, for each n
    } overlap;
    struct {
        double x[pipeline_call];
        DoublePair out[pipeline_call], of_class[pipeline_call];  // of_class[i]: __log__D of element i of the class
        int flags_of_class[pipeline_call];                       // raised by __log__D on that element alone
    } lanes;
};
inline Workspace& workspace() {
    static Workspace memory;
    return memory;
}

// --- Overlapping arrays ---

// Element i of the overlapping calls' x: in each 41, 20 away from 1, 12
// near 1, then away from 1 again but for a subnormal (i = 33 mod 41) and -1
// (i = 37 mod 41, a NaN and the invalid flag): runs of both kinds of every
// width, and vectors that break them.
inline double overlap_input(std::size_t i) {
    const std::size_t place = i % 41;
    if (place == 37) return -1.0;
    if (place == 33) return input_of_class(lane_classes::subnormal, i);
    return input_of_class(place >= 20 && place < 32 ? lane_classes::near_one : lane_classes::far_from_one, i);
}

#if (defined(__x86_64__) || defined(__aarch64__)) && !defined(EXTLOG_ALIGNMENT_CHECKED)
constexpr bool odd_distances = true;
#else
constexpr bool odd_distances = false;
#endif

// The distances D = out - x in bytes for a call of n elements: out before
// x by 1 to 20 doubles, by those around the chunks (31 to 33, 63 to 66),
// by n - 1 to n + 1, by 2n - 1 (out's last element over x[0]) and by 2n
// (no overlap); out == x; after x by 1 to 20 doubles, by n - 1 and by n (no
// overlap); and by odd numbers of bytes: around out == x, around a whole
// double before and after it, 15 and 17 before, and from -16 n + 1 (out
// ends one byte into x) and 8 n + 3 before x. Each once, only those from
// -16 n to 8 n.
template <class Visit>
void for_each_distance(std::size_t n, const Visit& visit) {
    const std::ptrdiff_t doubles = static_cast<std::ptrdiff_t>(n);
    std::ptrdiff_t seen[80];  // 65 at most
    std::size_t count = 0;
    const auto once = [&](std::ptrdiff_t d) {
        if (d < -16 * doubles || d > 8 * doubles || std::find(seen, seen + count, d) != seen + count) return;
        seen[count++] = d;
        visit(d);
    };
    for (std::ptrdiff_t d = 1; d <= 20; ++d) once(-8 * d), once(8 * d);
    for (const std::ptrdiff_t d : {31, 32, 33, 63, 64, 65, 66}) once(-8 * d);
    for (const std::ptrdiff_t d : {doubles - 1, doubles, doubles + 1, 2 * doubles - 1, 2 * doubles}) once(-8 * d);
    once(0);
    once(8 * (doubles - 1)), once(8 * doubles);
    if (odd_distances) {
        for (const int d : {-1, 1, -7, 7, -9, 9, -15, -17}) once(d);
        once(-16 * doubles + 1), once(-8 * doubles - 3);
    }
}

// out over x, at every distance, for every length: the results of separate
// arrays, the flags they raise, and nothing outside out written.
inline void overlapping_arrays(Batch batch, const RoundingMode& mode, Tally& tally) {
    // (References, not a structured binding: Clang 14's lambdas cannot capture one.)
    auto& region = workspace().overlap.region;
    auto& flags_before = workspace().overlap.flags_before;
    constexpr std::size_t region_size = sizeof region;
    flags_before[0] = 0;
    for (std::size_t i = 0; i < longest_overlap; ++i) {
        const double x = overlap_input(i);
        DoublePair result;
        flags_before[i + 1] = flags_before[i] | scalar_results(&x, &result, 1);
    }
    constexpr unsigned char untouched = 0x5A;
    for (const std::size_t n : overlap_lengths)
        for_each_distance(n, [&](std::ptrdiff_t distance) {
            const std::size_t before = distance < 0 ? static_cast<std::size_t>(-distance) : 0;
            const std::size_t x_at = 16 + (before + 7) / 8 * 8;
            const std::size_t out_at = x_at - before + (distance > 0 ? static_cast<std::size_t>(distance) : 0);
            std::memset(region, untouched, region_size);
            for (std::size_t i = 0; i < n; ++i) {
                const double x = overlap_input(i);
                std::memcpy(region + x_at + i * sizeof x, &x, sizeof x);
            }
            const int raised = batch_results(batch, mode, reinterpret_cast<const double*>(region + x_at),
                                             reinterpret_cast<DoublePair*>(region + out_at), n);
            const auto describe = [&](char* text, std::size_t size) {
                const std::size_t bytes = distance < 0 ? before : out_at - x_at;
                std::snprintf(text, size, "n = %lu, out = x %c %lu bytes", static_cast<unsigned long>(n),
                              distance < 0 ? '-' : '+', static_cast<unsigned long>(bytes));
            };
            compare(tally, mode, "overlapping arrays", overlap_input, region + out_at, n,
                    [](std::size_t i) { return __log__D(overlap_input(i)); }, raised, flags_before[n], describe);
            // Every byte outside out as it was: x's own where x is, untouched
            // elsewhere. The first that is not, if any.
            const auto in_out = [&](std::size_t b) { return b >= out_at && b < out_at + n * sizeof(DoublePair); };
            const std::size_t x_end = x_at + n * sizeof(double);
            std::size_t written = region_size;
            for (std::size_t b = 0; b < region_size && written == region_size; ++b)
                if ((b < x_at || b >= x_end) && !in_out(b) && region[b] != untouched) written = b;
            for (std::size_t i = 0; i < n && written == region_size; ++i) {
                const double x = overlap_input(i);
                unsigned char was[sizeof x];
                std::memcpy(was, &x, sizeof x);
                for (std::size_t k = 0; k < sizeof x; ++k) {
                    const std::size_t b = x_at + i * sizeof x + k;
                    if (!in_out(b) && region[b] != was[k] && written == region_size) written = b;
                }
            }
            if (written != region_size) {
                char where[96];
                describe(where, sizeof where);
                tally.mismatch(mode, "overlapping arrays", "%s: byte %ld from x (%s) written, outside out", where,
                               static_cast<long>(written) - static_cast<long>(x_at),
                               written >= x_at && written < x_end ? "in x" : "outside x");
            }
        });
}

// --- Lanes outside the domain ---

// Each value outside (0, +inf) at each position of calls of every length
// from 1 to 31 and of 48, the other elements of each class in turn.
inline void lanes_outside_the_domain(Batch batch, const RoundingMode& mode, Tally& tally) {
    auto& x = workspace().lanes.x;
    auto& out = workspace().lanes.out;
    auto& of_class = workspace().lanes.of_class;
    auto& flags_of_class = workspace().lanes.flags_of_class;
    for (std::size_t c = 0; c < lane_classes::outside_the_domain; ++c) {
        const LaneClass input_class = static_cast<LaneClass>(c);
        for (std::size_t i = 0; i < pipeline_call; ++i) {
            x[i] = input_of_class(input_class, i);
            flags_of_class[i] = scalar_results(&x[i], &of_class[i], 1);
        }
        for (const std::uint64_t outside : lane_classes::outside_the_domain_values) {
            // The value outside written by its bytes, never as a double: with
            // x87 arithmetic a signalling NaN copied through a register comes
            // out quiet, raising the invalid flag before the call.
            const auto write_outside = [outside](double& element) { std::memcpy(&element, &outside, sizeof element); };
            write_outside(x[0]);
            DoublePair outside_result;
            const int outside_flags = scalar_results(&x[0], &outside_result, 1);
            for (std::size_t n = 1; n <= pipeline_call; n = n == longest_short_call ? pipeline_call : n + 1)
                for (std::size_t at = 0; at < n; ++at) {
                    int flags = outside_flags;
                    for (std::size_t i = 0; i < n; ++i) {
                        if (i == at) {
                            write_outside(x[i]);
                        } else {
                            x[i] = input_of_class(input_class, i);
                            flags |= flags_of_class[i];
                        }
                    }
                    const int raised = batch_results(batch, mode, x, out, n);
                    compare(tally, mode, "a lane outside the domain", [&](std::size_t i) { return x[i]; }, out, n,
                            [&](std::size_t i) { return i == at ? outside_result : of_class[i]; }, raised, flags,
                            [&](char* text, std::size_t size) {
                                std::snprintf(text, size, "%s at %lu of %lu, the others %s", hex(outside).text,
                                              static_cast<unsigned long>(at), static_cast<unsigned long>(n),
                                              lane_classes::class_names[input_class]);
                            });
                }
        }
    }
}

}  // namespace batch_promises

#endif  // EXTLOG_TESTS_BATCH_PROMISES_H
