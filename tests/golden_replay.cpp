// golden_replay: calls __log__D on every input of a golden file, and
// __log__D_batch on all of them at once, and compares the results with the
// expected encodings, bit for bit.
//
// Usage: golden_replay FILE [BUILD-NAME]
// Prints each mismatch (build, input, expected and actual encodings, and
// which routine) and a summary; a line counts once as a mismatch when either
// routine misses it. Exit status 0 when every line matches, 1 otherwise, 2 on
// a bad file.

#include "extended_log.h"

#include <bit>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

bool same_bits(DoublePair r, std::uint64_t high_bits, std::uint64_t low_bits) {
    return std::bit_cast<std::uint64_t>(r.high) == high_bits && std::bit_cast<std::uint64_t>(r.low) == low_bits;
}

void print_mismatch(const char* build, const char* routine, std::uint64_t x_bits, std::uint64_t high_bits,
                    std::uint64_t low_bits, DoublePair r) {
    std::printf("MISMATCH [%s] x = %016" PRIx64 " (%a): expected high %016" PRIx64 " low %016" PRIx64
                ", got high %016" PRIx64 " low %016" PRIx64 " from %s\n",
                build, x_bits, std::bit_cast<double>(x_bits), high_bits, low_bits,
                std::bit_cast<std::uint64_t>(r.high), std::bit_cast<std::uint64_t>(r.low), routine);
}

}  // namespace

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
    std::vector<std::uint64_t> x_column, high_column, low_column;
    std::vector<bool> missed;
    while (std::fgets(line, sizeof line, in) != nullptr) {
        ++line_number;
        if (line[0] == '#' || line[0] == '\n') continue;
        std::uint64_t x_bits, high_bits, low_bits;
        if (std::sscanf(line, "%" SCNx64 " %" SCNx64 " %" SCNx64, &x_bits, &high_bits, &low_bits) != 3) {
            std::fprintf(stderr, "%s:%ld: not a golden line: %s", argv[1], line_number, line);
            std::fclose(in);
            return 2;
        }
        const DoublePair r = __log__D(std::bit_cast<double>(x_bits));
        ++replayed;
        const bool miss = !same_bits(r, high_bits, low_bits);
        if (miss && ++mismatches <= 20) print_mismatch(build, "__log__D", x_bits, high_bits, low_bits, r);
        x_column.push_back(x_bits);
        high_column.push_back(high_bits);
        low_column.push_back(low_bits);
        missed.push_back(miss);
    }
    std::fclose(in);
    std::vector<double> xs(x_column.size());
    for (std::size_t i = 0; i < xs.size(); ++i) xs[i] = std::bit_cast<double>(x_column[i]);
    std::vector<DoublePair> batch(xs.size());
    __log__D_batch(xs.data(), batch.data(), xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i) {
        if (same_bits(batch[i], high_column[i], low_column[i])) continue;
        if (!missed[i] && ++mismatches <= 20)
            print_mismatch(build, "__log__D_batch", x_column[i], high_column[i], low_column[i], batch[i]);
    }
    if (replayed == 0) {
        std::fprintf(stderr, "%s: no golden lines\n", argv[1]);
        return 2;
    }
    std::printf("[%s] %ld golden lines replayed, %ld mismatches\n", build, replayed, mismatches);
    return mismatches == 0 ? 0 : 1;
}
