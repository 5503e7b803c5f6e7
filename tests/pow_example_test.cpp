// examples/pow's pow_from_log, its own source compiled into this test,
// against x^y from MPFR at 256 bits, beside the two ways a caller without
// the pair has: exp(y * log(x)) and the C library's pow. Pairs (x, y) from
// fixed random seeds, in groups: x over the binades where |ln x| < 256 with
// |y ln x| < 700, x next to 1 with y up to about 2^62 (y ln x still tens or
// hundreds), y ln x next to the overflow threshold, and at the lower end of
// the normal results, down to 2^-1022 (y ln x = -708.39), where the example
// scales its exponential by 2^128. Then the binade edges, where an error of
// exp counts twice if it is not taken back out: pairs whose x^y lies within
// 2^-45 (relative) below or above a power of two 2^k, k over the range, at
// its low end and next to overflow, x over the binades and next to 1. Then
// the range's ends: subnormal results, underflow to zero and overflow, with
// x negative and y an integer as well; rows whose bits are recorded; and
// the constants of pow_from_log.c against MPFR.
//
// The error of a result r is |r - x^y| / ulp(x^y), ulp(x^y) = 2^(e-52) for
// 2^e <= |x^y| < 2^(e+1), the spacing of the doubles around x^y (just below
// 2^k, half that of the binade above); from 2^1024 on, 2^971, with +-inf
// counted as +-2^1024; below 2^-1022, 2^-1074, the spacing of the subnormal
// numbers (and 0). The bound the example's comment derives is 1/2 + E ulps
// (1 + E where E >= 1) where x^y is normal, and 1/2 + (1/2 + E) / 2 below;
// where x^y rounds to +-inf, +-inf is right too (C's pow value), and every
// zero must have x^y's sign. The tests print each function's worst error and
// the pair that gave it, and fail if pow_from_log's exceeds 1 ulp where the
// comment says it does not or the bound its comment derives at any pair, or
// if exp(y * log(x))'s is not at least 100 times as large.

#include "log_oracle.h"
#include "pow_from_log.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <string>

namespace {

// x^y at the oracle's precision, errors against it, and pairs whose x^y
// lies next to a power of two.
class PowOracle {
  public:
    PowOracle() {
        mpfr_inits2(53, x_, y_, smallest_normal_, largest_, static_cast<mpfr_ptr>(nullptr));
        mpfr_inits2(oracle::reference_bits, exact_, scratch_, ln_x_, ln2_, static_cast<mpfr_ptr>(nullptr));
        mpfr_set_d(smallest_normal_, DBL_MIN, MPFR_RNDN);
        mpfr_set_d(largest_, DBL_MAX, MPFR_RNDN);
        mpfr_const_log2(ln2_, MPFR_RNDN);
    }
    ~PowOracle() {
        mpfr_clears(x_, y_, smallest_normal_, largest_, exact_, scratch_, ln_x_, ln2_, static_cast<mpfr_ptr>(nullptr));
    }
    PowOracle(const PowOracle&) = delete;
    PowOracle& operator=(const PowOracle&) = delete;

    // Sets x^y; whether it is a normal binary64 number (in magnitude).
    bool set(double x, double y) {
        mpfr_set_d(x_, x, MPFR_RNDN);  // exact
        mpfr_set_d(y_, y, MPFR_RNDN);  // exact
        mpfr_pow(exact_, x_, y_, MPFR_RNDN);
        return mpfr_cmpabs(exact_, smallest_normal()) >= 0 && mpfr_cmpabs(exact_, largest()) <= 0;
    }

