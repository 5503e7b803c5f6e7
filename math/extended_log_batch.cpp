// extended_log_batch.cpp: __log__D_batch, __log__D over an array, two,
// four or eight inputs at once.
//
// One kernel computes __log__D in every lane of a vector of binary64 values:
// on x86-64, SSE2 vectors of two (every x86-64 CPU has SSE2), AVX2 vectors
// of four where the CPU has AVX2, or AVX-512 vectors of eight where it has
// AVX-512 F and DQ, in each case only where the operating system saves the
// registers (cpu_features.h), chosen on the first call; on little-endian
// AArch64, Advanced SIMD vectors of two. Each lane runs the rounded steps of
// log_steps.h, the very template __log__D runs on a double, and reaches the
// exact steps (k, y, j, F) by another route to the same values. So out[i] is
// bit for bit __log__D(x[i]). A vector with an input outside (0, +inf)
// (zero, negative, infinite or NaN) goes to the scalar routine element by
// element, which keeps its values and its exceptions; so do the last
// elements that do not fill a vector.
//
// The parts, each in a file of its own:
//   batch_lanes.h     the vector types and the lane-wise helpers of each
//                     instruction set and compiler
//   batch_kernel.h    one vector: the exact steps, the table rows, the lanes'
//                     classes, and log_steps on the vector
//   batch_pipeline.h  the kernel over an array, pipelined
//   this file         the kernels of each instruction set, the choice among
//                     them, overlapping arrays and the rounding direction
//
// The AVX2 copy is compiled for AVX2 alone, without FMA, and the AVX-512 copy
// for AVX-512 F and DQ, by the target attribute of their callers here, into
// which every function of the kernel is always inlined (GCC's
// -Wvector-operation-performance reports any operation split into narrower
// pieces, and the portability matrix builds the unit with it as an error).
// Elsewhere, or without __builtin_shufflevector (GCC before 12), the batch is
// a loop over the scalar routine.
//
// A call costs the caller a jump to the chosen kernel's batch (log_batch):
// one test of the rounding direction, one of overlap, one of the length (a
// short batch goes without the pipeline), the kernel, and the scalar
// routine only where the kernel stopped. x and out may overlap: the
// batch then goes through a buffer in an order that reads every input before
// its place is written (log_batch_overlapping).

#include "binary64_guards.h"

