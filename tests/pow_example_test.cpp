// examples/pow's pow_from_log, its own source compiled into this test,
// against x^y from MPFR at 256 bits, beside the two ways a caller without
// the pair has: exp(y * log(x)) and the C library's pow. Pairs (x, y) from
// fixed random seeds, in groups: x over the binades where |ln x| < 256 with
// |y ln x| < 700, x next to 1 with y up to about 2^62 (y ln x still tens or
// hundreds), y ln x next to the overflow threshold, and at -700, the lower
// end of the example's range (below it, on to the underflow threshold at
// -708.39, the example's correction term is subnormal: see its comment).
// Then the binade edges, where an error of exp counts twice if it is not
// taken back out: pairs whose x^y lies within 2^-45 (relative) below or above
// a power of two 2^k, k over the range, at its low end and next to overflow,
// x over the binades and next to 1.
//
// The error of a result r is |r - x^y| / ulp(x^y), ulp(x^y) = 2^(e-52) for
// 2^e <= x^y < 2^(e+1), the spacing of the doubles around x^y (just below
// 2^k, half that of the binade above). Pairs whose x^y is not a normal
// binary64 number are left out: below 2^-1022 the result is subnormal and
// rounds to an absolute quantum, not to 53 bits; above the largest binary64
// it overflows. The test prints each function's worst error and the pair
// that gave it, and fails if pow_from_log's exceeds 1 ulp anywhere or the
// bound its comment derives at any pair, or if exp(y * log(x))'s is not at
// least 100 times as large.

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

// x^y at the oracle's precision, errors in ulps against it, and pairs whose
// x^y lies next to a power of two.
class PowOracle {
  public:
    PowOracle() {
        mpfr_inits2(53, x_, y_, static_cast<mpfr_ptr>(nullptr));
        mpfr_inits2(oracle::reference_bits, exact_, scratch_, ln_x_, ln2_, static_cast<mpfr_ptr>(nullptr));
        mpfr_const_log2(ln2_, MPFR_RNDN);
    }
    ~PowOracle() { mpfr_clears(x_, y_, exact_, scratch_, ln_x_, ln2_, static_cast<mpfr_ptr>(nullptr)); }
    PowOracle(const PowOracle&) = delete;
    PowOracle& operator=(const PowOracle&) = delete;

    // Sets x^y; false where it is not a normal binary64 number.
    bool set(double x, double y) {
        mpfr_set_d(x_, x, MPFR_RNDN);  // exact
        mpfr_set_d(y_, y, MPFR_RNDN);  // exact
        mpfr_pow(exact_, x_, y_, MPFR_RNDN);
        return mpfr_cmp_d(exact_, DBL_MIN) >= 0 && mpfr_cmp_d(exact_, DBL_MAX) <= 0;
    }

    // |result - x^y| in ulps of x^y (+inf for an infinite or NaN result).
    // MPFR's exponent e puts x^y in [2^(e-1), 2^e): its ulp is 2^(e-53).
    double error_in_ulps(double result) {
        if (!std::isfinite(result)) return INFINITY;
        mpfr_sub_d(scratch_, exact_, result, MPFR_RNDN);
        mpfr_mul_2si(scratch_, scratch_, 53 - mpfr_get_exp(exact_), MPFR_RNDN);  // exact
        return std::fabs(mpfr_get_d(scratch_, MPFR_RNDN));
    }

    // x^y / 2^k - 1, for the x^y set last.
    double relative_to_power_of_two(int k) {
        mpfr_mul_2si(scratch_, exact_, -k, MPFR_RNDN);  // exact
        mpfr_sub_ui(scratch_, scratch_, 1, MPFR_RNDN);
        return mpfr_get_d(scratch_, MPFR_RNDN);
    }

    // The binary64 nearest (k ln 2 + ln(1 + d)) / ln x: a y for which x^y
    // is 2^k (1 + d) but for the rounding of y.
    double exponent_for(double x, int k, double d) {
        mpfr_set_d(x_, x, MPFR_RNDN);  // exact
        mpfr_log(ln_x_, x_, MPFR_RNDN);
        mpfr_set_d(scratch_, d, MPFR_RNDN);  // exact
        mpfr_log1p(scratch_, scratch_, MPFR_RNDN);
        mpfr_mul_si(exact_, ln2_, k, MPFR_RNDN);
        mpfr_add(exact_, exact_, scratch_, MPFR_RNDN);
        mpfr_div(exact_, exact_, ln_x_, MPFR_RNDN);
        return mpfr_get_d(exact_, MPFR_RNDN);
    }

  private:
    mpfr_t x_, y_, exact_, scratch_, ln_x_, ln2_;
};

