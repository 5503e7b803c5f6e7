/* x^y through the extended logarithm (pow_from_log.c), beside
   exp(y * log(x)) and the C library's pow: prints the three for each pair
   x y given (decimal or hex floats), or, with none, for 2^1000, after
   checking that pow_from_log(2, 1000) is within an ulp of it. There
   y ln x = 693.147... must be known to about 2^-60; one double holds it to
   2^-44 (half the spacing of doubles there), and exp(y * log(x)) lands some
   300 ulps away. */
#include "pow_from_log.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

static void print_powers(double x, double y) {
    printf("x = %a, y = %a: pow_from_log %a, exp(y * log(x)) %a, pow %a\n", x, y, pow_from_log(x, y), exp(y * log(x)),
           pow(x, y));
}

int main(int argc, char **argv) {
    if (argc == 1) {
        const double two_to_1000 = pow_from_log(2.0, 1000.0);
        if (fabs(two_to_1000 - 0x1p1000) > 0x1p948) {
            fprintf(stderr, "pow_from_log(2, 1000) = %a, more than an ulp from 2^1000\n", two_to_1000);
            return 1;
        }
        print_powers(2.0, 1000.0);
        return 0;
    }
    if (argc % 2 == 0) {
        fprintf(stderr, "usage: %s [x y]...\n", argv[0]);
        return 2;
    }
    for (int i = 1; i + 1 < argc; i += 2) print_powers(strtod(argv[i], NULL), strtod(argv[i + 1], NULL));
    return 0;
}