#include "batch_kernel_choice.h"
#include "batch_lanes.h"
#include "extended_log.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace extlog {
namespace {

// A kernel over x[0 .. n), or the whole batch by one.
using BatchKernel = void (*)(const double*, DoublePair*, std::size_t);

// out over x: the results of separate arrays, as if x had been read whole
// first (as memmove copies). out[i] is written to the 16 bytes from
// out + 16 i and x[i] read from the 8 bytes from x + 8 i, D = out - x bytes
// apart. Going down from the last element, writing out[i] overwrites only
// inputs from x[i] on, read already, while out + 16 i >= x + 8 i, that is
// for i >= m = ceil(-D / 8) (every i where out is at or after x); then,
// going up, writing out[i], i < m, overwrites only inputs before x[i] or
// from x[m] on, read already. The kernel writes each chunk's results into
// a buffer, so that every input of the chunk is read before any of its
// results is copied out.
[[gnu::noinline]] void log_batch_overlapping(BatchKernel kernel, const double* x, DoublePair* out, std::size_t n) {
    constexpr std::size_t chunk = 64;
    DoublePair results[chunk];
    const std::intptr_t apart = reinterpret_cast<std::intptr_t>(out) - reinterpret_cast<std::intptr_t>(x);
    const std::size_t m = apart >= 0 ? 0 : std::min(n, (static_cast<std::size_t>(-apart) + 7) / 8);
    const auto through_buffer = [&](std::size_t first, std::size_t count) {
        kernel(x + first, results, count);
        std::memcpy(out + first, results, count * sizeof results[0]);
    };
    for (std::size_t end = n; end > m;) {
        const std::size_t count = std::min(chunk, end - m);
        end -= count;
        through_buffer(end, count);
    }
    for (std::size_t first = 0; first < m;) {
        const std::size_t count = std::min(chunk, m - first);
        through_buffer(first, count);
        first += count;
    }
}

// Whether the rounding direction is round-to-nearest: read from the control
// register (on x86-64, stmxcsr, microcoded: about 8 cycles of the Zen 5's
// front end, a fifth of a call of 16 elements)...
bool rounds_to_nearest() { return rounding_direction() == round_to_nearest; }

#if defined(__x86_64__) && defined(__GNUC__)
// ... or, for the AVX2 and AVX-512 kernels, from how the direction in force
// rounds: SSE4.1's roundpd, in its AVX form, rounds {3/4, -3/4} to integers
// in that direction (imm bit 2) with the precision exception suppressed
// (bit 3), which gives {1, -1} to nearest only (toward zero {0, -0},
// downward {0, -1}, upward {1, -0}), and the compare of the encodings raises
// nothing. Four instructions, none microcoded.
bool rounds_to_nearest_avx() {
    alignas(16) static constexpr double three_quarters[2] = {0.75, -0.75};
    alignas(16) static constexpr std::uint64_t to_nearest[2] = {0x3FF0000000000000, 0xBFF0000000000000};  // 1, -1
    unsigned equal;
    double rounded __attribute__((vector_size(16)));
    __asm__("vroundpd $0xC, %2, %1\n\t"
            "vpcmpeqq %3, %1, %1\n\t"
            "vmovmskpd %1, %0"
            : "=r"(equal), "=&x"(rounded)
            : "m"(three_quarters), "m"(to_nearest));
    return equal == 3;
}
#endif

// A kernel of the vector width lanes over x[0 .. n): how many elements it
// wrote before the first vector with a lane outside (0, +inf) or the last
// elements that do not fill a vector.
using VectorKernel = std::size_t (*)(const double*, DoublePair*, std::size_t);

// From the vector the kernel stopped at on: the scalar routine over it (or
// over the last elements), then the kernel again, which keeps their values
// and exceptions. Out of line, so that a batch the kernel takes whole pays
// one comparison.
template <std::size_t lanes, VectorKernel kernel>
[[gnu::noinline]] void log_rest(const double* x, DoublePair* out, std::size_t n) {
    std::size_t i = 0;
    for (;;) {
        const std::size_t end = n - i < lanes ? n : i + lanes;
        for (; i < end; ++i) out[i] = log_scalar(x[i]);
        if (i == n) return;
        i += kernel(x + i, out + i, n - i);
        if (i == n) return;
    }
}

// __log__D over x[0 .. n): the vectors of positive finite numbers through
// the kernel, the rest through the scalar routine.
template <std::size_t lanes, VectorKernel kernel>
[[gnu::noinline]] void log_all(const double* x, DoublePair* out, std::size_t n) {
    const std::size_t done = kernel(x, out, n);
    if (done != n) [[unlikely]] log_rest<lanes, kernel>(x + done, out + done, n - done);
}

// How many elements a batch holds at least to go through the pipeline
// (log_vectors); a shorter one, four vectors at most, goes without it
// (log_short_batch), which saves the pipeline's filling and draining and the
// loading of its constants into registers: about 80 instructions of the 285
// a call of 16 elements took through the pipeline at 512 bits.
template <std::size_t lanes>
constexpr std::size_t pipelined_batch = 4 * lanes;

// __log__D over x[0 .. n) for a kernel of the width lanes: a short batch by
// short_batch, a longer one through the pipeline of kernel (each a jump).
template <std::size_t lanes, VectorKernel kernel, BatchKernel short_batch>
void log_all_by_length(const double* x, DoublePair* out, std::size_t n) {
    if (n < pipelined_batch<lanes>) short_batch(x, out, n);
    else log_all<lanes, kernel>(x, out, n);
}

// The batch by a kernel in round-to-nearest: through a buffer where the
// arrays overlap (one comparison of the two ranges of addresses).
[[gnu::always_inline]] inline void log_batch_to_nearest(BatchKernel kernel, const double* x, DoublePair* out,
                                                        std::size_t n) {
    const std::uintptr_t x_begin = reinterpret_cast<std::uintptr_t>(x), out_begin = reinterpret_cast<std::uintptr_t>(out);
    if (out_begin < x_begin + n * sizeof *x && x_begin < out_begin + n * sizeof *out) [[unlikely]]
        log_batch_overlapping(kernel, x, out, n);
    else
        kernel(x, out, n);
}

// In any direction but to nearest the batch switches to round-to-nearest,
// computes, and puts the caller's direction back: the results are the same
// bits in every direction, the exception flags keep what the caller had and
// gain what the computation raised, and the rest of the control register
// (flush-to-zero) is left as the caller set it. The computation sits in a
// function of its own, so that none of its operations can move across the
// two changes of direction.
[[gnu::noinline]] void log_batch_switched_to_nearest(BatchKernel kernel, const double* x, DoublePair* out,
                                                    std::size_t n) {
    log_batch_to_nearest(kernel, x, out, n);
}
[[gnu::noinline]] void log_batch_in_other_direction(BatchKernel kernel, const double* x, DoublePair* out,
                                                   std::size_t n) {
    const RoundingDirection caller_direction = rounding_direction();
    set_rounding_direction(round_to_nearest);
    log_batch_switched_to_nearest(kernel, x, out, n);
    set_rounding_direction(caller_direction);
}

// The whole batch by a kernel, in any rounding direction: one test of the
// direction a call.
template <BatchKernel kernel, bool (*in_round_to_nearest)()>
void log_batch(const double* x, DoublePair* out, std::size_t n) {
    if (in_round_to_nearest()) [[likely]]
        log_batch_to_nearest(kernel, x, out, n);
    else
        log_batch_in_other_direction(kernel, x, out, n);
}

}  // namespace
}  // namespace extlog

