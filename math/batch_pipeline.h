// batch_pipeline.h: the kernel of batch_kernel.h over an array, vector after
// vector, with a pipeline for runs of ordinary vectors.
//
// A run of vectors of positive normal numbers, all of them away from 1 or
// all of them near 1, goes through a pipeline of its kind, pipeline_depth
// vectors deep: each vector's reduction and division are begun two or three
// vectors before its remaining steps are done, so that the division's
// latency and the long chain of the steps after it overlap those of the
// vectors around it (the order of the operations of each lane, and so its
// bits, stays that of log_steps). Each kind has its own pipeline, so that
// neither tests the kind of the vector it finishes: a vector of the other
// kind ends the run. Any other vector goes through log_lanes alone. A short
// batch, below four vectors, goes without the pipeline (log_short_batch).
//
// Include binary64_guards.h first; only where EXTLOG_VECTOR_KERNELS is
// defined (batch_lanes.h).

#ifndef EXTLOG_BATCH_PIPELINE_H
#define EXTLOG_BATCH_PIPELINE_H

#include "batch_kernel.h"

#include <cstddef>
#include <cstring>
#include <utility>

namespace extlog {
namespace {

// A vector of the pipeline, begun: its breakpoints and division done, and k
// kept for its finish (where the finish reads it anew, exponent_from_memory,
// the compiler drops it: one instruction, for a register fewer a vector).
template <Lanes Real>
struct BegunVector {
    const double* x;
    Real F, k_real;
    StartedSteps<Real> started;
};

// Begins the vector at x, of the kind of the run (read anew from memory,
// where it was tested: one load, rather than a copy kept in a register).
template <Lanes Real, VectorKind kind>
[[gnu::always_inline]] inline void begin_vector(const double* x, const LaneConstants<Real>& c, BegunVector<Real>& v) {
    Encodings<Real> x_bits;
    std::memcpy(&x_bits, x, sizeof x_bits);
    Real y;
    split_normal_exponent<Real>(x_bits, c, y, v.k_real);
    v.x = x;
    v.F = breakpoint_of(y, c);
    v.started = start_steps(y, v.F, c.steps);
}

// The rest of the steps of a begun vector, into out, with its table rows
// (away from 1), read here rather than when it was begun: they need no
// computation, and the pipeline then holds fewer values.
template <Lanes Real, VectorKind kind>
[[gnu::always_inline]] inline void finish_vector(const BegunVector<Real>& v, const LaneConstants<Real>& c,
                                                 DoublePair* out) {
    LogParts<Real> ln_x;
    if constexpr (kind == VectorKind::near_one) {
        ln_x = finish_steps(v.started, v.F, v.k_real, Real{}, Real{}, true, c.steps);
    } else {
        Real high_j, low_j;
        look_up_breakpoint_logs<Real, true>(v.x, high_j, low_j);
        Real k_real = v.k_real;
        if constexpr (exponent_from_memory<Real>) k_real = normal_exponent<Real>(v.x);
        ln_x = finish_steps(v.started, v.F, k_real, high_j, low_j, false, c.steps);
    }
    store_pairs(ln_x.high, ln_x.low, out);
}

// The vector begun computed up to its division before any step of the one
// finishing, in program order: the processor takes the instructions into
// its queues in that order, and one vector's division then runs while the
// steps of the vectors before it wait for their operands. (Left to itself,
// the compiler interleaves the two and moves the finishing vector's first
// steps above the test of the next vector.) At 256 bits only the finishing
// vector's table rows, whose addresses come from x, are held after it, and
// the compiler places its other steps among the next vector's: 2 to 4%
// faster there than all of them held, and 1% slower at 128 bits.
template <Lanes Real>
[[gnu::always_inline]] inline void begun_before(const BegunVector<Real>& begun, BegunVector<Real>& finishing) {
    in_program_order(begun.started.r, finishing.x);
    if constexpr (sizeof(Real) == sizeof(FourLanes)) return;
    in_program_order(begun.started.r, finishing.F);
    in_program_order(begun.started.r, finishing.k_real);
    in_program_order(begun.started.r, finishing.started.d);
    in_program_order(begun.started.r, finishing.started.r);
}

// How many vectors a pipeline holds begun and not yet finished. Measured on
// the Zen 5 (docs/performance.md): at 128 and 256 bits 4, where 2 and 3 are
// slower near 1 (up to 15%) and 5 and 6 no faster (with the tests two at a
// time below, 2 was 4% slower away from 1 and 13% near 1); at 512 bits 3, 3%
// faster than 4 away from 1, where 4 runs short of registers.
template <Lanes Real>
constexpr std::size_t pipeline_depth = sizeof(Real) == sizeof(EightLanes) ? 3 : 4;

// Whether the pipeline tests the kind of the vectors it begins two at a
// time (are_kind): at 128 and 256 bits, where it is four vectors deep, and
// where on x86-64 a test of two costs about what one does (elsewhere
// are_kind tests each, the same work as one at a time). The run's vectors at
// odd places (and slots) are then tested with the one after them, and those
// at even places begun untested.
template <Lanes Real>
constexpr bool tests_in_pairs = sizeof(Real) != sizeof(EightLanes);
static_assert(!tests_in_pairs<TwoLanes> || pipeline_depth<TwoLanes> % 2 == 0);
static_assert(!tests_in_pairs<FourLanes> || pipeline_depth<FourLanes> % 2 == 0);

// Begins the vector at next into slot s of a run, if there is one up to
// last and it is of the run's kind: whether it began one. Where the kinds
// are tested in pairs, at an odd slot the vector and the one after it must
// both be there and of the run's kind, and at an even slot the vector is
// the second of such a pair.
template <Lanes Real, VectorKind kind, std::size_t s>
[[gnu::always_inline]] inline bool begin_next(const double* next, const double* last, const LaneConstants<Real>& c,
                                              BegunVector<Real>& begun) {
    if constexpr (!tests_in_pairs<Real>) {
        if (next > last) return false;
        Encodings<Real> x_bits;
        std::memcpy(&x_bits, next, sizeof x_bits);
        if (!is_kind<Real, kind>(x_bits, c)) return false;
    } else if constexpr (s % 2 == 1) {
        if (last - next < static_cast<std::ptrdiff_t>(lane_count<Real>) || !are_kind<Real, kind>(next, c)) return false;
    }
    begin_vector<Real, kind>(next, c, begun);
    return true;
}

// A run's pipeline: the vectors begun and not yet finished, the run's vector
// s in slot s % pipeline_depth, the next vector to begin, the last that
// fills a vector, and where the oldest begun vector's results go.
template <Lanes Real>
struct Pipeline {
    const double* next;
    const double* last;
    DoublePair* out;
    BegunVector<Real> slot[pipeline_depth<Real>];
};

// Finishes the begun vectors of the slots from first on, oldest first.
template <Lanes Real, VectorKind kind, std::size_t first, std::size_t... later>
[[gnu::always_inline]] inline void finish_slots(Pipeline<Real>& p, const LaneConstants<Real>& c,
                                                std::index_sequence<later...>) {
    ((finish_vector<Real, kind>(p.slot[(first + later) % pipeline_depth<Real>], c, p.out + later * lane_count<Real>)),
     ...);
}

// Begins the vector at p.next into slot s, or else finishes the vectors
// begun before it (those of the begun slots before s) and ends the run:
// whether it began one.
template <Lanes Real, VectorKind kind, std::size_t s, std::size_t begun>
[[gnu::always_inline]] inline bool begin_or_end(Pipeline<Real>& p, const LaneConstants<Real>& c) {
    if (!begin_next<Real, kind, s>(p.next, p.last, c, p.slot[s])) {
        finish_slots<Real, kind, (s + pipeline_depth<Real> - begun) % pipeline_depth<Real>>(
            p, c, std::make_index_sequence<begun>{});
        return false;
    }
    p.next += lane_count<Real>;
    return true;
}

// One step of the full pipeline: begins the next vector into the slot of
// the one finished last, then finishes the oldest, in slot s.
template <Lanes Real, VectorKind kind, std::size_t s>
[[gnu::always_inline]] inline bool pipeline_step(Pipeline<Real>& p, const LaneConstants<Real>& c) {
    constexpr std::size_t beginning = (s + pipeline_depth<Real> - 1) % pipeline_depth<Real>;
    if (!begin_or_end<Real, kind, beginning, pipeline_depth<Real> - 1>(p, c)) return false;
    begun_before(p.slot[beginning], p.slot[s]);
    finish_vector<Real, kind>(p.slot[s], c, p.out);
    p.out += lane_count<Real>;
    return true;
}

// The pipeline filled (slot 0 holds the run's first vector; slots 1 to
// depth - 2 are begun here), then run a step a slot in turn until an end.
template <Lanes Real, VectorKind kind, std::size_t... s>
[[gnu::always_inline]] inline void run_pipeline(Pipeline<Real>& p, const LaneConstants<Real>& c,
                                                std::index_sequence<s...>) {
    if (!(begin_or_end<Real, kind, s + 1, s + 1>(p, c) && ...)) return;
    while ((pipeline_step<Real, kind, s>(p, c) && ...) && pipeline_step<Real, kind, pipeline_depth<Real> - 2>(p, c) &&
           pipeline_step<Real, kind, pipeline_depth<Real> - 1>(p, c)) {
    }
}

// The run of vectors of one kind from x[0] (n >= the lanes), whose first
// vector is of that kind, through the pipeline of that kind, up to the
// first vector of another kind or the last elements that do not fill a
// vector: returns how many elements it wrote.
template <Lanes Real, VectorKind kind>
[[gnu::always_inline]] inline std::size_t log_run(const double* x, DoublePair* out, std::size_t n,
                                                  const LaneConstants<Real>& c) {
    Pipeline<Real> p{x + lane_count<Real>, x + (n - lane_count<Real>), out, {}};
    begin_vector<Real, kind>(x, c, p.slot[0]);
    run_pipeline<Real, kind>(p, c, std::make_index_sequence<pipeline_depth<Real> - 2>{});
    return static_cast<std::size_t>(p.next - x);
}

// log_lanes over x[0 .. n), vector after vector, up to the first vector with
// a lane that is not a positive finite number or the last elements that do
// not fill a vector: returns how many elements it wrote. Runs of vectors of
// positive normal numbers, all away from 1 or all near it, go through the
// pipeline of their kind; any other vector goes alone. No call, so that the
// constants stay in registers across the whole batch, and the AVX2 and
// AVX-512 copies return to SSE code (with vzeroupper) before the scalar
// routine runs.
template <Lanes Real>
[[gnu::always_inline]] inline std::size_t log_vectors(const double* x, DoublePair* out, std::size_t n) {
    constexpr std::size_t lanes = lane_count<Real>;
    const LaneConstants<Real>& c = kernel_constants<Real>();
    std::size_t i = 0;
    while (n - i >= lanes) {
        Encodings<Real> x_bits;
        std::memcpy(&x_bits, x + i, sizeof x_bits);
        if (is_kind<Real, VectorKind::away_from_one>(x_bits, c)) [[likely]] {
            i += log_run<Real, VectorKind::away_from_one>(x + i, out + i, n - i, c);
        } else if (is_kind<Real, VectorKind::near_one>(x_bits, c)) {
            i += log_run<Real, VectorKind::near_one>(x + i, out + i, n - i, c);
        } else {
            if (!log_lanes<Real>(x + i, c, out + i)) return i;
            i += lanes;
        }
    }
    return i;
}

// __log__D over a short batch, x[0 .. n), without the pipeline and its
// filling and draining: two vectors away from 1 at a time, both begun and
// then both finished (the two divisions overlap), then single vectors of
// positive normal numbers, all away from 1 or all near 1, each begun and
// finished at once, up to the first vector of any other kind or the last
// elements that do not fill a vector, from which the batch rest takes over
// (a jump). The constants are read from memory at each use, rather than
// loaded into registers first, and the loop keeps where it is and where the
// batch ends alone, so that it needs no register that the caller keeps.
template <Lanes Real, void (*rest)(const double*, DoublePair*, std::size_t)>
[[gnu::always_inline]] inline void log_short_batch(const double* x, DoublePair* out, std::size_t n) {
    constexpr std::ptrdiff_t lanes = lane_count<Real>;
    const LaneConstants<Real>& c = constants_from_memory<Real>();
    const double* const end = x + n;
    for (; end - x >= 2 * lanes && are_kind<Real, VectorKind::away_from_one>(x, c); x += 2 * lanes, out += 2 * lanes) {
        BegunVector<Real> first, second;
        begin_vector<Real, VectorKind::away_from_one>(x, c, first);
        begin_vector<Real, VectorKind::away_from_one>(x + lanes, c, second);
        finish_vector<Real, VectorKind::away_from_one>(first, c, out);
        finish_vector<Real, VectorKind::away_from_one>(second, c, out + lanes);
    }
    for (; end - x >= lanes; x += lanes, out += lanes) {
        Encodings<Real> x_bits;
        std::memcpy(&x_bits, x, sizeof x_bits);
        BegunVector<Real> v;
        if (is_kind<Real, VectorKind::away_from_one>(x_bits, c)) [[likely]] {
            begin_vector<Real, VectorKind::away_from_one>(x, c, v);
            finish_vector<Real, VectorKind::away_from_one>(v, c, out);
        } else if (is_kind<Real, VectorKind::near_one>(x_bits, c)) {
            begin_vector<Real, VectorKind::near_one>(x, c, v);
            finish_vector<Real, VectorKind::near_one>(v, c, out);
        } else {
            break;
        }
    }
    if (x != end) [[unlikely]] rest(x, out, static_cast<std::size_t>(end - x));
}

}  // namespace
}  // namespace extlog

#endif  // EXTLOG_BATCH_PIPELINE_H
