// flush_modes_test: __log__D returns the same bits with the platform's
// flush-to-zero modes set as in the default floating-point environment.
//
// Usage: flush_modes_test [BUILD-NAME]
//
// Modes: on x86 with SSE (MXCSR), FTZ (results that would be subnormal become
// zero), DAZ (subnormal operands are read as zero) and both; on AArch64
// (FPCR) and 32-bit ARM (FPSCR), FZ, which does both. Each input of a fixed set,
// subnormals included, is computed in the default environment and again under
// each mode, and the two results are compared bit for bit. Prints each
// difference (build, mode, input, both results) and a summary per mode; exit
// status 0 when there is no difference.

#include "extended_log.h"

#include <bit>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

struct FlushMode {
    const char* name;
    std::uint64_t control_bits;
};

#if defined(__SSE__)
constexpr FlushMode flush_modes[] = {{"FTZ", 0x8000}, {"DAZ", 0x0040}, {"FTZ+DAZ", 0x8040}};
std::uint64_t read_control() { return _mm_getcsr(); }
void write_control(std::uint64_t control) { _mm_setcsr(static_cast<unsigned>(control)); }
#elif defined(__aarch64__)
constexpr FlushMode flush_modes[] = {{"FZ", std::uint64_t{1} << 24}};
std::uint64_t read_control() {
    std::uint64_t control;
    __asm__ volatile("mrs %0, fpcr" : "=r"(control));
    return control;
}
void write_control(std::uint64_t control) { __asm__ volatile("msr fpcr, %0" : : "r"(control)); }
#elif defined(__arm__) && defined(__ARM_FP)
constexpr FlushMode flush_modes[] = {{"FZ", std::uint64_t{1} << 24}};
std::uint64_t read_control() {
    std::uint32_t control;
    __asm__ volatile("vmrs %0, fpscr" : "=r"(control));
    return control;
}
void write_control(std::uint64_t control) {
    __asm__ volatile("vmsr fpscr, %0" : : "r"(static_cast<std::uint32_t>(control)));
}
#else
#define EXTLOG_NO_FLUSH_MODES
#endif

// Subnormals (every power of two, the largest, random ones), the smallest
// normals, inputs next to 1, positive encodings over the whole range, and the
// inputs outside the domain.
std::vector<std::uint64_t> inputs_to_compare() {
    std::vector<std::uint64_t> inputs = {0x000FFFFFFFFFFFFF, 0x0010000000000000, 0x0010000000000001,
                                         0x001FFFFFFFFFFFFF, 0x3FEFF80000000000, 0x3FEFFFFFFFFFFFFF,
                                         0x3FF0000000000000, 0x3FF0000000000001, 0x7FEFFFFFFFFFFFFF,
                                         0x0000000000000000, 0x8000000000000000, 0x8000000000000001,
                                         0x7FF0000000000000, 0xFFF0000000000000, 0x7FF0000000000001};
    for (int n = 0; n < 52; ++n) inputs.push_back(std::uint64_t{1} << n);
    std::mt19937_64 engine(1074);
    for (int i = 0; i < 2000; ++i) inputs.push_back(1 + engine() % 0x000FFFFFFFFFFFFF);
    for (int i = 0; i < 20000; ++i) inputs.push_back(1 + engine() % 0x7FEFFFFFFFFFFFFF);
    return inputs;
}

struct ResultBits {
    std::uint64_t high;
    std::uint64_t low;
    bool operator==(const ResultBits&) const = default;
};

std::vector<ResultBits> results_of(const std::vector<std::uint64_t>& inputs) {
    std::vector<ResultBits> results;
    for (std::uint64_t x : inputs) {
        const DoublePair r = __log__D(std::bit_cast<double>(x));
        results.push_back({std::bit_cast<std::uint64_t>(r.high), std::bit_cast<std::uint64_t>(r.low)});
    }
    return results;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: flush_modes_test [BUILD-NAME]\n");
        return 2;
    }
    const char* build = argc == 2 ? argv[1] : "this build";
#if defined(EXTLOG_NO_FLUSH_MODES)
    std::printf("[%s] no flush-to-zero mode known on this platform\n", build);
    return 0;
#else
    const std::vector<std::uint64_t> inputs = inputs_to_compare();
    const std::vector<ResultBits> expected = results_of(inputs);
    const std::uint64_t default_control = read_control();
    long all_differences = 0;
    for (const FlushMode& mode : flush_modes) {
        write_control(default_control | mode.control_bits);
        const std::vector<ResultBits> got = results_of(inputs);
        write_control(default_control);
        long differences = 0;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            if (got[i] == expected[i]) continue;
            if (++differences <= 20)
                std::printf("DIFFERENT [%s, %s] x = %016" PRIx64 " (%a): default high %016" PRIx64 " low %016" PRIx64
                            ", under %s high %016" PRIx64 " low %016" PRIx64 "\n",
                            build, mode.name, inputs[i], std::bit_cast<double>(inputs[i]), expected[i].high,
                            expected[i].low, mode.name, got[i].high, got[i].low);
        }
        std::printf("[%s] %s: %zu inputs compared, %ld different\n", build, mode.name, inputs.size(), differences);
        all_differences += differences;
    }
    return all_differences == 0 ? 0 : 1;
#endif
}
