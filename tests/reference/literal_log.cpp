// The steps, as the algorithm states them:
//    1. k = logb(x), y = ldexp(x, -k)
//    2. if k = -1022: k2 = logb(y), y = ldexp(y, -k2), k = k2 - 1022
//    3. j = trunc((y - 1) * 128 + 0.5)
//    4. F = j * 0.0078125 + 1, d = y - F
//    5. r = 1 / ((F + F) + d)
//    6. s = (d + d) * r, w = s * s
//    7. p = (s * w) * ((((w * c4 + c3) * w) + c2) * w + c1)
//    8. s1 = (s + 513) - 513, or trunc26(s) near 1
//    9. e = d - F * s1, s2 = ((e + e) - s1 * d) * r
//   10. h = (k * high[128] + high[j]) + s1, or s1 near 1
//   11. t = k * low[128] + ((s2 + low[j]) + p), or s2 + p near 1
//   12. high = trunc26(h + t), low = (h - high) + t
// "Near 1" is k = j = 0 (x in [1, 1 + 2^-8)) and k = -1, j = 128 (x in
// [1 - 2^-9, 1)), where k ln 2 + ln F is exactly zero.
//
// The tables follow their rule, computed here with MPFR: high[j] is
// ln(1 + j/128) rounded to nearest to 39 bits, low[j] the remainder rounded
// to nearest binary64, except in the rows whose encodings are fixed below.

#include "literal_log.h"

#include <mpfr.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace literal {
namespace {

double from_encoding(std::uint64_t bits) { return std::bit_cast<double>(bits); }

const double c1 = from_encoding(0x3FB55555555554E6);
const double c2 = from_encoding(0x3F89999999BAC6D3);
const double c3 = from_encoding(0x3F62492307F1519E);
const double c4 = from_encoding(0x3F3C8034C85DFFF0);
const double bias = from_encoding(0x4080080000000000);  // 513
const double one_128th = 0.0078125;

// One rounded binary64 operation each: the result is stored to a volatile
// double, so that no compiler fuses it with the next operation or keeps it
// in a wider register.
double add(double a, double b) { volatile double r = a + b; return r; }
double sub(double a, double b) { volatile double r = a - b; return r; }
double mul(double a, double b) { volatile double r = a * b; return r; }
double div(double a, double b) { volatile double r = a / b; return r; }

// The 27 low bits of the encoding cleared: the low 32-bit word ANDed with
// 0xF8000000, the high word kept.
double truncate_to_26_bits(double v) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    const std::uint64_t high_word = bits >> 32, low_word = bits & 0xFFFFFFFF;
    return from_encoding(high_word << 32 | (low_word & 0xF8000000));
}

struct Row {
    std::size_t j;
    std::uint64_t high;
    std::uint64_t low;
};

// The rows whose encodings are given with the algorithm.
constexpr Row fixed_rows[] = {
    {0, 0x0000000000000000, 0x0000000000000000},   {1, 0x3F7FE02A6B108000, 0xBCF87703C896FC68},
    {2, 0x3F8FC0A8B0FC0000, 0x3CDF1E7CF6D3A699},   {30, 0x3FCAF3C94E80C000, 0xBCBA4E633FCD8FF1},
    {64, 0x3FD9F323ECBF8000, 0x3D584BF2B68D766F},  {127, 0x3FE60E32F4478000, 0x3D51B194F912B416},
    {128, 0x3FE62E42FEFA4000, 0xBD48432A1B0E2634},
};

struct Tables {
    std::array<double, 129> high{}, low{};
};

Tables make_tables() {
    Tables t;
    mpfr_t ln_f, high_39, remainder;
    mpfr_inits2(600, ln_f, remainder, static_cast<mpfr_ptr>(nullptr));
    mpfr_init2(high_39, 39);
    for (std::size_t j = 1; j <= 128; ++j) {
        mpfr_set_ui(ln_f, 128 + j, MPFR_RNDN);
        mpfr_div_ui(ln_f, ln_f, 128, MPFR_RNDN);  // exact
        mpfr_log(ln_f, ln_f, MPFR_RNDN);
        mpfr_set(high_39, ln_f, MPFR_RNDN);
        mpfr_sub(remainder, ln_f, high_39, MPFR_RNDN);  // exact
        t.high[j] = mpfr_get_d(high_39, MPFR_RNDN);     // exact: 39 bits
        t.low[j] = mpfr_get_d(remainder, MPFR_RNDN);
    }
    mpfr_clears(ln_f, high_39, remainder, static_cast<mpfr_ptr>(nullptr));
    // The constants MPFR cached for this thread (ln 2), which it keeps per
    // thread: the first caller may be a worker thread, whose end would leak them.
    mpfr_free_cache2(MPFR_FREE_LOCAL_CACHE);
    for (const Row& row : fixed_rows) {
        if (std::bit_cast<std::uint64_t>(t.high[row.j]) != row.high) {
            std::fprintf(stderr, "literal reference: the rule gives high[%zu] = %a, not the fixed encoding\n", row.j,
                         t.high[row.j]);
            std::abort();
        }
        t.low[row.j] = from_encoding(row.low);
    }
    return t;
}

const Tables& tables() {
    static const Tables t = make_tables();
    return t;
}

}  // namespace

DoublePair log_pair(double x) {
    const Tables& table = tables();

    // 1, 2.
    int k = static_cast<int>(std::logb(x));
    double y = std::ldexp(x, -k);
    if (k == -1022) {
        const int k2 = static_cast<int>(std::logb(y));
        y = std::ldexp(y, -k2);
        k = k2 - 1022;
    }

    // 3, 4.
    const std::size_t j = static_cast<std::size_t>(add(mul(sub(y, 1.0), 128.0), 0.5));
    const double F = add(mul(static_cast<double>(j), one_128th), 1.0);
    const double d = sub(y, F);

    // 5, 6, 7.
    const double r = div(1.0, add(add(F, F), d));
    const double s = mul(add(d, d), r);
    const double w = mul(s, s);
    const double p = mul(mul(s, w), add(mul(add(mul(add(mul(w, c4), c3), w), c2), w), c1));

    // 8, 9.
    const bool near_one = (k == 0 && j == 0) || (k == -1 && j == 128);
    const double s1 = near_one ? truncate_to_26_bits(s) : sub(add(s, bias), bias);
    const double e = sub(d, mul(F, s1));
    const double s2 = mul(sub(add(e, e), mul(s1, d)), r);

    // 10, 11.
    const double k_real = static_cast<double>(k);
    const double h = near_one ? s1 : add(add(mul(k_real, table.high[128]), table.high[j]), s1);
    const double t = near_one ? add(s2, p)
                              : add(mul(k_real, table.low[128]), add(add(s2, table.low[j]), p));

    // 12.
    const double high = truncate_to_26_bits(add(h, t));
    const double low = add(sub(h, high), t);
    return DoublePair{high, low};
}

}  // namespace literal
