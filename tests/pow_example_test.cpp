// examples/pow's pow_from_log, its own source compiled into this test,
// against x^y from MPFR at 256 bits, beside the two ways a caller without
// the pair has: exp(y * log(x)) and the C library's pow. 10^5 pairs (x, y)
// from fixed seeds, in groups: x over the binades where |ln x| < 256 with
// |y ln x| < 700, x next to 1 with y up to about 2^62 (y ln x still tens or
// hundreds), y ln x next to the overflow threshold, and at -700, the lower
// end of the example's range (below it, on to the underflow threshold at
// -708.39, the example's correction term is subnormal: see its comment).
//
// The error of a result r is |r - x^y| / ulp(v), v the binary64 nearest x^y.
// Pairs whose x^y is not a normal binary64 number are left out: below 2^-1022
// the result is subnormal and rounds to an absolute quantum, not to 53 bits;
// above the largest binary64 it overflows. The test prints each function's
// worst error and the pair that gave it, and fails if pow_from_log's exceeds
// 1.1 ulps or if exp(y * log(x))'s is not at least 100 times as large.

#include "log_oracle.h"
#include "pow_from_log.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>

namespace {

// x^y at the oracle's precision, and errors in ulps against it.
class PowOracle {
  public:
    PowOracle() {
        mpfr_inits2(53, x_, y_, static_cast<mpfr_ptr>(nullptr));
        mpfr_inits2(oracle::reference_bits, exact_, error_, static_cast<mpfr_ptr>(nullptr));
    }
    ~PowOracle() { mpfr_clears(x_, y_, exact_, error_, static_cast<mpfr_ptr>(nullptr)); }
    PowOracle(const PowOracle&) = delete;
    PowOracle& operator=(const PowOracle&) = delete;

    // Sets x^y; false where it is not a normal binary64 number.
    bool set(double x, double y) {
        mpfr_set_d(x_, x, MPFR_RNDN);  // exact
        mpfr_set_d(y_, y, MPFR_RNDN);  // exact
        mpfr_pow(exact_, x_, y_, MPFR_RNDN);
        return mpfr_cmp_d(exact_, DBL_MIN) >= 0 && mpfr_cmp_d(exact_, DBL_MAX) <= 0;
    }

    // |result - x^y| in ulps of the binary64 nearest x^y (+inf for an
    // infinite or NaN result).
    double error_in_ulps(double result) {
        if (!std::isfinite(result)) return INFINITY;
        mpfr_sub_d(error_, exact_, result, MPFR_RNDN);
        mpfr_div_2si(error_, error_, oracle::ulp_exponent(mpfr_get_d(exact_, MPFR_RNDN)), MPFR_RNDN);  // exact
        return std::fabs(mpfr_get_d(error_, MPFR_RNDN));
    }

  private:
    mpfr_t x_, y_, exact_, error_;
};

// Draws from the raw 64-bit outputs of mt19937_64, which the standard fixes
// (its distributions it does not), so the pairs are the same everywhere.
struct Draw {
    std::mt19937_64 engine;
    double uniform(double low, double high) {  // in [low, high)
        return low + (high - low) * (static_cast<double>(engine() >> 11) * 0x1p-53);
    }
    double sign() { return (engine() & 1) != 0 ? -1.0 : 1.0; }
};

struct Pair {
    double x, y;
};

// x = (1 + u) 2^k, k from -369 to 368: every binade where |ln x| < 256.
double over_the_binades(Draw& d) {
    const double significand = d.uniform(1.0, 2.0);
    return std::ldexp(significand, static_cast<int>(d.engine() % 738) - 369);
}

// x = 1 + m 2^-52 or 1 - m 2^-53, m from 1 to 2^32 on a logarithmic scale.
double next_to_one(Draw& d) {
    const double m = std::floor(std::exp2(d.uniform(0.0, 32.0)));
    return d.sign() > 0 ? 1.0 + m * 0x1p-52 : 1.0 - m * 0x1p-53;
}

// Each pair draws x, then t, and takes y = t / ln x, so that y ln x is
// about t; one draw a statement, so that the pairs do not depend on the
// order a compiler evaluates operands in.
struct Group {
    const char* name;
    int count;
    double (*draw_x)(Draw&);
    double (*draw_product)(Draw&);
};

// The limits of exp for a normal result: ln(DBL_MAX) = 709.78...,
// ln(DBL_MIN) = -708.39...; pairs drawn beyond them are left out.
const Group groups[] = {
    {"x over the binades, y ln x in (-700, 700)", 40000, over_the_binades,
     [](Draw& d) { return d.uniform(-700.0, 700.0); }},
    {"x over the binades, |y ln x| from 2^-40 to 700", 20000, over_the_binades,
     [](Draw& d) {
         const double sign = d.sign();
         return sign * std::exp2(d.uniform(-40.0, 9.45));
     }},
    {"x = 1 +- m 2^-52, m < 2^32; |y ln x| from 10 to 700", 20000, next_to_one,
     [](Draw& d) {
         const double sign = d.sign();
         return sign * d.uniform(10.0, 700.0);
     }},
    {"y ln x from 709 to the overflow threshold", 10000, over_the_binades,
     [](Draw& d) { return d.uniform(709.0, 709.79); }},
    {"y ln x from -700 to -699, the range's lower end", 10000, over_the_binades,
     [](Draw& d) { return d.uniform(-700.0, -699.0); }},
};

struct Measured {
    const char* name;
    double (*function)(double, double);
    double worst = 0;
    Pair at{};
};

TEST(PowExample, WithinAnUlpWhereOneDoubleLosesHundreds) {
    Measured example{"pow_from_log", pow_from_log};
    Measured naive{"exp(y * log(x))", [](double x, double y) { return std::exp(y * std::log(x)); }};
    Measured library{"pow (C library)", [](double x, double y) { return std::pow(x, y); }};
    Measured* const functions[] = {&example, &naive, &library};

    PowOracle oracle;
    std::printf("%-52s %6s %14s %16s %16s\n", "worst error in ulps against MPFR", "pairs", example.name, naive.name,
                library.name);
    unsigned seed = 20;
    for (const Group& group : groups) {
        Draw d{std::mt19937_64(seed++)};
        double group_worst[3] = {};
        int measured = 0;
        for (int i = 0; i < group.count; ++i) {
            const double x = group.draw_x(d);
            const Pair p{x, group.draw_product(d) / std::log(x)};
            if (!oracle.set(p.x, p.y)) continue;
            ++measured;
            for (int f = 0; f < 3; ++f) {
                const double ulps = oracle.error_in_ulps(functions[f]->function(p.x, p.y));
                group_worst[f] = std::fmax(group_worst[f], ulps);
                if (ulps > functions[f]->worst) {
                    functions[f]->worst = ulps;
                    functions[f]->at = p;
                }
            }
        }
        std::printf("%-52s %6d %14.3f %16.1f %16.3f\n", group.name, measured, group_worst[0], group_worst[1],
                    group_worst[2]);
    }
    for (const Measured* f : functions)
        std::printf("worst of %s: %.3f ulps at x = %a, y = %a\n", f->name, f->worst, f->at.x, f->at.y);

    EXPECT_LE(example.worst, 1.1) << "pow_from_log(" << std::hexfloat << example.at.x << ", " << example.at.y << ")";
    EXPECT_GE(naive.worst, 100 * example.worst) << "exp(y * log(x)) is not 100 times worse than pow_from_log";
}

}  // namespace
