// libFuzzer harness: the input bytes, 8 at a time, are binary64 encodings
// (host byte order; a shorter tail is ignored), and each goes through
// __log__D. Every encoding is fair: NaNs with any payload, infinities, zeros,
// negatives, subnormals. For each x the harness checks
//   outside (0, +inf): the values and floating-point exceptions of
//     extended_log.h (as tests/domain_test.cpp does for chosen inputs);
//   positive finite x: no exception but inexact, high with its low 27 bits
//     clear, and high + low within the bounds, against MPFR.
// A failed check prints x and the result and aborts, which libFuzzer reports
// with the input that did it.
//
// Built with -DEXTLOG_BUILD_FUZZER=ON by Clang with -fsanitize=address,undefined;
// tools/scripts/portability_matrix.sh runs it for a bounded time. The corpus in
// tests/fuzz/corpus/ holds telling inputs, one group per file:
//   outside_domain  ±0, ±inf, quiet and signalling NaNs with payloads, both
//                   signs, negative normals and subnormals
//   subnormals      2^-1074, the largest subnormal, 2^-1023, 1.5 * 2^-1070
//   near_one        1, 1 ± 1 ulp, 1 - 2^-9 and its neighbours, 1 + 2^-8
//   breakpoints     halfway points 1 + (n + 1/2)/128 and their neighbours
//   extremes        the smallest and largest normals, 2^±1022, both sides of
//                   |ln x| = 256

#include "extended_log.h"
#include "log_oracle.h"

#include <bit>
#include <cfenv>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::uint64_t sign_bit = 0x8000000000000000;
constexpr std::uint64_t quiet_bit = 0x0008000000000000;
constexpr std::uint64_t plus_infinity = 0x7FF0000000000000;
constexpr std::uint64_t minus_infinity = 0xFFF0000000000000;
constexpr std::uint64_t plus_zero = 0x0000000000000000;
constexpr std::uint64_t quiet_nan = 0x7FF8000000000000;

struct Outcome {
    std::uint64_t high;
    std::uint64_t low;
    int exceptions;
};

// The rules of extended_log.h for x outside (0, +inf).
Outcome outside_domain_outcome(std::uint64_t x) {
    const std::uint64_t magnitude = x & ~sign_bit;
    if (magnitude > plus_infinity) {
        const std::uint64_t quieted = x | quiet_bit;
        return {quieted, quieted, (x & quiet_bit) != 0 ? 0 : FE_INVALID};
    }
    if (magnitude == 0) return {minus_infinity, plus_zero, FE_DIVBYZERO};
    if (x == plus_infinity) return {plus_infinity, plus_zero, 0};
    return {quiet_nan, quiet_nan, FE_INVALID};
}

[[noreturn]] void fail(const char* what, std::uint64_t x, const Outcome& got) {
    std::fprintf(stderr,
                 "log_fuzzer: %s: x = %016" PRIx64 " (%a): high %016" PRIx64 " low %016" PRIx64 " exceptions %#x\n", what,
                 x, std::bit_cast<double>(x), got.high, got.low, got.exceptions);
    std::abort();
}

void check_one(std::uint64_t x_bits) {
    const double x = std::bit_cast<double>(x_bits);
    std::feclearexcept(FE_ALL_EXCEPT);
    const DoublePair r = __log__D(x);
    const Outcome got{std::bit_cast<std::uint64_t>(r.high), std::bit_cast<std::uint64_t>(r.low),
                      std::fetestexcept(FE_ALL_EXCEPT)};
    const bool positive_finite = x_bits - 1 < plus_infinity - 1;
    if (!positive_finite) {
        const Outcome expected = outside_domain_outcome(x_bits);
        if (got.high != expected.high || got.low != expected.low) fail("wrong value outside the domain", x_bits, got);
        if (got.exceptions != expected.exceptions) fail("wrong exceptions outside the domain", x_bits, got);
        return;
    }
    if ((got.exceptions & ~FE_INEXACT) != 0) fail("exception other than inexact", x_bits, got);
    if ((got.high & 0x7FFFFFF) != 0) fail("high has bits below its 26 significant ones", x_bits, got);
    if (!oracle::meets_contract(x, oracle::measure_log_error(x, r))) fail("outside the accuracy bounds", x_bits, got);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (std::size_t offset = 0; offset + 8 <= size; offset += 8) {
        std::uint64_t x_bits;
        std::memcpy(&x_bits, data + offset, 8);
        check_one(x_bits);
    }
    return 0;
}
