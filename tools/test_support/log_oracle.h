// The reference for every accuracy claim: ln x with MPFR at 256 bits, and
// the exact value of a high + low pair.
#ifndef EXTLOG_TOOLS_LOG_ORACLE_H
#define EXTLOG_TOOLS_LOG_ORACLE_H

#include "extended_log.h"

#include <string>

namespace oracle {

constexpr long reference_bits = 256;

// Errors of a result against ln x. absolute = |high + low - ln x|;
// relative = absolute / |ln x| (0 when both are zero, +inf when only ln x is).
// high_error_ulps = |high - ln x| / ulp(v), high alone against ln x, where v
// is the binary64 nearest ln x and ulp(v) = 2^(e - 52) for 2^e <= |v| < 2^(e+1)
// (2^-1074 when v is subnormal or zero).
// All are rounded to binary64 from 256-bit values: about 2^-180 relative
// to the error itself.
// ln_below_256: whether |ln x| < 256, decided on the 256-bit value of ln x
// (binary64's log rounds to 256 for inputs on either side of e^256).
struct LogError {
    double absolute;
    double relative;
    double high_error_ulps;
    bool ln_below_256;
};

LogError measure_log_error(double x, DoublePair result);

// The exponent of ulp(v) as above: e - 52 for 2^e <= |v| < 2^(e+1), and
// -1074 when v is subnormal or zero.
int ulp_exponent(double v);

// The accuracy contract of __log__D, as every test and tool checks it:
//   |high + low - ln x| <= 2^-70   where |ln x| < 256,
//   relative error      <= 2^-62   for x in (1/2, 2),
//   |high + low - ln x| <= 2^-43.5 where |ln x| >= 256.
constexpr double absolute_bound_inner = 0x1p-70;
constexpr double relative_bound_near_one = 0x1p-62;
constexpr double absolute_bound_outer = 0x1.6a09e667f3bcdp-44;  // 2^-43.5, rounded up

// The bounds the proof in tools/proof establishes, as exponents of 2: on
// |high + low - ln x| for |ln x| < 256, on the relative error for x in
// (1/2, 2), and on |high + low - ln x| for |ln x| >= 256, subnormals
// included, 2^-43.99, more exactly 2^-44 + 2^-69.31 (the high sum's rounding
// and all the others). The test proof_gappa fails unless Gappa proves
// exactly these, to two decimals.
constexpr double proven_absolute_bound_log2 = -70.21;
constexpr double proven_relative_bound_log2 = -62.36;
constexpr double proven_outer_bound_log2 = -43.99;
constexpr double proven_outer_excess_log2 = -69.31;  // the bound is 2^-44 + 2^-69.31

// The largest absolute error the contract allows for the input e was
// measured on, and whether e, measured at x, meets every bound that applies.
double absolute_bound(const LogError& e);
bool meets_contract(double x, const LogError& e);

// The exact sum high + low, rounded to the given number of significant
// decimal digits, in scientific notation.
std::string exact_sum_decimal(DoublePair pair, int significant_digits);

}  // namespace oracle

#endif
