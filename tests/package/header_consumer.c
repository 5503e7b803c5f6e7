/* The public header as a consumer includes it, through -I, built as C and as
 * C++ with Clang's -Weverything -Werror and GCC's warning set with -Werror
 * (tests/package/check_package.sh): the header must bring no warning of its
 * own. Exits 0 when the batch agrees with the scalar routine on ln 2. */
#include <extended_log.h>

int main(void) {
    const double x[1] = {2.0};
    const DoublePair ln2 = __log__D(x[0]);
    DoublePair out[1];
    __log__D_batch(x, out, 1);
    return ln2.high < out[0].high || ln2.high > out[0].high ? 1 : 0;
}
