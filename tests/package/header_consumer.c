/* The public header as a consumer includes it, through -I, built as C and as
 * C++ with Clang's -Weverything -Werror and GCC's warning set with -Werror
 * (tests/package/check_package.sh): the header must bring no warning of its
 * own. Exits 0 when ln 2 is the golden file's, bit for bit, through every
 * name of the routines: extlog_log and extlog_log_batch, the non-reserved
 * ones, and __log__D_batch. */
#include <extended_log.h>

#include <stdint.h>
#include <string.h>

/* The golden file's ln 2: the encodings of high and low in its row 4000000000000000. */
static int is_golden_ln2(DoublePair r) {
    uint64_t high, low;
    memcpy(&high, &r.high, sizeof high);
    memcpy(&low, &r.low, sizeof low);
    return high == UINT64_C(0x3fe62e42f8000000) && low == UINT64_C(0x3e4be8e7bcd5e4f2);
}

int main(void) {
    const double x[1] = {2.0};
    DoublePair out[2];
    extlog_log_batch(x, &out[0], 1);
    __log__D_batch(x, &out[1], 1);
    return is_golden_ln2(extlog_log(2.0)) && is_golden_ln2(out[0]) && is_golden_ln2(out[1]) ? 0 : 1;
}
