/* x^y = exp(y ln x), with y ln x formed from the pair __log__D returns, to
   about 2^-62 of itself. One double holds y ln x to 2^-53 of itself only,
   an error of up to |y ln x| 2^-53 relative in x^y: hundreds of ulps where
   y ln x is in the hundreds, as exp(y * log(x)) shows.

     y = y_high + y_low                        y_high of 26 bits, y_low of 27
     Y = y ln x ~ y_high high + (y_low high + y low) = head + tail = t_high + t_low
     x^y ~ exp_high exp(r),  exp_high = exp(t_high),  r = t_high + t_low - ln exp_high

   The C library's exp is asked for exp(t_high) only, and its own error is
   taken back out: a second pair, ln exp_high = m ln 2 + ln f with
   f = exp_high 2^-m near 1, gives the residual r, and x^y = exp_high (1 + r)
   then rounds once, in the binade of the result. (exp_high + exp_high t_low
   alone leaves exp's error in, which counts as a whole ulp where exp_high
   lies in the binade above x^y: where x^y is just below a power of two.)

   Range: x > 0 finite with |ln x| < 256 (about 2^-369 < x < 2^369), where
   the pair is within 2^-70.21 of ln x; and -700 < y ln x < 709.78, below
   exp's overflow threshold and well above its underflow one. It is an
   example of using the pair, not a full pow: no special cases, and outside
   that range it loses its accuracy. Where |ln x| >= 256 the pair holds ln x
   to 2^-43.5 only (hundreds of ulps); below y ln x = -700 the rounding of
   the subnormal exp_high r grows (below), to 1/2 ulp as x^y nears 2^-1022,
   below which, y ln x < -708.39, x^y itself is subnormal.

   Error, in ulps of x^y (2^(e-52) for 2^e <= x^y < 2^(e+1)); an error d in
   the exponent is a relative error of about d in x^y, at most 2^53 d ulps:
   - the pair: ln x = high + low + e1, |e1| <= 2^-70.21, and also
     |e1| <= 2^-62.36 |ln x| for x in (1/2, 2) (proven, tools/proof); times
     y, min(|y| 2^-17.21, |Y| 2^-9.36) ulps: below 0.01 ulp where
     |ln x| >= 0.6 (|y| <= 1184); nearer 1 the relative bound is the one
     that holds, up to 1.08 ulps at |Y| = 709.78;
   - y_high, y_low and head exact; tail's two roundings, 2^-53 (2^-25 +
     2^-24) |Y| < 2^-76.4 |Y|, below 2^-13.9 ulp; t_high and t_low exact;
   - exp_high = exp(t_high) (1 + n): |n| < 2^-40 (2^12 ulps) is all this
     asks of exp, far looser than glibc's (the C standard sets no accuracy);
     n leaves the result and goes into r, |r| <= |t_low| + 2^-40 < 2^-39.9;
   - m, t_high / ln 2 to an integer: |m| <= 1024, |t_high - m ln 2| < 0.35;
     f = exp_high 2^-m exact, normal; ln f = ln_f.high + ln_f.low + e2,
     |e2| <= 2^-70.21: 2^-17.21 ulp; ln2_high + ln2_low is within 2^-102
     of ln 2, and m ln2_low rounds by 2^-87: 2^-34 ulp;
   - r: m ln2_high and t_high - m ln2_high exact (multiples of ulp(t_high),
     the difference below 0.35 and |t_high| above 0.34 unless m = 0); the
     three other sums of at most 2^-26.2 round by 2^-79.2 each: 2^-24.6
     ulp; the last, by 2^-53 |r|; exp(r) = 1 + r to r^2 / 2, 2^-27.8 ulp;
   - exp_high r rounds by 2^-53 of itself, or, subnormal (x^y < 2^-978), to
     a multiple of 2^-1074: 2^-13 ulp where y ln x >= -700;
   - the last sum s rounds to the double nearest it: within 1/2 ulp of s
     while |s - x^y| < 1 ulp (the doubles there, 2^k included, are 1 ulp
     apart or closer), within 1 ulp beyond.
   In all, with E = 2^-12 + min(|y| 2^-17.21, |Y| 2^-9.36) ulps, the error
   is at most 1/2 + E ulps, or 1 + E where E >= 1. That is 0.51 ulp for
   |ln x| >= 0.6, and within 1 ulp wherever |y| < 2^16.2 or |Y| < 328.
   Beyond, for x near 1 and |Y| in the hundreds, the proven bound allows
   up to 2.08 ulps (x^y just below a power of two, the pair at its worst);
   tests/pow_example_test.cpp measures 0.5001 ulp at most, there as
   elsewhere, the binade edges included.
   Needs round-to-nearest and binary64 arithmetic without excess precision.
   A compiler that fuses a product into the next addition (FMA) changes no
   figure: the exact products sum the same fused, and those that round then
   round once less. */
#include "pow_from_log.h"

#include <extended_log.h>

#include <float.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error "pow_from_log needs binary64 arithmetic without excess precision (FLT_EVAL_METHOD == 0)"
#endif

/* ln 2 = ln2_high + ln2_low to 2^-102: ln2_high is ln 2 cut to 42 significant
   bits, so that m ln2_high is exact for |m| < 2^11; ln2_low is the rest,
   rounded (Sollya: round(log(2), 42, RZ), round(log(2) - that, 53, RN)). */
static const double ln2_high = 0x1.62e42fefa38p-1;
static const double ln2_low = 0x1.ef35793c7673p-45;
/* 1/ln 2 rounded; m needs only to be near t_high / ln 2 */
static const double inverse_ln2 = 0x1.71547652b82fep0;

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
    /* y_low high exact (27 + 26 bits); y low and the sum round, |tail| < 2^-24 |Y| */
    const double tail = y_low * ln_x.high + y * ln_x.low;
    /* rounds, by at most 2^-53 |t_high| */
    const double t_high = head + tail;
    /* exact: what that sum lost (fast two-sum: |head| >= |tail|), |t_low| <= 2^-44 */
    const double t_low = tail - (t_high - head);
    const double exp_high = exp(t_high);
    /* ln exp_high = m ln 2 + ln f: f = exp_high 2^-m in (0.7, 1.42), exact */
    const double m = round(t_high * inverse_ln2);
    const DoublePair ln_f = __log__D(ldexp(exp_high, -(int)m));
    /* r = t_high + t_low - ln exp_high, |r| < 2^-39.9: m ln2_high and the first difference exact */
    const double r = ((t_high - m * ln2_high) - ln_f.high) + (t_low - (m * ln2_low + ln_f.low));
    /* x^y = exp_high exp(r) = exp_high (1 + r) to r^2; the product to 2^-53 |r|, the sum to 1/2 ulp */
    return exp_high + exp_high * r;
}