// Draws from the raw 64-bit outputs of mt19937_64, which the standard fixes
// (its distributions it does not), so the pairs are the same everywhere.
struct Draw {
    std::mt19937_64 engine;
    double uniform(double low, double high) {  // in [low, high)
        return low + (high - low) * (static_cast<double>(engine() >> 11) * 0x1p-53);
    }
    double sign() { return (engine() & 1) != 0 ? -1.0 : 1.0; }
    int integer(int low, int high) {  // in [low, high]
        return low + static_cast<int>(engine() % static_cast<std::uint64_t>(high - low + 1));
    }
};

struct Pair {
    double x, y;
};

// x = (1 + u) 2^k, k from -369 to 368: every binade where |ln x| < 256.
double over_the_binades(Draw& d) {
    const double significand = d.uniform(1.0, 2.0);
    return std::ldexp(significand, d.integer(-369, 368));
}

// x = 1 + m 2^-52 or 1 - m 2^-53, m from 1 to 2^32 on a logarithmic scale.
double next_to_one(Draw& d) {
    const double m = std::floor(std::exp2(d.uniform(0.0, 32.0)));
    return d.sign() > 0 ? 1.0 + m * 0x1p-52 : 1.0 - m * 0x1p-53;
}

// One or the other, by a draw.
double over_the_binades_or_next_to_one(Draw& d) { return (d.engine() & 1) != 0 ? over_the_binades(d) : next_to_one(d); }

// The bound pow_from_log.c derives for a pair, in ulps: 1/2 + E, or 1 + E
// where E >= 1, with E = 2^-12 + 2^53 times the pair's proven error times
// |y|, the smaller of |y| 2^-70.21 and, for x in (1/2, 2), |y ln x| 2^-62.36.
double derived_bound(Pair p) {
    double exponent_error = std::fabs(p.y) * std::exp2(oracle::proven_absolute_bound_log2);
    if (p.x > 0.5 && p.x < 2.0)
        exponent_error =
            std::fmin(exponent_error, std::fabs(p.y * std::log(p.x)) * std::exp2(oracle::proven_relative_bound_log2));
    const double e = 0x1p-12 + 0x1p53 * exponent_error;
    return e < 1 ? 0.5 + e : 1 + e;
}

struct Measured {
    const char* name;
    double (*function)(double, double);
    double worst = 0;
    Pair at{};
};

// The three ways to x^y measured over groups of pairs: a row of worst errors
// per group, then each one's worst and the pair that gave it.
class Measurement {
  public:
    Measurement() {
        std::printf("%-58s %6s %13s %16s %16s\n", "worst error in ulps against MPFR", "pairs", functions_[0].name,
                    functions_[1].name, functions_[2].name);
    }

    void add(Pair p) {
        ++group_pairs_;
        for (int f = 0; f < 3; ++f) {
            const double ulps = oracle.error_in_ulps(functions_[f].function(p.x, p.y));
            group_worst_[f] = std::fmax(group_worst_[f], ulps);
            if (ulps > functions_[f].worst) {
                functions_[f].worst = ulps;
                functions_[f].at = p;
            }
            if (f == 0) check_against_bound(p, ulps);
        }
    }

    void end_group(const char* name) {
        std::printf("%-58s %6d %13.4f %16.1f %16.4f\n", name, group_pairs_, group_worst_[0], group_worst_[1],
                    group_worst_[2]);
        group_pairs_ = 0;
        for (double& w : group_worst_) w = 0;
    }

    // Prints each function's worst, and checks pow_from_log against 1 ulp
    // and its derived bound, and exp(y * log(x)) against 100 times as much.
    void report_and_check() const {
        for (const Measured& f : functions_)
            std::printf("worst of %s: %.4f ulps at x = %a, y = %a\n", f.name, f.worst, f.at.x, f.at.y);
        const Measured& example = functions_[0];
        std::printf("bound derived in pow_from_log.c: 1/2 + E ulps (1 + E where E >= 1), E = 2^-12 + min(|y| 2^%.2f, "
                    "|y ln x| 2^%.2f): %.4f at the worst pair; the largest, %.4f, at x = %a, y = %a (error %.4f)\n",
                    53 + oracle::proven_absolute_bound_log2, 53 + oracle::proven_relative_bound_log2,
                    derived_bound(example.at), largest_bound_, largest_bound_at_.x, largest_bound_at_.y,
                    error_at_largest_bound_);
        EXPECT_LE(example.worst, 1.0) << "pow_from_log(" << std::hexfloat << example.at.x << ", " << example.at.y
                                      << ")";
        EXPECT_FALSE(any_beyond_bound_) << "pow_from_log(" << std::hexfloat << beyond_bound_.x << ", "
                                        << beyond_bound_.y << ") is beyond the bound its comment derives";
        EXPECT_GE(functions_[1].worst, 100 * example.worst) << "exp(y * log(x)) is not 100 times worse";
    }

    PowOracle oracle;

