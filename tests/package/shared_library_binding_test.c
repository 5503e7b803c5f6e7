/* Calls inside the shared library go to the library's own code. This
 * program defines its own __log__D, returning {42, 42}, and links the shared
 * library: were the batch's scalar calls (the vectors with a lane outside the
 * positive normal numbers, and the elements after the last full vector)
 * made through the PLT, they would reach this __log__D. Every row of the
 * golden file goes through __log__D_batch at once and then one at a time,
 * and must give the file's results bit for bit.
 *
 * Usage: shared_library_binding_test GOLDEN_FILE; exit status 0 when every
 * result is the file's. */
#include <extended_log.h>

#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

DoublePair __log__D(double x) {
    const DoublePair not_the_library = {42.0, 42.0};
    (void)x;
    return not_the_library;
}

static uint64_t encoding(double v) {
    uint64_t bits;
    memcpy(&bits, &v, sizeof bits);
    return bits;
}

static double from_encoding(uint64_t bits) {
    double v;
    memcpy(&v, &bits, sizeof v);
    return v;
}

/* Prints the first few results that are not the file's; the number of them. */
static size_t count_mismatches(const char *how, const double *x, const DoublePair *got, const uint64_t *expected,
                               size_t n) {
    size_t mismatches = 0;
    for (size_t i = 0; i < n; ++i) {
        if (encoding(got[i].high) == expected[2 * i] && encoding(got[i].low) == expected[2 * i + 1]) continue;
        if (mismatches++ < 5)
            fprintf(stderr, "%s: x = %a gave {%a, %a}, the golden file has {%a, %a}\n", how, x[i], got[i].high,
                    got[i].low, from_encoding(expected[2 * i]), from_encoding(expected[2 * i + 1]));
    }
    return mismatches;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: shared_library_binding_test GOLDEN_FILE\n");
        return 2;
    }
    FILE *golden = fopen(argv[1], "r");
    if (golden == NULL) {
        perror(argv[1]);
        return 2;
    }
    /* The golden file has a few thousand rows: room for twice that. */
    enum { most_rows = 16384 };
    static double x[most_rows];
    static uint64_t expected[2 * most_rows];
    static DoublePair out[most_rows];
    size_t n = 0;
    char line[256];
    while (n < most_rows && fgets(line, sizeof line, golden) != NULL) {
        uint64_t row[3];
        if (sscanf(line, "%" SCNx64 " %" SCNx64 " %" SCNx64, &row[0], &row[1], &row[2]) != 3) continue;
        x[n] = from_encoding(row[0]);
        expected[2 * n] = row[1];
        expected[2 * n + 1] = row[2];
        ++n;
    }
    const int too_many = !feof(golden);
    fclose(golden);
    if (n == 0 || too_many) {
        fprintf(stderr, "%s: %s golden rows\n", argv[1], n == 0 ? "no" : "more than room for");
        return 2;
    }

    __log__D_batch(x, out, n);
    const size_t at_once = count_mismatches("one batch", x, out, expected, n);
    for (size_t i = 0; i < n; ++i) __log__D_batch(x + i, out + i, 1);
    const size_t one_at_a_time = count_mismatches("one at a time", x, out, expected, n);
    printf("the shared library's __log__D_batch on %zu golden rows: %zu results not the golden ones in one batch, "
           "%zu one at a time\n", n, at_once, one_at_a_time);
    return at_once == 0 && one_at_a_time == 0 ? 0 : 1;
}
