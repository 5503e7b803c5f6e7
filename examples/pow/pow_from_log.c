/* x^y = exp(y ln x), with y ln x formed from the pair __log__D returns, to
   about 2^-62 of itself. One double holds y ln x to 2^-53 of itself only,
   an error of up to |y ln x| 2^-53 relative in x^y: hundreds of ulps where
   y ln x is in the hundreds, as exp(y * log(x)) shows.

     y = y_high + y_low                        y_high of 26 bits, y_low of 27
     Y = y ln x ~ y_high high + (y_low high + y low) = head + tail = t_high + t_low
     x^y ~ 2^s exp_high exp(r),  exp_high = exp(t_high - s ln2_high),
                                 r = t_high + t_low - ln(2^s exp_high)

   The C library's exp is asked for exp_high only, and its own error is
   taken back out: a second pair, ln(2^s exp_high) = m ln 2 + ln f with
   f = exp_high 2^(s-m) near 1, gives the residual r, and x^y =
   2^s exp_high (1 + r) then rounds once, in the binade of the result.
   (exp_high + exp_high t_low alone leaves exp's error in, which counts as a
   whole ulp where exp_high lies in the binade above x^y: where x^y is just
   below a power of two.) The scale 2^s keeps exp_high and exp_high r normal
   numbers at the range's ends: s = 64 for t_high > 709 (x^y near overflow),
   s = -128 for t_high < -680 (x^y below 2^-981), 0 elsewhere.

   Values. x finite and positive, or negative with y an integer (x^y then
   has the sign of x for y odd, as C's pow gives it); y finite. Where x^y
   overflows, +-inf, and where it underflows to zero, +-0: C's pow values
   and signs (not its errno or flags), directly where t_high > 710 or
   t_high < -746, and otherwise from the scaled result's own rounding (see
   the bound). Where x^y is subnormal, a multiple of 2^-1074 within the
   bound below. Other cases of C's pow (zeros, infinities and NaNs as x or
   y) are not handled: this is an example of using the pair. For x < 0,
   read |x| for x below.

   Error, in ulps of x^y (2^(e-52) for 2^e <= |x^y| < 2^(e+1)); an error d
   in the exponent is a relative error of about d in x^y, at most 2^53 d
   ulps:
   - the pair: ln x = high + low + e1, |e1| <= 2^-70.21 where |ln x| < 256
     (about 2^-369 < x < 2^369), and also |e1| <= 2^-62.36 |ln x| for x in
     (1/2, 2) (proven, tools/proof); times y, min(|y| 2^-17.21, |Y| 2^-9.36)
     ulps: below 0.01 ulp where |ln x| >= 0.6 (|y| <= 1184); nearer 1 the
     relative bound is the one that holds, up to 1.08 ulps at |Y| = 709.78.
     Where |ln x| >= 256 the pair holds ln x to 2^-43.5 only: hundreds of
     ulps, and no bound here;
   - y_high, y_low and head exact; tail's two roundings, 2^-53 (2^-25 +
     2^-24) |Y| < 2^-76.4 |Y|, below 2^-13.9 ulp; t_high and t_low exact;
   - t_high - s ln2_high exact: s ln2_high a multiple of 2^-35, t_high of
     its ulp, 2^-43 where s is not 0, and the difference below 2^10;
     exp_high = exp(t_high - s ln2_high) (1 + n): |n| < 2^-40 (2^12 ulps)
     is all this asks of exp, far looser than glibc's (the C standard sets
     no accuracy); n leaves the result and goes into r, |r| <= |t_low| +
     2^-40 < 2^-39.9; exp's argument is within [-680, 709] for s = 0,
     [-657.3, -591.2) for s = -128, (664.6, 665.7] for s = 64, so
     exp_high >= 2^-982;
   - m, t_high / ln 2 to an integer: |m| <= 1077 (|t_high| <= 746),
     |t_high - m ln 2| < 0.35; f = exp_high 2^(s-m) exact, normal; ln f =
     ln_f.high + ln_f.low + e2, |e2| <= 2^-70.21: 2^-17.21 ulp; ln2_high +
     ln2_low is within 2^-102 of ln 2, and m ln2_low rounds by 2^-87: 2^-34
     ulp;
   - r: m ln2_high and t_high - m ln2_high exact (multiples of ulp(t_high),
     the difference below 0.35 and |t_high| above 0.34 unless m = 0); the
     three other sums of at most 2^-26.2 round by 2^-79.2 each: 2^-24.6
     ulp; the last, by 2^-53 |r|; exp(r) = 1 + r to r^2 / 2, 2^-27.8 ulp;
   - exp_high r rounds by 2^-53 of itself, or, where it is subnormal, by
     2^-1075, below 2^-93 exp_high: 2^-40 ulp;
   - the last sum z rounds to the double nearest it: within 1/2 ulp of z
     while |z - 2^-s x^y| < 1 ulp (the doubles there, 2^k included, are 1
     ulp apart or closer), within 1 ulp beyond; 2^s z is exact where x^y is
     normal.
   In all, with E = 2^-12 + min(|y| 2^-17.21, |Y| 2^-9.36) ulps, the error
   is at most 1/2 + E ulps, or 1 + E where E >= 1, wherever |ln x| < 256
   and x^y is normal, 2^-1022 <= |x^y| <= the largest double (-708.39 <= Y
   <= 709.78). That is 0.51 ulp for |ln x| >= 0.6, and within 1 ulp
   wherever |y| < 2^16.2 or |Y| < 328. Beyond, for x near 1 and |Y| in the
   hundreds, the proven bound allows up to 2.08 ulps (x^y just below a power
   of two, the pair at its worst); tests/pow_example_test.cpp measures 0.5000
   ulp at most, there as elsewhere, the binade edges included.
   Where x^y is subnormal (-745.13 < Y < -708.39), 2^s z rounds once more,
   to a multiple of 2^-1074: the error is at most 1/2 + (1/2 + E)/2 times
   2^-1074 (z's is at most (1/2 + E) 2^(e-52), e <= -1023), 0.7475 times
   measured. Where x^y rounds to +-inf or to +-0, so does the result, but
   within that bound of the threshold (2^1024 - 2^970, the largest double's
   half ulp above it, or 2^-1075), where the neighbour (the largest double,
   or 2^-1074) may come instead.
   Needs round-to-nearest and binary64 arithmetic without excess precision.
   A compiler that fuses a product into the next addition (FMA) changes no
   figure: the exact products sum the same fused, and those that round then
   round once less; a result moves only where z lies within 2^-13 ulp of a
   midpoint between two doubles (none of 2 10^6 pairs, GCC 12 with FMA; the
   test builds this file without contraction, for the bits it records). */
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
/* t_high beyond which x^y = exp(t_high + t_low), |t_low| <= 2^-44, rounds to
   inf (e^(710 - 2^-44) > 2^1024.3) or to 0 (e^(-746 + 2^-44) < 2^-1076);
   tests/pow_example_test.cpp checks both. */