  private:
    void check_against_bound(Pair p, double ulps) {
        const double bound = derived_bound(p);
        if (ulps > bound && !any_beyond_bound_) {
            any_beyond_bound_ = true;
            beyond_bound_ = p;
        }
        if (bound > largest_bound_) {
            largest_bound_ = bound;
            largest_bound_at_ = p;
            error_at_largest_bound_ = ulps;
        }
    }

    Measured functions_[3] = {{"pow_from_log", pow_from_log},
                              {"exp(y * log(x))", [](double x, double y) { return std::exp(y * std::log(x)); }},
                              {"pow (C library)", [](double x, double y) { return std::pow(x, y); }}};
    double group_worst_[3] = {};
    int group_pairs_ = 0;
    bool any_beyond_bound_ = false;
    Pair beyond_bound_{};
    double largest_bound_ = 0, error_at_largest_bound_ = 0;
    Pair largest_bound_at_{};
};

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

TEST(PowExample, WithinAnUlpWhereOneDoubleLosesHundreds) {
    Measurement m;
    unsigned seed = 20;
    for (const Group& group : groups) {
        Draw d{std::mt19937_64(seed++)};
        for (int i = 0; i < group.count; ++i) {
            const double x = group.draw_x(d);
            const Pair p{x, group.draw_product(d) / std::log(x)};
            if (m.oracle.set(p.x, p.y)) m.add(p);
        }
        m.end_group(group.name);
    }
    m.report_and_check();
}

// Pairs whose x^y is 2^k (1 + d), 0 < |d| < 2^-45: each draw takes x, k and
// |d| (from 2^-56 to 2^-45 on a logarithmic scale), and for d of each sign
// the y nearest to giving it, or the nearest of the next 2 binary64 values
// on either side whose x^y is within 2^-45 on that side of 2^k. One ulp of y
// moves x^y by up to |y ln x| 2^-52, 2^-42.5 at most: where y ln x is in the
// hundreds, most such windows hold no x^y, and the draw adds no pair there.
struct EdgeGroup {
    const char* name;
    int count;
    double (*draw_x)(Draw&);
    int lowest_k, highest_k;
};

// 2^k from 2^-1009 (y ln x = -699.4, the range's lower end) to 2^1023
// (y ln x = 709.09, the last power of two below overflow).
const EdgeGroup edge_groups[] = {
    {"2^k (1 +- d), k from -1009 to 1023; x over the binades", 6000, over_the_binades, -1009, 1023},
    {"2^k (1 +- d), k from -1009 to 1023; x = 1 +- m 2^-52", 6000, next_to_one, -1009, 1023},
    {"2^k (1 +- d), k from 1014 to 1023, next to overflow", 4000, over_the_binades_or_next_to_one, 1014, 1023},
    {"2^k (1 +- d), k from -1009 to -1000, the low end", 4000, over_the_binades_or_next_to_one, -1009, -1000},
};

TEST(PowExample, WithinAnUlpJustBelowAndAbovePowersOfTwo) {
    Measurement m;
    // x^y = 2^-517 (1 - 2^-45.3): exp(t_high) + exp(t_high) t_low, without
    // exp's error taken out, is 1.48 ulps away.
    const Pair directed{0x1.73e3b66c38c7cp-32, 0x1.06ed2bdfd6f9fp+4};
    ASSERT_TRUE(m.oracle.set(directed.x, directed.y));
    m.add(directed);
    m.end_group("x = 0x1.73e3b66c38c7cp-32, y = 0x1.06ed2bdfd6f9fp+4");
    unsigned seed = 40;
    for (const EdgeGroup& group : edge_groups) {
        Draw d{std::mt19937_64(seed++)};
        for (int i = 0; i < group.count; ++i) {
            const double x = group.draw_x(d);
            const int k = d.integer(group.lowest_k, group.highest_k);
            const double size = std::exp2(d.uniform(-56.0, -45.0));
            for (const double side : {-1.0, 1.0}) {
                const double nearest = m.oracle.exponent_for(x, k, side * size);
                // nearest, then 1 and 2 binary64 values above it and below it
                const double candidates[] = {nearest, std::nextafter(nearest, HUGE_VAL),
                                             std::nextafter(nearest, -HUGE_VAL),
                                             std::nextafter(std::nextafter(nearest, HUGE_VAL), HUGE_VAL),
                                             std::nextafter(std::nextafter(nearest, -HUGE_VAL), -HUGE_VAL)};
                for (const double y : candidates) {
                    if (!m.oracle.set(x, y)) continue;
                    const double relative = m.oracle.relative_to_power_of_two(k);
                    if (side * relative > 0 && std::fabs(relative) < 0x1p-45) {
                        m.add({x, y});
                        break;
                    }
                }
            }
        }
        m.end_group(group.name);
    }
    m.report_and_check();
}

}  // namespace
