// Steps 1 to 3 and F as the algorithm states them, then its steps 4 to 12
// (literal_steps.h) on binary64 values:
//    1. k = logb(x), y = ldexp(x, -k)
//    2. if k = -1022: k2 = logb(y), y = ldexp(y, -k2), k = k2 - 1022
//    3. j = trunc((y - 1) * 128 + 0.5)
//    4. F = j * 0.0078125 + 1
//
// The tables follow their rule, computed here with MPFR: high[j] is
// ln(1 + j/128) rounded to nearest to 39 bits, low[j] the remainder rounded
// to nearest binary64, except in the rows whose encodings are fixed
// (literal_steps.h).

#include "literal_log.h"
#include "literal_steps.h"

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

// A binary64 value whose every operation is rounded by itself: each result
// is stored to a volatile double, so that no compiler fuses it with the next
// operation or keeps it in a wider register.
struct Binary64 {
    explicit Binary64(double v) : value(v) {}
    double value;
};
Binary64 operator+(Binary64 a, Binary64 b) { volatile double r = a.value + b.value; return Binary64(r); }
Binary64 operator-(Binary64 a, Binary64 b) { volatile double r = a.value - b.value; return Binary64(r); }
Binary64 operator*(Binary64 a, Binary64 b) { volatile double r = a.value * b.value; return Binary64(r); }
Binary64 operator/(Binary64 a, Binary64 b) { volatile double r = a.value / b.value; return Binary64(r); }

// The 27 low bits of the encoding cleared: the low 32-bit word ANDed with
// 0xF8000000, the high word kept.
Binary64 truncate_to_26_bits(Binary64 v) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v.value);
    const std::uint64_t high_word = bits >> 32, low_word = bits & 0xFFFFFFFF;
    return Binary64(from_encoding(high_word << 32 | (low_word & 0xF8000000)));
}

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
    for (const FixedRow& row : fixed_rows) {
        const std::size_t j = static_cast<std::size_t>(row.j);
        if (std::bit_cast<std::uint64_t>(t.high[j]) != row.high) {
            std::fprintf(stderr, "literal reference: the rule gives high[%zu] = %a, not the fixed encoding\n", j,
                         t.high[j]);
            std::abort();
        }
        t.low[j] = from_encoding(row.low);
    }
    return t;
}

const Tables& tables() {
    static const Tables t = make_tables();
    return t;
}

}  // namespace

Reduction reduce(double x) {
    // 1, 2.
    int k = static_cast<int>(std::logb(x));
    double y = std::ldexp(x, -k);
    if (k == -1022) {
        const int k2 = static_cast<int>(std::logb(y));
        y = std::ldexp(y, -k2);
        k = k2 - 1022;
    }

    // 3, 4.
    const double index = ((Binary64(y) - Binary64(1.0)) * Binary64(128.0) + Binary64(0.5)).value;
    const int j = static_cast<int>(index);
    const double F = (Binary64(static_cast<double>(j)) * Binary64(0.0078125) + Binary64(1.0)).value;
    return {k, y, j, F, (Binary64(y) - Binary64(F)).value};
}

TableRow table_row(int j) {
    const std::size_t row = static_cast<std::size_t>(j);
    return {tables().high[row], tables().low[row]};
}

DoublePair log_pair(double x) {
    const Reduction reduced = reduce(x);

    // 4 to 12, with the branch, k and row that steps 8, 10 and 11 take.
    const Branch branch = branch_of(reduced.k, reduced.j);
    const TableRow row = table_row(branch.row);
    const Parts<Binary64> ln_x =
        steps_4_to_12(Binary64(reduced.y), Binary64(reduced.F), Binary64(static_cast<double>(branch.k)),
                      Binary64(row.high), Binary64(row.low), branch.truncation);
    return DoublePair{ln_x.high.value, ln_x.low.value};
}

}  // namespace literal
