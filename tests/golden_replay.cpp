// golden_replay: calls __log__D on every input of a golden file and compares
// the result with the expected encodings, bit for bit.
//
// Usage: golden_replay FILE [BUILD-NAME]
// Prints each mismatch (build, input, expected and actual encodings) and a
// summary; exit status 0 when every line matches, 1 otherwise, 2 on a bad file.

#include "extended_log.h"

#include <bit>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: golden_replay FILE [BUILD-NAME]\n");
        return 2;
    }
    const char* build = argc == 3 ? argv[2] : "this build";
    std::FILE* in = std::fopen(argv[1], "r");
    if (in == nullptr) {
        std::perror(argv[1]);
        return 2;
    }
    char line[256];
    long line_number = 0, replayed = 0, mismatches = 0;
    while (std::fgets(line, sizeof line, in) != nullptr) {
        ++line_number;
        if (line[0] == '#' || line[0] == '\n') continue;
        std::uint64_t x_bits, high_bits, low_bits;
        if (std::sscanf(line, "%" SCNx64 " %" SCNx64 " %" SCNx64, &x_bits, &high_bits, &low_bits) != 3) {
            std::fprintf(stderr, "%s:%ld: not a golden line: %s", argv[1], line_number, line);
            std::fclose(in);
            return 2;
        }
        const double x = std::bit_cast<double>(x_bits);
        const DoublePair r = __log__D(x);
        const std::uint64_t got_high = std::bit_cast<std::uint64_t>(r.high);
        const std::uint64_t got_low = std::bit_cast<std::uint64_t>(r.low);
        ++replayed;
        if (got_high != high_bits || got_low != low_bits) {
            if (++mismatches <= 20)
                std::printf("MISMATCH [%s] x = %016" PRIx64 " (%a): expected high %016" PRIx64 " low %016" PRIx64
                            ", got high %016" PRIx64 " low %016" PRIx64 "\n",
                            build, x_bits, x, high_bits, low_bits, got_high, got_low);
        }
    }
    std::fclose(in);
    if (replayed == 0) {
        std::fprintf(stderr, "%s: no golden lines\n", argv[1]);
        return 2;
    }
    std::printf("[%s] %ld golden lines replayed, %ld mismatches\n", build, replayed, mismatches);
    return mismatches == 0 ? 0 : 1;
}
