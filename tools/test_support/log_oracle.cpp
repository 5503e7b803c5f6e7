#include "log_oracle.h"

#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace oracle {
namespace {

// Holds any sum of two binary64 values exactly: exponents span 2^1023 down
// to 2^-1074, so 1023 + 1074 + 1 bits and a guard bit suffice.
constexpr long exact_pair_bits = 2100;

// Per-thread MPFR scratch, set up once: measuring is called millions of times.
struct Scratch {
    mpfr_t log_x, sum, error;
    Scratch() {
        mpfr_init2(log_x, reference_bits);
        mpfr_init2(sum, exact_pair_bits);
        mpfr_init2(error, reference_bits);
    }
    // Also frees the constants MPFR caches for this thread (ln 2, pi), which
    // it keeps per thread and would otherwise leak at every thread's end.
    ~Scratch() {
        mpfr_clears(log_x, sum, error, static_cast<mpfr_ptr>(nullptr));
        mpfr_free_cache2(MPFR_FREE_LOCAL_CACHE);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
};

Scratch& scratch() {
    thread_local Scratch instance;
    return instance;
}

void set_exact_sum(mpfr_t sum, DoublePair pair) {
    mpfr_set_d(sum, pair.high, MPFR_RNDN);    // exact
    mpfr_add_d(sum, sum, pair.low, MPFR_RNDN);  // exact at exact_pair_bits
}

}  // namespace

LogError measure_log_error(double x, DoublePair result) {
    Scratch& m = scratch();
    mpfr_set_d(m.log_x, x, MPFR_RNDN);
    mpfr_log(m.log_x, m.log_x, MPFR_RNDN);
    set_exact_sum(m.sum, result);
    mpfr_sub(m.error, m.sum, m.log_x, MPFR_RNDN);
    mpfr_abs(m.error, m.error, MPFR_RNDN);
    LogError e;
    e.ln_below_256 = mpfr_cmpabs_ui(m.log_x, 256) < 0;
    e.absolute = mpfr_get_d(m.error, MPFR_RNDN);
    if (mpfr_zero_p(m.log_x))
        e.relative = e.absolute == 0 ? 0.0 : std::numeric_limits<double>::infinity();
    else {
        mpfr_div(m.error, m.error, m.log_x, MPFR_RNDN);
        e.relative = std::fabs(mpfr_get_d(m.error, MPFR_RNDN));
    }
    mpfr_sub_d(m.error, m.log_x, result.high, MPFR_RNDN);
    mpfr_div_2si(m.error, m.error, ulp_exponent(mpfr_get_d(m.log_x, MPFR_RNDN)), MPFR_RNDN);  // exact
    e.high_error_ulps = std::fabs(mpfr_get_d(m.error, MPFR_RNDN));
    return e;
}

int ulp_exponent(double v) { return v == 0 ? -1074 : std::max(std::ilogb(v), -1022) - 52; }

double absolute_bound(const LogError& e) { return e.ln_below_256 ? absolute_bound_inner : absolute_bound_outer; }

bool meets_contract(double x, const LogError& e) {
    if (e.absolute > absolute_bound(e)) return false;
    return !(x > 0.5 && x < 2.0) || e.relative <= relative_bound_near_one;
}

std::string exact_sum_decimal(DoublePair pair, int significant_digits) {
    Scratch& m = scratch();
    set_exact_sum(m.sum, pair);
    char* text = nullptr;
    if (mpfr_asprintf(&text, "%.*Re", significant_digits - 1, m.sum) < 0) return "?";
    std::string out(text);
    mpfr_free_str(text);
    return out;
}

}  // namespace oracle
