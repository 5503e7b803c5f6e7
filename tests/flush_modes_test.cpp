// flush_modes_test: __log__D and __log__D_batch return the same bits with the
// platform's flush-to-zero modes set as without them, in every rounding
// direction.
//
// Usage: flush_modes_test [BUILD-NAME...]
//
// Modes (tests/fp_environment.h): on x86 with SSE (MXCSR), FTZ (results that
// would be subnormal become zero), DAZ (subnormal operands are read as zero)
// and both; on AArch64 (FPCR) and 32-bit ARM (FPSCR), FZ, which does both; on
// MIPS (FCSR), FS; with x87 arithmetic, which has no flush mode, the x87's
// precisions of 24 and 53 bits in place of the default 64. Each input of a
// fixed set, subnormals included, is computed in the default environment,
// and again in each rounding direction without flushing and under each
// flush mode: __log__D_batch must give the default
// bits in every direction, __log__D the bits it gives in the same direction
// without flushing (it assumes round to nearest). Each call must also leave
// the control register as it found it. Where no flush mode is known, only the
// directions are compared. Prints each difference (build, modes, input, both
// results) and a summary per flush mode; exit status 0 when there is no
// difference.

#include "encodings.h"
#include "extended_log.h"
#include "fp_environment.h"
#include "plain_test_output.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <random>
#include <span>
#include <vector>

namespace {

using encodings::bits;
using encodings::hex;
using encodings::hex_float;
using encodings::PairBits;
using fp_environment::RoundingMode;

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

// Both routines over the inputs, in the environment in force.
struct Results {
    std::vector<PairBits> scalar, batch;
    bool modes_kept;
};

Results results_of(const std::vector<double>& inputs) {
    const std::uint64_t control = fp_environment::control_without_status();
    Results results;
    results.modes_kept = true;
    for (double x : inputs) {
        results.scalar.push_back(bits(__log__D(x)));
        results.modes_kept = results.modes_kept && fp_environment::control_without_status() == control;
    }
    std::vector<DoublePair> batch(inputs.size());
    __log__D_batch(inputs.data(), batch.data(), batch.size());
    results.modes_kept = results.modes_kept && fp_environment::control_without_status() == control;
    for (const DoublePair& r : batch) results.batch.push_back(bits(r));
    return results;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string build_name = plain_test_output::build_name(argc, argv, 1);
    const char* build = build_name.c_str();
    std::vector<double> inputs;
    for (std::uint64_t x : inputs_to_compare()) inputs.push_back(encodings::from_bits(x));
    const std::vector<RoundingMode> modes = fp_environment::rounding_modes();
    const std::uint64_t default_control = fp_environment::control_register();

    // Without flushing, in each direction.
    std::vector<Results> unflushed;
    for (const RoundingMode& mode : modes) {
        fp_environment::set_rounding_direction(mode.direction);
        unflushed.push_back(results_of(inputs));
        fp_environment::set_rounding_direction(fp_environment::to_nearest);
    }
    const std::vector<PairBits>& expected = unflushed[0].scalar;

    // got, computed under `flush` (or none) in modes[m], against the results
    // without flushing: the batch's against round to nearest, and, where got
    // was computed under a flush mode, __log__D's against its own in the same
    // direction. The differences are counted, the first of them printed.
    long differences = 0;
    const auto compare = [&](const char* flush, std::size_t m, const Results& got, bool flushed) {
        if (!got.modes_kept && ++differences <= 20)
            std::printf("DIFFERENT [%s, %s, %s]: a call changed the control register\n", build, flush, modes[m].name);
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            const std::uint64_t x = bits(inputs[i]);
            const struct {
                const char* routine;
                PairBits without, with;
            } pairs[] = {{"__log__D_batch", expected[i], got.batch[i]},
                         {"__log__D", unflushed[m].scalar[i], got.scalar[i]}};
            for (const auto& pair : std::span(pairs, flushed ? 2 : 1)) {
                if (pair.with == pair.without) continue;
                if (++differences <= 20)
                    std::printf("DIFFERENT [%s, %s, %s] x = %s%s from %s: expected high %s low %s, got high %s "
                                "low %s\n", build, flush, modes[m].name, hex(x).text, hex_float(x).text, pair.routine,
                                hex(pair.without.high).text, hex(pair.without.low).text, hex(pair.with.high).text,
                                hex(pair.with.low).text);
            }
        }
    };
    const auto summary = [&](const char* flush) {
        // (%lu: newlib-nano's printf has no %zu.)
        std::printf("[%s] %s: %lu inputs compared in %lu rounding direction%s, %ld different\n", build, flush,
                    static_cast<unsigned long>(inputs.size()), static_cast<unsigned long>(modes.size()),
                    modes.size() == 1 ? "" : "s", differences);
    };

    // The batch in every direction against round to nearest, unflushed.
    for (std::size_t m = 0; m < modes.size(); ++m) compare("no flush", m, unflushed[m], false);
    summary("no flush");
    long all_differences = differences;
    for (const fp_environment::FlushMode& flush : fp_environment::flush_modes) {
        if (!fp_environment::mode_takes_effect(flush)) {
            std::printf("[%s] %s: set, but this machine does not honour it as specified: nothing to compare\n",
                        build, flush.name);
            continue;
        }
        differences = 0;
        for (std::size_t m = 0; m < modes.size(); ++m) {
            fp_environment::set_control_register(fp_environment::control_in_mode(default_control, flush));
            fp_environment::set_rounding_direction(modes[m].direction);
            const Results got = results_of(inputs);
            fp_environment::set_rounding_direction(fp_environment::to_nearest);
            fp_environment::set_control_register(default_control);
            compare(flush.name, m, got, true);
        }
        summary(flush.name);
        all_differences += differences;
    }
    if (std::size(fp_environment::flush_modes) == 0)
        std::printf("[%s] no flush-to-zero mode known on this platform\n", build);
    return all_differences == 0 ? 0 : 1;
}
