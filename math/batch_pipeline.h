// batch_pipeline.h: the kernel of batch_kernel.h over an array, vector after
// vector, with a two-stage pipeline for runs of ordinary vectors.
//
// A run of vectors of positive normal numbers, all of them away from 1 or
// all of them near 1, goes through a pipeline of its kind: the reduction,
// the table rows and the division of one vector are begun before the steps
// after the division are done for the vector before it, so that the
// division's latency overlaps the longest chain of the steps (the order of
// the operations of each lane, and so its bits, stays that of log_steps).
// Each kind has its own pipeline, so that neither tests the kind of the
// vector it finishes: a vector of the other kind ends the run. Any other
// vector goes through log_lanes alone.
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

#if !defined(EXPERIMENT_DEPTH)
#define EXPERIMENT_DEPTH(bytes, near) 4
#endif

// A vector of the pipeline, begun: its breakpoints and division done.
template <Lanes Real>
struct BegunVector {
    const double* x;
    Real F, k_real;
    StartedSteps<Real> started;
#if defined(EXPERIMENT_ROWS_IN_BEGIN)
    Real high_j, low_j;
#endif
};

// Begins the vector at x, of the kind of the run (read anew from memory,
// where it was tested: one load, rather than a copy kept in a register).
template <Lanes Real, VectorKind kind>
[[gnu::always_inline]] inline void begin_vector(const double* x, const LaneConstants<Real>& c, BegunVector<Real>& v) {
    Real y;
    split_normal_exponent<Real>(x, c, y, v.k_real);
    v.x = x;
    v.F = breakpoint_of(y, c);
    v.started = start_steps(y, v.F, c.steps);
#if defined(EXPERIMENT_ROWS_IN_BEGIN)
    if constexpr (kind != VectorKind::near_one) look_up_breakpoint_logs(x, v.high_j, v.low_j);
#endif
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
#if defined(EXPERIMENT_ROWS_IN_BEGIN)
        Real high_j = v.high_j, low_j = v.low_j;
#else
        Real high_j, low_j;
        look_up_breakpoint_logs(v.x, high_j, low_j);
#endif
        ln_x = finish_steps(v.started, v.F, v.k_real, high_j, low_j, false, c.steps);
    }
    store_pairs(ln_x.high, ln_x.low, out);
}

// The vector begun computed up to its division before any step of the one
// finishing, in program order: the processor takes the instructions into
// its queues in that order, and one vector's division then runs while the
// steps of the vectors before it wait for their operands. (Left to itself,
// the compiler interleaves the two and moves the finishing vector's first
// steps above the test of the next vector.)
template <Lanes Real>
[[gnu::always_inline]] inline void begun_before(const BegunVector<Real>& begun, BegunVector<Real>& finishing) {
    in_program_order(begun.started.r, finishing.x);
    in_program_order(begun.started.r, finishing.F);
    in_program_order(begun.started.r, finishing.k_real);
    in_program_order(begun.started.r, finishing.started.d);
    in_program_order(begun.started.r, finishing.started.r);
}

// Begins the vector at next into begun, if there is one up to last and it
// is of the run's kind: whether it began one.
template <Lanes Real, VectorKind kind>
[[gnu::always_inline]] inline bool begin_next(const double* next, const double* last, const LaneConstants<Real>& c,
                                              BegunVector<Real>& begun) {
    if (next > last) return false;
    Encodings<Real> x_bits;
    std::memcpy(&x_bits, next, sizeof x_bits);
    if (!is_kind<Real, kind>(x_bits, c)) return false;
    begin_vector<Real, kind>(next, c, begun);
    return true;
}

// A run's pipeline: the vectors begun and not yet finished, the run's
// vector s in slot s % depth, and where the next one to begin and the oldest
// one's results are.
template <Lanes Real, std::size_t depth>
struct Pipeline {
    const double* next;
    const double* last;  // the last vector that fills
    DoublePair* out;
    BegunVector<Real> slot[depth];
};

// Finishes count begun vectors from slot first on, oldest first.
template <Lanes Real, VectorKind kind, std::size_t depth, std::size_t first, std::size_t... later>
[[gnu::always_inline]] inline void finish_slots(Pipeline<Real, depth>& p, const LaneConstants<Real>& c,
                                                std::index_sequence<later...>) {
    ((finish_vector<Real, kind>(p.slot[(first + later) % depth], c, p.out + later * lane_count<Real>)), ...);
}