#if defined(EXTLOG_VECTOR_KERNELS)

#include "batch_pipeline.h"

#if defined(__x86_64__)
#include "cpu_features.h"
#endif

#include <array>
#include <atomic>

namespace extlog {
namespace {

// A kernel of this build by name (its whole batch, log_batch below), and
// whether this CPU runs it; kernels_of_this_cpu() lists them, the widest
// first.
struct NamedKernel {
    const char* name;
    BatchKernel run;
    bool runs_here;
};

#if defined(__x86_64__)

// The instruction sets of the wider kernels, for the functions into which
// the kernel is inlined (here, and in the tests that drive its parts).
#define EXTLOG_AVX2_KERNEL_TARGET __attribute__((target("avx2")))
#define EXTLOG_AVX512_KERNEL_TARGET __attribute__((target("avx512f,avx512dq")))

std::size_t log_vectors_sse2(const double* x, DoublePair* out, std::size_t n) {
    return log_vectors<TwoLanes>(x, out, n);
}

EXTLOG_AVX2_KERNEL_TARGET std::size_t log_vectors_avx2(const double* x, DoublePair* out, std::size_t n) {
    return log_vectors<FourLanes>(x, out, n);
}

EXTLOG_AVX512_KERNEL_TARGET std::size_t log_vectors_avx512(const double* x, DoublePair* out, std::size_t n) {
    return log_vectors<EightLanes>(x, out, n);
}

[[gnu::noinline]] void log_short_sse2(const double* x, DoublePair* out, std::size_t n) {
    log_short_batch<TwoLanes, log_all<2, log_vectors_sse2>>(x, out, n);
}
[[gnu::noinline]] EXTLOG_AVX2_KERNEL_TARGET void log_short_avx2(const double* x, DoublePair* out, std::size_t n) {
    log_short_batch<FourLanes, log_all<4, log_vectors_avx2>>(x, out, n);
}
[[gnu::noinline]] EXTLOG_AVX512_KERNEL_TARGET void log_short_avx512(const double* x, DoublePair* out, std::size_t n) {
    log_short_batch<EightLanes, log_all<8, log_vectors_avx512>>(x, out, n);
}

void log_batch_sse2(const double* x, DoublePair* out, std::size_t n) {
    log_batch<log_all_by_length<2, log_vectors_sse2, log_short_sse2>, rounds_to_nearest>(x, out, n);
}
void log_batch_avx2(const double* x, DoublePair* out, std::size_t n) {
    log_batch<log_all_by_length<4, log_vectors_avx2, log_short_avx2>, rounds_to_nearest_avx>(x, out, n);
}
void log_batch_avx512(const double* x, DoublePair* out, std::size_t n) {
    log_batch<log_all_by_length<8, log_vectors_avx512, log_short_avx512>, rounds_to_nearest_avx>(x, out, n);
}

std::array<NamedKernel, 3> kernels_of_this_cpu() {
    const CpuFeatures cpu = cpu_features();
    return {{{"avx512", log_batch_avx512, cpu.avx512}, {"avx2", log_batch_avx2, cpu.avx2}, {"sse2", log_batch_sse2, true}}};
}

#else  // AArch64: every such CPU has Advanced SIMD, so no choice to make.

std::size_t log_vectors_neon(const double* x, DoublePair* out, std::size_t n) { return log_vectors<TwoLanes>(x, out, n); }
[[gnu::noinline]] void log_short_neon(const double* x, DoublePair* out, std::size_t n) {
    log_short_batch<TwoLanes, log_all<2, log_vectors_neon>>(x, out, n);
}
void log_batch_neon(const double* x, DoublePair* out, std::size_t n) {
    log_batch<log_all_by_length<2, log_vectors_neon, log_short_neon>, rounds_to_nearest>(x, out, n);
}

std::array<NamedKernel, 1> kernels_of_this_cpu() { return {{{"neon", log_batch_neon, true}}}; }

#endif

// The widest kernel this CPU runs (the last, the baseline's, runs on every one).
BatchKernel batch_kernel_for_this_cpu() {
    const auto kernels = kernels_of_this_cpu();
    for (const NamedKernel& kernel : kernels)
        if (kernel.runs_here) return kernel.run;
    return kernels.back().run;
}

// Null until the first call. Threads that make their first calls at once each
// choose, and all choose the same kernel, so relaxed order suffices; no lock
// and no C++ runtime (a function-local static would need one).
std::atomic<BatchKernel> chosen_batch_kernel{nullptr};

BatchKernel batch_kernel() {
    BatchKernel kernel = chosen_batch_kernel.load(std::memory_order_relaxed);
    if (kernel == nullptr) {
        kernel = batch_kernel_for_this_cpu();
        chosen_batch_kernel.store(kernel, std::memory_order_relaxed);
    }
    return kernel;
}

}  // namespace

bool force_batch_kernel(const char* name) {
    if (*name == '\0') {
        chosen_batch_kernel.store(nullptr, std::memory_order_relaxed);
        return true;
    }
    // (No strcmp: the unit needs no library, not even the C library.)
    const auto same = [](const char* a, const char* b) {
        while (*a != '\0' && *a == *b) ++a, ++b;
        return *a == *b;
    };
    for (const NamedKernel& kernel : kernels_of_this_cpu())
        if (same(kernel.name, name) && kernel.runs_here) {
            chosen_batch_kernel.store(kernel.run, std::memory_order_relaxed);
            return true;
        }
    return false;
}

}  // namespace extlog

#else

namespace extlog {
namespace {

// The scalar routine element by element.
void log_each(const double* x, DoublePair* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = log_scalar(x[i]);
}
void log_batch_scalar(const double* x, DoublePair* out, std::size_t n) {
    log_batch<log_each, rounds_to_nearest>(x, out, n);
}
BatchKernel batch_kernel() { return log_batch_scalar; }

}  // namespace

bool force_batch_kernel(const char* name) { return *name == '\0'; }

}  // namespace extlog

#endif

// The kernel for this CPU, chosen on the first call, over the whole batch.
extern "C" void __log__D_batch(const double* x, DoublePair* out, size_t n) noexcept {
    const extlog::Binary64Arithmetic binary64;  // (the x87's precision, binary64_guards.h)
    extlog::batch_kernel()(x, out, n);
}