    // |result - x^y| in the unit of the bound (see the top): ulps of x^y
    // where |x^y| >= 2^-1022 (MPFR's exponent e puts x^y in [2^(e-1), 2^e):
    // its ulp is 2^(e-53), and 2^971 from 2^1024 on, +-inf counted as
    // +-2^1024), 2^-1074 below. +inf for a NaN result. Where x^y is beyond
    // MPFR's exponent range (3^(2^53) is e^(9.9 10^15)), only an infinity
    // of its sign is right: 0 for that, +inf for anything else.
    double error(double result) {
        if (std::isnan(result)) return INFINITY;
        if (mpfr_inf_p(exact_)) return std::isinf(result) && std::signbit(result) == negative() ? 0 : INFINITY;
        if (std::isinf(result)) mpfr_set_si_2exp(scratch_, result > 0 ? 1 : -1, 1024, MPFR_RNDN);  // exact
        else mpfr_set_d(scratch_, result, MPFR_RNDN);                                                // exact
        mpfr_sub(scratch_, exact_, scratch_, MPFR_RNDN);
        const long scale = below_normal() ? 1074 : 53 - std::min<long>(mpfr_get_exp(exact_), 1024);
        mpfr_mul_2si(scratch_, scratch_, scale, MPFR_RNDN);  // exact
        return std::fabs(mpfr_get_d(scratch_, MPFR_RNDN));
    }
    bool below_normal() const { return mpfr_cmpabs(exact_, smallest_normal()) < 0; }
    bool negative() const { return mpfr_sgn(exact_) < 0; }
    // Whether x^y rounds to +-inf: |x^y| >= 2^1024 - 2^970, the midpoint
    // between the largest double and 2^1024, which rounds to even, 2^1024.
    bool overflows() {
        mpfr_set_si_2exp(scratch_, 1, 1024, MPFR_RNDN);
        mpfr_sub(scratch_, scratch_, largest(), MPFR_RNDN);
        mpfr_div_2ui(scratch_, scratch_, 1, MPFR_RNDN);
        mpfr_add(scratch_, scratch_, largest(), MPFR_RNDN);  // all exact
        return mpfr_cmpabs(exact_, scratch_) >= 0;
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
    mpfr_srcptr smallest_normal() const { return smallest_normal_; }
    mpfr_srcptr largest() const { return largest_; }

    mpfr_t x_, y_, smallest_normal_, largest_, exact_, scratch_, ln_x_, ln2_;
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

// The bound pow_from_log.c derives for a pair, in the unit of error(): with
// E = 2^-12 + 2^53 times the pair's proven error times |y|, the smaller of
// |y| 2^-70.21 and, for |x| in (1/2, 2), |y ln |x|| 2^-62.36: 1/2 + E, or
// 1 + E where E >= 1, where x^y is normal; below 2^-1022, z's error scaled
// (at most half of that) and the last rounding's 1/2.
double derived_bound(Pair p, bool below_normal) {
    const double x = std::fabs(p.x);
    double exponent_error = std::fabs(p.y) * std::exp2(oracle::proven_absolute_bound_log2);
    if (x > 0.5 && x < 2.0)
        exponent_error =
            std::fmin(exponent_error, std::fabs(p.y * std::log(x)) * std::exp2(oracle::proven_relative_bound_log2));
    const double e = 0x1p-12 + 0x1p53 * exponent_error;
    const double normal = e < 1 ? 0.5 + e : 1 + e;
    return below_normal ? 0.5 + normal / 2 : normal;
}

// Whether a result of pow_from_log, whose error() is ulps, is what its
// comment says against the x^y set last: within the derived bound, or +-inf
// where x^y rounds to +-inf; and a zero or an infinity of x^y's sign.
bool as_its_comment_says(PowOracle& oracle, Pair p, double result, double ulps) {
    if (result == 0 && std::signbit(result) != oracle.negative()) return false;
    return ulps <= derived_bound(p, oracle.below_normal()) || (std::isinf(result) && oracle.overflows() &&
                                                               std::signbit(result) == oracle.negative());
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
        std::printf("%-58s %6s %13s %16s %16s\n", "worst error against MPFR (see the top)", "pairs", functions_[0].name,
                    functions_[1].name, functions_[2].name);
    }

    void add(Pair p) {
        ++group_pairs_;
        for (int f = 0; f < 3; ++f) {
            const double result = functions_[f].function(p.x, p.y);
            // (Where x^y overflows, an infinite result of its sign is C's value, not an error.)
            double ulps = oracle.error(result);
            if (std::isinf(result) && oracle.overflows() && std::signbit(result) == oracle.negative()) ulps = 0;
            group_worst_[f] = std::fmax(group_worst_[f], ulps);
            if (ulps > functions_[f].worst) {
                functions_[f].worst = ulps;
                functions_[f].at = p;
            }
            if (f == 0) check_against_bound(p, result, ulps);
        }
    }

    void end_group(const char* name) {
        std::printf("%-58s %6d %13.4f %16.1f %16.4f\n", name, group_pairs_, group_worst_[0], group_worst_[1],
                    group_worst_[2]);
        group_pairs_ = 0;
        for (double& w : group_worst_) w = 0;
    }

    // Prints each function's worst, and checks pow_from_log against its
    // derived bound, and (within_an_ulp) against 1 ulp, with exp(y * log(x))
    // against 100 times as much.
    void report_and_check(bool within_an_ulp) const {
        for (const Measured& f : functions_)
            std::printf("worst of %s: %.4f at x = %a, y = %a\n", f.name, f.worst, f.at.x, f.at.y);
        const Measured& example = functions_[0];
        std::printf("bound derived in pow_from_log.c, 1/2 + E (1 + E where E >= 1; below 2^-1022, "
                    "1/2 + (1/2 + E) / 2), E = 2^-12 + min(|y| 2^%.2f, |y ln x| 2^%.2f): the largest, %.4f, "
                    "at x = %a, y = %a (error %.4f)\n",
                    53 + oracle::proven_absolute_bound_log2, 53 + oracle::proven_relative_bound_log2, largest_bound_,
                    largest_bound_at_.x, largest_bound_at_.y, error_at_largest_bound_);
        EXPECT_FALSE(any_beyond_bound_) << "pow_from_log(" << std::hexfloat << beyond_bound_.x << ", "
                                        << beyond_bound_.y << ") is not what its comment derives";
        if (!within_an_ulp) return;
        EXPECT_LE(example.worst, 1.0) << "pow_from_log(" << std::hexfloat << example.at.x << ", " << example.at.y
                                      << ")";
        EXPECT_GE(functions_[1].worst, 100 * example.worst) << "exp(y * log(x)) is not 100 times worse";
    }

    PowOracle oracle;

  private:
    void check_against_bound(Pair p, double result, double ulps) {
        if (!as_its_comment_says(oracle, p, result, ulps) && !any_beyond_bound_) {
            any_beyond_bound_ = true;
            beyond_bound_ = p;
        }
        const double bound = derived_bound(p, oracle.below_normal());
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
// about t (for negative x, y = t / ln |x| to an integer, and x = -|x|); one
// draw a statement, so that the pairs do not depend on the order a compiler
// evaluates operands in.
struct Group {
    const char* name;
    int count;
    double (*draw_x)(Draw&);
    double (*draw_product)(Draw&);
    bool negative_x = false;
};

// The pairs of a group, each measured where keep(oracle has x^y normal)
// holds.
template <class Keep>
void measure_groups(Measurement& m, const Group* groups, std::size_t count, unsigned seed, const Keep& keep) {
    for (const Group& group : std::span(groups, count)) {
        Draw d{std::mt19937_64(seed++)};
        for (int i = 0; i < group.count; ++i) {
            const double x = group.draw_x(d);
            const double t = group.draw_product(d);
            const Pair p = group.negative_x ? Pair{-x, std::round(t / std::log(x))} : Pair{x, t / std::log(x)};
            if (keep(m.oracle.set(p.x, p.y))) m.add(p);
        }
        m.end_group(group.name);
    }
}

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
    {"y ln x from -700 to -699", 10000, over_the_binades, [](Draw& d) { return d.uniform(-700.0, -699.0); }},
    {"y ln x from -708.4 to -680, x^y scaled by 2^128", 10000, over_the_binades_or_next_to_one,
     [](Draw& d) { return d.uniform(-708.4, -680.0); }},
};

TEST(PowExample, WithinAnUlpWhereOneDoubleLosesHundreds) {
    Measurement m;
    measure_groups(m, groups, std::size(groups), 20, [](bool normal) { return normal; });
    m.report_and_check(true);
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

// 2^k from 2^-1022 (y ln x = -708.4, the least normal number) to 2^1023
// (y ln x = 709.09, the last power of two below overflow).
const EdgeGroup edge_groups[] = {
    {"2^k (1 +- d), k from -1022 to 1023; x over the binades", 6000, over_the_binades, -1022, 1023},
    {"2^k (1 +- d), k from -1022 to 1023; x = 1 +- m 2^-52", 6000, next_to_one, -1022, 1023},
    {"2^k (1 +- d), k from 1014 to 1023, next to overflow", 4000, over_the_binades_or_next_to_one, 1014, 1023},
    {"2^k (1 +- d), k from -1022 to -1000, the low end", 4000, over_the_binades_or_next_to_one, -1022, -1000},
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
    m.report_and_check(true);
}

// The range's ends: subnormal results, y ln x from -745.13 (x^y = 2^-1075,
// below which it rounds to 0) to -708.39 (2^-1022); underflow to zero,
// beyond -745.13, through the scaled result and beyond t_high = -746
// directly; overflow beyond 709.78, through the scaled result up to t_high
// = 710 and directly beyond; and x negative with y an integer, over all of
// them (x^y of the sign of x for y odd). Each against its bound, or C's
// value +-0 or +-inf, its sign included.
const Group end_groups[] = {
    {"y ln x from -745.2 to -708.4, x^y subnormal", 20000, over_the_binades_or_next_to_one,
     [](Draw& d) { return d.uniform(-745.2, -708.4); }},
    {"y ln x from -746.5 to -745, x^y near 2^-1075", 10000, over_the_binades_or_next_to_one,
     [](Draw& d) { return d.uniform(-746.5, -745.0); }},
    {"y ln x from -2000 to -746", 5000, over_the_binades_or_next_to_one,
     [](Draw& d) { return d.uniform(-2000.0, -746.0); }},
    {"y ln x from 709.78 to 710.5, x^y near overflow", 10000, over_the_binades_or_next_to_one,
     [](Draw& d) { return d.uniform(709.78, 710.5); }},
    {"y ln x from 710 to 2000", 5000, over_the_binades_or_next_to_one,
     [](Draw& d) { return d.uniform(710.0, 2000.0); }},
    {"x < 0, y an integer, y ln |x| from -760 to 720", 20000, over_the_binades_or_next_to_one,
     [](Draw& d) { return d.uniform(-760.0, 720.0); }, true},
};

TEST(PowExample, CValuesAndSignsAtTheRangesEnds) {
    Measurement m;
    measure_groups(m, end_groups, std::size(end_groups), 60, [](bool) { return true; });
    m.report_and_check(false);
}

// Rows of pow_from_log's results, bit for bit, each range of its comment
// among them: made by running the example (glibc 2.36's exp, the example
// built without contraction), and checked once against a literal rendering
// of the comment's steps, every binary64 operation done in MPFR at 53 bits
// with binary64's exponent range (every step the comment calls exact was,
// and all 42 results agreed); here, each is also held against MPFR's x^y
// and the derived bound. The results depend on exp only through the residual
// r, to 2^-17 ulp: a C library whose exp rounds otherwise gives the same
// bits but perhaps for the first two rows of the second group, 2^-18.4 and
// 2^-20.2 ulp off a midpoint between two doubles (the others are 2^-16.6
// off or more, most 2^-8 or more).
struct Row {
    double x, y;
    std::uint64_t result;
};
const Row rows[] = {
    // where |ln x| >= 0.6: 2^1000 (main.c), sqrt 10, 3^76, a pair whose x^y is just
    // below a power of two (1.48 ulps away without exp's error taken out), and
    // the two pairs nearest |ln x| = 256
    {0x1p+1, 0x1.f4p+9, 0x7E70000000000000},  // 0x1p+1000
    {0x1.4p+3, 0x1p-1, 0x40094C583ADA5B53},  // 0x1.94c583ada5b53p+1
    {0x1.8p+1, 0x1.3p+6, 0x4775F719AA939317},  // 0x1.5f719aa939317p+120
    {0x1.73e3b66c38c7cp-32, 0x1.06ed2bdfd6f9fp+4, 0x1F9FFFFFFFFFFF2A},  // 0x1.fffffffffff2ap-518
    {0x1.fp+368, 0x1.4p+1, 0x7994E69F1E138FD8},  // 0x1.4e69f1e138fd8p+922
    {0x1.02p-369, -0x1.e666666666666p+0, 0x6BC0E58D108EF93A},  // 0x1.0e58d108ef93ap+701
    // pairs within 2^-15 ulp of a midpoint between two doubles, where the
    // steps' smallest roundings decide: the first moves if y is split 27/26
    // rather than 26/27; the worst pairs of the tests above
    {0x1.835b3c3c422bap+123, -0x1.f312cbd60fe43p+2, 0x03B22C8F682A80B6},  // 0x1.22c8f682a80b6p-964
    {0x1.17b52037b59cap-250, 0x1.02a8c3b876092p+2, 0x00D17E666B84CBE3},  // 0x1.17e666b84cbe3p-1010
    {0x1.c76c4770c4db6p-49, -0x1.d7ac5b88e36c9p+2, 0x561FFFFFFFFFFF92},  // 0x1.fffffffffff92p+354
    // x next to 1, y up to 2^56, where the pair's relative bound holds: the
    // second moves if ln2_low is cut to 33 bits; the two pairs whose derived
    // bound is the largest; the C library's worst pair; x = 1.5
    {0x1.ffffffbae8b71p-1, -0x1.1930486653889p+36, 0x76AD6656E7B8844C},  // 0x1.d6656e7b8844cp+875
    {0x1.000000000001ep+0, -0x1.754e60cba5599p+56, 0x00D236BF56EDA732},  // 0x1.236bf56eda732p-1010
    {0x1.0000000000021p+0, 0x1.57cd0e7026836p+56, 0x7FE0000000000039},  // 0x1.0000000000039p+1023
    {0x1.fffffb5e59428p-1, 0x1.8f6483e3514fdp+30, 0x2B15634FD525A61D},  // 0x1.5634fd525a61dp-334
    {0x1.8p+0, 0x1.1p+10, 0x67B5B192ED991513},  // 0x1.5b192ed991513p+636
    // next to overflow, scaled by 2^-64 (t_high > 709): 2^1023.5, 2^1024
    // (1 - 2^-43 ln 2), then 2^1024 and the largest double to 1 + 2^-30,
    // which round to inf, and 10^400, beyond t_high = 710
    {0x1p+1, 0x1.ffcp+9, 0x7FE6A09E667F3BCD},  // 0x1.6a09e667f3bcdp+1023
    {0x1p+1, 0x1.fffffffffffffp+9, 0x7FEFFFFFFFFFFD3A},  // 0x1.ffffffffffd3ap+1023
    {0x1p+1, 0x1p+10, 0x7FF0000000000000},  // inf
    {0x1.fffffffffffffp+1023, 0x1.0000000036e2fp+0, 0x7FF0000000000000},  // inf
    {0x1.4p+3, 0x1.9p+8, 0x7FF0000000000000},  // inf
    // at the low end of the normal results, scaled by 2^128 below t_high =
    // -680: 2^-1022, 2^-1021.5, 2^-1000.3, 2^-982; 2^-980, not scaled
    {0x1p+1, -0x1.ffp+9, 0x0010000000000000},  // 0x1p-1022
    {0x1p-1, 0x1.fecp+9, 0x0016A09E667F3BCD},  // 0x1.6a09e667f3bcdp-1022
    {0x1p+1, -0x1.f413333333333p+9, 0x016CD70B35CD63EC},  // 0x1.cd70b35cd63ecp-1001
    {0x1p+1, -0x1.ebp+9, 0x0290000000000000},  // 0x1p-982
    {0x1p+1, -0x1.eap+9, 0x02B0000000000000},  // 0x1p-980
    // subnormal: 2^-1074, 2^-1060.3, the pair whose two roundings (z's and
    // the scaling's) came to 0.7475 of 2^-1074, and 2^-1073.5
    {0x1p+1, -0x1.0c8p+10, 0x0000000000000001},  // 0x0.0000000000001p-1022
    {0x1p+1, -0x1.0913333333333p+10, 0x00000000000033FC},  // 0x0.00000000033fcp-1022
    {0x1.78b6e2802c11p+84, -0x1.830ad5599ec9bp+3, 0x0009AAA2DB987164},  // 0x0.9aaa2db987164p-1022
    {0x1p-1, 0x1.0c6p+10, 0x0000000000000001},  // 0x0.0000000000001p-1022
    // underflowing to 0: 2^-1435.4 (beyond t_high = -746), 2^-1075.5,
    // 0.9^7080 (e^-745.96, scaled), 2^-1077
    {0x1p-109, 0x1.3p+4, 0x0000000000000000},  // 0x0p+0
    {0x1p+1, -0x1.0cep+10, 0x0000000000000000},  // 0x0p+0
    {0x1.ccccccccccccdp-1, 0x1.ba8p+12, 0x0000000000000000},  // 0x0p+0
    {0x1p+1, -0x1.0d4p+10, 0x0000000000000000},  // 0x0p+0
    // x negative, y an integer: -8, -2^1023, -inf, -0 (y odd, beyond t_high =
    // -746 either way), -2^-1073, +inf (y = 2^53, even), and two of the sizes
    // the others test
    {-0x1p+1, 0x1.8p+1, 0xC020000000000000},  // -0x1p+3
    {-0x1p+1, 0x1.ff8p+9, 0xFFE0000000000000},  // -0x1p+1023
    {-0x1p+1, 0x1.004p+10, 0xFFF0000000000000},  // -inf
    {-0x1p+1, -0x1.0d4p+10, 0x8000000000000000},  // -0x0p+0
    {-0x1p-1, 0x1.0d4p+10, 0x8000000000000000},  // -0x0p+0
    {-0x1p+1, -0x1.0c4p+10, 0x8000000000000002},  // -0x0.0000000000002p-1022
    {-0x1.8p+1, 0x1p+53, 0x7FF0000000000000},  // inf
    {-0x1.00000004p+0, 0x1.0000000004p+38, 0xD7041C7A602C3BBC},  // -0x1.41c7a602c3bbcp+369
    {-0x1.fffff13621c8ap-1, 0x1.944d2e08p+29, 0x9E3D71DAF264E3FE},  // -0x1.d71daf264e3fep-540
    // where |ln x| >= 256, outside the bound (bits only)
    {0x1p-1000, 0x1p-1, 0x20B0000000000000},  // 0x1p-500
};

TEST(PowExample, RecordedRowsBitForBitAndWithinTheBound) {
    PowOracle oracle;
    for (const Row& row : rows) {
        const double got = pow_from_log(row.x, row.y);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(got), row.result)
            << std::hexfloat << "pow_from_log(" << row.x << ", " << row.y << ") = " << got << ", recorded "
            << std::bit_cast<double>(row.result);
        if (std::fabs(std::log(std::fabs(row.x))) >= 256) continue;
        oracle.set(row.x, row.y);
        const double recorded = std::bit_cast<double>(row.result);
        const double error = oracle.error(recorded);
        EXPECT_TRUE(as_its_comment_says(oracle, {row.x, row.y}, recorded, error))
            << std::hexfloat << "x = " << row.x << ", y = " << row.y << ": the recorded " << recorded << " is "
            << std::defaultfloat << error << " from x^y, beyond the bound "
            << derived_bound({row.x, row.y}, oracle.below_normal());
    }
}

// A constant of pow_from_log.c, as its source writes it (static const
// double name = hex float;); NaN where it is not there.
double constant_in_source(const char* name) {
    std::ifstream in(EXTLOG_POW_EXAMPLE_SOURCE);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string declaration = std::string("static const double ") + name + " = ";
    const std::size_t at = text.find(declaration);
    return at == std::string::npos ? NAN : std::strtod(text.c_str() + at + declaration.size(), nullptr);
}

// The constants of pow_from_log.c against what its comments say of them:
// ln2_high ln 2 rounded toward zero to 42 significant bits (so its low 11
// fraction bits clear, and m ln2_high exact for |m| < 2^11), ln2_low the
// rest rounded to nearest, the two within 2^-102 of ln 2; inverse_ln2 1/ln 2
// rounded; beyond t_high = overflowing, x^y = e^(t_high + t_low) with
// |t_low| <= 2^-44 is above 2^1024.3, and beyond underflowing below 2^-1076.
TEST(PowExample, ConstantsAreWhatItsCommentsSay) {
    const double ln2_high = constant_in_source("ln2_high"), ln2_low = constant_in_source("ln2_low"),
                 inverse_ln2 = constant_in_source("inverse_ln2"), overflowing = constant_in_source("overflowing"),
                 underflowing = constant_in_source("underflowing");
    mpfr_t ln2, value, cut;
    mpfr_inits2(oracle::reference_bits, ln2, value, static_cast<mpfr_ptr>(nullptr));
    mpfr_init2(cut, 42);
    mpfr_const_log2(ln2, MPFR_RNDN);
    mpfr_set(cut, ln2, MPFR_RNDZ);
    EXPECT_EQ(ln2_high, mpfr_get_d(cut, MPFR_RNDN)) << std::hexfloat << ln2_high;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(ln2_high) & 0x7FF, 0u);
    mpfr_sub_d(value, ln2, ln2_high, MPFR_RNDN);  // exact
    EXPECT_EQ(ln2_low, mpfr_get_d(value, MPFR_RNDN)) << std::hexfloat << ln2_low;
    mpfr_sub_d(value, value, ln2_low, MPFR_RNDN);  // exact
    EXPECT_LE(std::fabs(mpfr_get_d(value, MPFR_RNDN)), 0x1p-102) << "ln 2 - ln2_high - ln2_low";
    mpfr_ui_div(value, 1, ln2, MPFR_RNDN);
    EXPECT_EQ(inverse_ln2, mpfr_get_d(value, MPFR_RNDN)) << std::hexfloat << inverse_ln2;
    // log2 e^t = t / ln 2
    mpfr_set_d(value, overflowing - 0x1p-44, MPFR_RNDN);  // exact
    mpfr_div(value, value, ln2, MPFR_RNDN);
    EXPECT_GT(mpfr_get_d(value, MPFR_RNDN), 1024.3) << "log2 x^y beyond t_high = " << overflowing;
    mpfr_set_d(value, underflowing + 0x1p-44, MPFR_RNDN);  // exact
    mpfr_div(value, value, ln2, MPFR_RNDN);
    EXPECT_LT(mpfr_get_d(value, MPFR_RNDN), -1076) << "log2 x^y beyond t_high = " << underflowing;
    mpfr_clears(ln2, value, cut, static_cast<mpfr_ptr>(nullptr));
}

}  // namespace