static const double overflowing = 0x1.63p9;    /* 710 */
static const double underflowing = -0x1.75p9;  /* -746 */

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
    /* x < 0, y an integer: |x|^y, negative for y odd (every double from 2^53 on is even) */
    double sign = 1.0;
    if (x < 0 && y == floor(y)) {
        sign = fmod(y, 2.0) != 0 ? -1.0 : 1.0;
        x = -x;
    }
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
    /* x^y above 2^1024.3, or below 2^-1076 */
    if (t_high > overflowing) return sign * HUGE_VAL;
    if (t_high < underflowing) return sign * 0.0;
    /* the scale 2^s: exp_high and exp_high r normal */
    const int s = t_high > 709 ? 64 : t_high < -680 ? -128 : 0;
    /* the argument exact: both multiples of 2^-43, below 2^10 */
    const double exp_high = exp(t_high - s * ln2_high);
    /* ln(2^s exp_high) = m ln 2 + ln f: f = exp_high 2^(s-m) in (0.7, 1.42), exact */
    const double m = round(t_high * inverse_ln2);
    const DoublePair ln_f = __log__D(ldexp(exp_high, s - (int)m));
    /* r = t_high + t_low - ln(2^s exp_high), |r| < 2^-39.9: m ln2_high and the first difference exact */
    const double r = ((t_high - m * ln2_high) - ln_f.high) + (t_low - (m * ln2_low + ln_f.low));
    /* x^y = 2^s exp_high exp(r) = 2^s exp_high (1 + r) to r^2; the product to 2^-53 |r|, the sum to 1/2 ulp;
       the scaling exact unless x^y is subnormal (or overflows) */
    return sign * ldexp(exp_high + exp_high * r, s);
}
