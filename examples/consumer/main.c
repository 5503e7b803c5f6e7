/* ln x in extended precision from C: prints high and low for each argument
   (or for 10 when there is none), after checking what the contract says of
   ln 2: high has at most 26 significant bits (the low 27 bits of its
   encoding clear), and high + low, rounded to binary64, is ln 2 correctly
   rounded, 0x1.62e42fefa39efp-1 (the error is far below half an ulp). */
#include <extended_log.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static uint64_t encoding(double v) {
    uint64_t bits;
    memcpy(&bits, &v, sizeof bits);
    return bits;
}

int main(int argc, char **argv) {
    const DoublePair ln2 = __log__D(2.0);
    const double sum = ln2.high + ln2.low;
    if ((encoding(ln2.high) & 0x7FFFFFF) != 0 || encoding(sum) != encoding(0x1.62e42fefa39efp-1)) {
        fprintf(stderr, "unexpected ln 2: %a + %a\n", ln2.high, ln2.low);
        return 1;
    }
    for (int i = 1; i < argc || (argc == 1 && i == 1); ++i) {
        const double x = argc == 1 ? 10.0 : strtod(argv[i], NULL);
        const DoublePair r = __log__D(x);
        printf("ln %a = %a + %a\n", x, r.high, r.low);
    }
    return 0;
}