// Begins the vector at p.next into slot s, or else finishes the vectors
// begun before it (in the count slots before s) and ends the run.
template <Lanes Real, VectorKind kind, std::size_t depth, std::size_t s, std::size_t count>
[[gnu::always_inline]] inline bool begin_or_end(Pipeline<Real, depth>& p, const LaneConstants<Real>& c) {
    if (!begin_next<Real, kind>(p.next, p.last, c, p.slot[s])) {
        finish_slots<Real, kind, depth, (s + depth - count) % depth>(p, c, std::make_index_sequence<count>{});
        return false;
    }
    p.next += lane_count<Real>;
    return true;
}

// One step of the full pipeline: begins the next vector into the slot of
// the one finished last, then finishes the oldest, in slot s.
template <Lanes Real, VectorKind kind, std::size_t depth, std::size_t s>
[[gnu::always_inline]] inline bool pipeline_step(Pipeline<Real, depth>& p, const LaneConstants<Real>& c) {
    constexpr std::size_t beginning = (s + depth - 1) % depth;
    if (!begin_or_end<Real, kind, depth, beginning, depth - 1>(p, c)) return false;
    begun_before(p.slot[beginning], p.slot[s]);
    finish_vector<Real, kind>(p.slot[s], c, p.out);
    p.out += lane_count<Real>;
    return true;
}

template <Lanes Real, VectorKind kind, std::size_t depth, std::size_t... s>
[[gnu::always_inline]] inline void run_pipeline(Pipeline<Real, depth>& p, const LaneConstants<Real>& c,
                                                std::index_sequence<s...>) {
    // Fill: the vectors of slots 1 to depth - 2 (slot 0 holds the first).
    if (!(begin_or_end<Real, kind, depth, s + 1, s + 1>(p, c) && ...)) return;
    while ((pipeline_step<Real, kind, depth, s>(p, c) && ...) &&
           pipeline_step<Real, kind, depth, depth - 2>(p, c) && pipeline_step<Real, kind, depth, depth - 1>(p, c)) {
    }
}

// The pipeline's depth for each kind and width: how many vectors are begun
// and not finished at once.
template <Lanes Real, VectorKind kind>
constexpr std::size_t pipeline_depth = EXPERIMENT_DEPTH(sizeof(Real), kind == VectorKind::near_one);

// The run of vectors of one kind from x[0] (n >= the lanes), whose first
// vector is of that kind, through the pipeline of that kind, up to
// the first vector of another kind or the last elements that do not fill a
// vector: returns how many elements it wrote.
template <Lanes Real, VectorKind kind>
[[gnu::always_inline]] inline std::size_t log_run(const double* x, DoublePair* out, std::size_t n,
                                                  const LaneConstants<Real>& c) {
    constexpr std::size_t depth = pipeline_depth<Real, kind>;
    Pipeline<Real, depth> p{x + lane_count<Real>, x + (n - lane_count<Real>), out, {}};
    begin_vector<Real, kind>(x, c, p.slot[0]);
    run_pipeline<Real, kind, depth>(p, c, std::make_index_sequence<depth - 2>{});
    return static_cast<std::size_t>(p.next - x);
}

// __log__D over x[0 .. n), vector after vector: runs of vectors of positive
// normal numbers, all away from 1 or all near it, through the pipeline of
// their kind; any other vector alone (log_lanes), or, where a lane is not a
// positive finite number, through the scalar routine element by element,
// which keeps its values and exceptions, as it takes the last elements that
// do not fill a vector. No call but the scalar routine's (before which the
// AVX2 and AVX-512 copies return to SSE code, with vzeroupper), none in a
// pipeline.
template <Lanes Real>
[[gnu::always_inline]] inline void log_vectors(const double* x, DoublePair* out, std::size_t n) {
    constexpr std::size_t lanes = lane_count<Real>;
    const LaneConstants<Real>& c = kernel_constants<Real>();
    const auto log_each = [x, out](std::size_t first, std::size_t end) {
        for (std::size_t i = first; i < end; ++i) out[i] = log_scalar(x[i]);
    };
    std::size_t i = 0;
    while (n - i >= lanes) {
        Encodings<Real> x_bits;
        std::memcpy(&x_bits, x + i, sizeof x_bits);
        if (is_kind<Real, VectorKind::away_from_one>(x_bits, c)) [[likely]] {
            i += log_run<Real, VectorKind::away_from_one>(x + i, out + i, n - i, c);
        } else if (is_kind<Real, VectorKind::near_one>(x_bits, c)) {
            i += log_run<Real, VectorKind::near_one>(x + i, out + i, n - i, c);
        } else {
            if (!log_lanes<Real>(x + i, c, out + i)) [[unlikely]] log_each(i, i + lanes);
            i += lanes;
        }
    }
    log_each(i, n);
}

}  // namespace
}  // namespace extlog

#endif  // EXTLOG_BATCH_PIPELINE_H
