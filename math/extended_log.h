/*
 * extended_log.h: natural logarithm in extended precision.
 *
 * __log__D(x) returns ln x as the unevaluated sum high + low of two binary64
 * values. high has at most 26 significant bits (the low 27 bits of its
 * encoding are zero in every result that is not a NaN); low carries the rest.
 *
 * Accuracy, proven with Gappa over every rounding of the routine (tools/proof):
 *   |high + low - ln x| <= 2^-70.21           for |ln x| < 256 (about 2^-369 < x < 2^369)
 *   |high + low - ln x| <= 2^-62.36 |ln x|    for x in (1/2, 2)
 *   high = low = +0                           for x = 1
 *   |high + low - ln x| <= 2^-44 + 2^-69.31   for |ln x| >= 256, subnormals included
 * The last is below 2^-43.99: there the sum of the high parts may round
 * once, by up to 2^-44. The tests hold every input to 2^-70, 2^-62 and
 * 2^-43.5. Inputs found against MPFR come within 0.018 and 0.035 bits of
 * the first two bounds, and reach 2^-44 + 2^-69.334 beyond |ln x| = 256,
 * 0.024 bits below the bound in what lies above 2^-44.
 * The result is fixed bit for bit: every compiler, optimisation level and
 * architecture that builds this unit returns the same high and low.
 *
 * Outside the domain, the values and floating-point exceptions of C's log:
 *   x = +0 or -0     -> { -inf, +0 }, raises divide-by-zero
 *   x = +inf         -> { +inf, +0 }
 *   x < 0, x = -inf  -> { NaN, NaN }, raises invalid
 *   x = NaN          -> { x, x } quieted (payload kept); a signalling NaN raises invalid
 * Positive finite inputs raise no floating-point exception other than inexact.
 * errno is never touched: where math_errhandling has MATH_ERRNO, C's log
 * also sets errno (ERANGE for a zero, EDOM below zero); these routines
 * report through the exceptions alone, on every input.
 *
 * Rounding modes. All of the above holds in round-to-nearest. __log__D_batch
 * returns the same bits in every rounding direction: it reads the direction
 * once a call and, in any other, computes in round-to-nearest and restores
 * the caller's direction, leaving the other modes (flush-to-zero) as they
 * were and the exception flags as they were plus those listed above.
 * __log__D assumes round-to-nearest (a check on every call cost 5 to 10% of
 * its throughput). In another direction it still returns ln 1 = {+0, +0},
 * the values and exceptions outside the domain and a 26-bit high, and raises
 * what it raises in round-to-nearest, but its other results differ; their
 * errors, measured against MPFR (extlog-accuracy --rounding, 9.9 10^6 inputs
 * in each direction):
 *                 |ln x| < 256   relative, (1/2, 2)   |ln x| >= 256
 *   upward        2^-69.86       2^-61.45             2^-43.41
 *   downward      2^-69.87       2^-61.56             2^-44.00
 *   toward zero   2^-69.36       2^-61.56             2^-43.41
 *
 * Callable from C and C++. Thread-safe: __log__D reads only constant data;
 * __log__D_batch on x86-64 also keeps, in one atomic pointer, the kernel it
 * chose on its first call.
 */
#ifndef EXTLOG_EXTENDED_LOG_H
#define EXTLOG_EXTENDED_LOG_H

#if defined(__GNUC__)
#define EXTLOG_API __attribute__((visibility("default")))
#else
#define EXTLOG_API
#endif

/* The routines throw nothing: C++ callers see them noexcept, or throw() before
 * C++11, which has no noexcept (MSVC reports the standard in _MSVC_LANG). The
 * header is C89 and C++98 with that alone, but for extlog_log and
 * extlog_log_batch below, which are C99. */
#if defined(__cplusplus) && (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) >= 201103L
#define EXTLOG_NOEXCEPT noexcept
#elif defined(__cplusplus)
#define EXTLOG_NOEXCEPT throw()
#else
#define EXTLOG_NOEXCEPT
#endif

/* The version of extlog this header belongs to. */
#define EXTLOG_VERSION_MAJOR 2
#define EXTLOG_VERSION_MINOR 2
#define EXTLOG_VERSION_PATCH 0

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ln x = high + low, summed exactly. */
typedef struct DoublePair {
    double high;
    double low;
} DoublePair;

/* The interface fixes these names, reserved to the implementation as they
 * begin with two underscores; Clang's -Wreserved-identifier is silenced
 * for these declarations alone, and so is -Wc++98-compat, which flags
 * noexcept, so that a consumer built with -Weverything -Werror includes the
 * header through -I. */
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wc++98-compat"
#if defined(__has_warning)
#if __has_warning("-Wreserved-identifier")
#pragma clang diagnostic ignored "-Wreserved-identifier"
#endif
#endif
#endif

EXTLOG_API DoublePair __log__D(double x) EXTLOG_NOEXCEPT;

/* out[i] = __log__D(x[i]) for i < n, bit for bit for every input, several at
 * a time: on x86-64 eight with AVX-512 (F and DQ), four with AVX2 or two with
 * SSE2, the widest the CPU and its operating system support, chosen on the
 * first call; two with Advanced SIMD on AArch64; one at a time elsewhere. x
 * and out may overlap: the results are those of separate arrays, as if x
 * were read whole first. */
EXTLOG_API void __log__D_batch(const double *x, DoublePair *out, size_t n) EXTLOG_NOEXCEPT;

/* The same two routines under names outside the implementation's, for code
 * checked by tools that flag reserved identifiers. Inline, so that the
 * library exports __log__D and __log__D_batch alone; C99 and later, and C++. */
#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 199901L)
static inline DoublePair extlog_log(double x) EXTLOG_NOEXCEPT { return __log__D(x); }

static inline void extlog_log_batch(const double *x, DoublePair *out, size_t n) EXTLOG_NOEXCEPT {
    __log__D_batch(x, out, n);
}
#endif

#if defined(__clang__)
#pragma clang diagnostic pop
#endif

#ifdef __cplusplus
}
#endif

#endif /* EXTLOG_EXTENDED_LOG_H */
