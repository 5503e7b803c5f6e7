/* extended_log.h included by C and C++ code of every language standard, C89
 * to C2x and C++98 to C++23, with -pedantic and warnings as errors
 * (tests/package/header_standards_test.cmake compiles it, as C and as C++):
 * the header must build in each, with __log__D and __log__D_batch in all of
 * them and extlog_log and extlog_log_batch from C99 and in C++. */
#include <extended_log.h>

#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 199901L)
#define EXTLOG_TEST_HAS_INLINE_NAMES 1
#else
#define EXTLOG_TEST_HAS_INLINE_NAMES 0
#endif

double sum_of_logs(const double *x, DoublePair *out, size_t n);

/* ln x[0], by every name the standard has, added to the batch's results. */
double sum_of_logs(const double *x, DoublePair *out, size_t n) {
    DoublePair first = __log__D(x[0]);
    double sum = first.high + first.low;
    size_t i;
    __log__D_batch(x, out, n);
#if EXTLOG_TEST_HAS_INLINE_NAMES
    first = extlog_log(x[0]);
    sum += first.high + first.low;
    extlog_log_batch(x, out, n);
#endif
    for (i = 0; i < n; ++i) sum += out[i].high + out[i].low;
    return sum;
}
