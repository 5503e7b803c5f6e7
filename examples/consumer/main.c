/* ln x in extended precision from C: prints high and low for each argument
   (or for 10 when there is none) and checks ln 2 against its known split. */
#include <extended_log.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv) {
    const DoublePair ln2 = __log__D(2.0);
    if (ln2.high != 0x1.62e42f8p-1 || ln2.low != 0x1.be8e7bcd5e4f2p-27) {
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
