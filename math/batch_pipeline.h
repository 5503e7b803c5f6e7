// batch_pipeline.h: the kernel of batch_kernel.h over an array, vector after
// vector, with a two-stage pipeline for runs of ordinary vectors.
//
// A run of vectors of positive normal numbers, each wholly near 1 or wholly
// away from it, goes through the pipeline: the reduction, the table rows and
// the division of one vector are begun before the steps after the division
// are done for the vector before it, so that the division's latency overlaps
// the longest chain of the steps (the order of the operations of each lane,
// and so its bits, stays that of log_steps). Any other vector goes through
// log_lanes alone.
//
// Include binary64_guards.h first; only where EXTLOG_VECTOR_KERNELS is
// defined (batch_lanes.h).

#ifndef EXTLOG_BATCH_PIPELINE_H
#define EXTLOG_BATCH_PIPELINE_H

#include "batch_kernel.h"

#include <cstddef>
#include <cstring>

namespace extlog {
namespace {

// A vector of the pipeline, begun: every lane a positive normal number, all
// near 1 or none, with its breakpoints, table rows and division done.
template <Lanes Real>
struct BegunVector {
    Real F, k_real, high_j, low_j;
    StartedSteps<Real> started;
    bool near_one;
};

// Begins the vector at x, if it is one for the pipeline (false otherwise,
// with nothing computed in floating point).
template <Lanes Real>
[[gnu::always_inline]] inline bool begin_vector(const double* x, const LaneConstants<Real>& c, BegunVector<Real>& v) {
    Encodings<Real> x_bits;
    std::memcpy(&x_bits, x, sizeof x_bits);
    if (!all_in<Real>(x_bits, c.min_normal_bits, c)) return false;
    const unsigned near_one = near_one_lanes<Real>(x_bits, c);
    if (near_one != 0 && near_one != every_lane<Real>) return false;
    v.near_one = near_one != 0;
    Real y;
    split_normal_exponent<Real>(x_bits, c, y, v.k_real);
    v.F = breakpoint_of(y, c);
    if (v.near_one) {
        v.high_j = v.low_j = Real{};
    } else {
        look_up_breakpoint_logs(x, v.high_j, v.low_j);
    }
    v.started = start_steps(y, v.F, c.steps);
    return true;
}

// The rest of the steps of a begun vector, into out.
template <Lanes Real>
[[gnu::always_inline]] inline void finish_vector(const BegunVector<Real>& v, const LaneConstants<Real>& c, DoublePair* out) {
    const LogParts<Real> ln_x = v.near_one ? finish_steps(v.started, v.F, v.k_real, v.high_j, v.low_j, true, c.steps)
                                           : finish_steps(v.started, v.F, v.k_real, v.high_j, v.low_j, false, c.steps);
    store_pairs(ln_x.high, ln_x.low, out);
}

// Begins the vector after the one at i into begun, if it is one for the
// pipeline, then finishes the one at i, and moves i on: whether it began one.
template <Lanes Real>
[[gnu::always_inline]] inline bool pipeline_step(const double* x, DoublePair* out, std::size_t n, std::size_t& i,
                                                 const LaneConstants<Real>& c, const BegunVector<Real>& finishing,
                                                 BegunVector<Real>& begun) {
    constexpr std::size_t lanes = lane_count<Real>;
    const bool more = n - i >= 2 * lanes && begin_vector<Real>(x + i + lanes, c, begun);
    finish_vector(finishing, c, out + i);
    i += lanes;
    return more;
}

// log_lanes over x[0 .. n), vector after vector, up to the first vector with
// a lane that is not a positive finite number or the last elements that do
// not fill a vector: returns how many elements it wrote. Runs of vectors of
// positive normal numbers, each wholly near 1 or wholly away from it, go
// through the pipeline, the next vector begun before the one before it is
// finished; any other vector goes alone. No call in the loop, and the AVX2
// and AVX-512 copies return to SSE code (with vzeroupper) before the scalar
// routine runs. The constants come in from memory, read through a pointer
// made once.
template <Lanes Real>
[[gnu::always_inline]] inline std::size_t log_vectors(const double* x, DoublePair* out, std::size_t n) {
    constexpr std::size_t lanes = lane_count<Real>;
    const LaneConstants<Real>& constants = opaque_lane_constants<Real>();
    std::size_t i = 0;
    while (n - i >= lanes) {
        BegunVector<Real> first, second;
        if (!begin_vector<Real>(x + i, constants, first)) {
            if (!log_lanes<Real>(x + i, constants, out + i)) return i;
            i += lanes;
            continue;
        }
        // Two vectors in turn, with no copy from one to the other.
        while (pipeline_step(x, out, n, i, constants, first, second) &&
               pipeline_step(x, out, n, i, constants, second, first)) {
        }
    }
    return i;
}

}  // namespace
}  // namespace extlog

#endif  // EXTLOG_BATCH_PIPELINE_H
