/* x^y = exp(y ln x), with y ln x formed from the pair __log__D returns, to
   about 2^-62 of itself. One double holds y ln x to 2^-53 of itself only,
   an error of up to |y ln x| 2^-53 relative in x^y: hundreds of ulps where
   y ln x is in the hundreds, as exp(y * log(x)) shows.

     y = y_high + y_low                        y_high of 26 bits, y_low of 27
     y ln x ~ y_high high + (y_low high + y low) = head + tail = t_high + t_low
     x^y ~ exp(t_high) (1 + t_low)

   Range: x > 0 finite with |ln x| < 256 (about 2^-369 < x < 2^369), where
   the pair is within 2^-70.21 of ln x; and -700 < y ln x < 709.78, below
   exp's overflow threshold and well above its underflow one. It is an
   example of using the pair, not a full pow: no special cases, and outside
   that range it loses its accuracy. Where |ln x| >= 256 the pair holds ln x
   to 2^-43.5 only (hundreds of ulps); below y ln x = -700, exp_high t_low is
   subnormal and rounds to a multiple of 2^-1074 (up to 1/2 ulp more as x^y
   nears 2^-1022, below which, y ln x < -708.39, x^y itself is subnormal).

   Error, relative to x^y: the pair's times y, |y| 2^-70.21, or |y ln x|
   2^-62.36 for x in (1/2, 2); the tail's roundings, 2^-76 |y ln x|; the C
   library's exp, about 1/2 ulp for glibc's; the last addition, 1/2 ulp. In
   all about 1 ulp: tests/pow_example_test.cpp measures it against MPFR.
   Needs round-to-nearest and binary64 arithmetic without excess precision.
   A compiler that fuses a product into the next addition (FMA) changes no
   figure: the exact products sum the same fused, and the two that round,
   y low and exp_high t_low, then round once less. */
#include "pow_from_log.h"

#include <extended_log.h>

#include <float.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error "pow_from_log needs binary64 arithmetic without excess precision (FLT_EVAL_METHOD == 0)"
#endif

/* v with the low 27 bits of its encoding cleared: its top 26 significant
   bits (v rounded toward zero), as __log__D cuts high. */
static double top_26_bits(double v) {
    uint64_t bits;
    memcpy(&bits, &v, sizeof bits);
    bits &= ~(uint64_t)0x7FFFFFF;
    memcpy(&v, &bits, sizeof v);
    return v;
}

double pow_from_log(double x, double y) {
    /* ln x = high + low: high of 26 significant bits, |low| < 2^-25 |high| */
    const DoublePair ln_x = __log__D(x);
    const double y_high = top_26_bits(y);
    /* exact: the 27 bits cleared, at most 27 significant bits */
    const double y_low = y - y_high;
    /* exact: 26 + 26 significant bits fit in 53 (unless below 2^-1022, where x^y rounds to 1) */
    const double head = y_high * ln_x.high;
    /* y_low high exact (27 + 26 bits); y low and the sum round, |tail| < 2^-24 |y ln x|: 2^-76 |y ln x| */
    const double tail = y_low * ln_x.high + y * ln_x.low;
    /* rounds, by at most 2^-53 |t_high| */
    const double t_high = head + tail;
    /* exact: what that sum lost (fast two-sum: |head| >= |tail|) */
    const double t_low = tail - (t_high - head);
    /* the C library's exp: within about 0.51 ulp in glibc */
    const double exp_high = exp(t_high);
    /* exp(t_low) = 1 + t_low to 2^-88 (|t_low| <= 2^-44); the product to 2^-97, the sum to 1/2 ulp */
    return exp_high + exp_high * t_low;
}
