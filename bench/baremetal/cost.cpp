// cost: the instructions a call of __log__D, of __log__D_batch (an element)
// and of the C library's log executes on a Cortex-M board of
// qemu-system-arm, counted by bench/baremetal/plugin/instruction_count.c
// (tools/scripts/baremetal_cost.sh builds both and runs this program under
// the plugin).
//
// The program marks where each measurement ends by a store to an element of
// cost_marks, at which the plugin lists the instructions every routine
// executed since the previous mark; a store to cost_marks[0] starts a
// measurement, which is made on each group of inputs in turn, its mark the
// same. The program prints a line a mark, "mark I: WHAT: N calls", which the
// script pairs with the sum of the plugin's lists for mark I. The calls are
// made by measured_calls and measured_batch_calls, which do nothing but loop,
// call and store the result: a call's instructions are those the plugin
// counts outside them, from the routine's first instruction to its return,
// whatever it calls on the way (the compiler's runtime, the C library), and
// nothing of the loop.
//
// Inputs: 4096 log-uniform in [0.01, 11.1], and 4096 uniform in
// [1 - 2^-9, 1 + 2^-8), the unit's path near 1, in groups of 512 (the
// microbit has 16 KB of RAM); the batch 32 a call. Every count is exact and
// the same on every run: qemu emulates no caches, wait states, flash latency
// or pipeline, and these are instructions, not cycles.

#include "extended_log.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

// The marks: the plugin finds the array by this name.
extern "C" {
volatile std::uint32_t cost_marks[8];
}

// A loop of a known number of instructions, which the script checks the
// plugin counts exactly: the load, KNOWN_LOOP_ITERATIONS subtractions and
// as many branches, the return.
#define KNOWN_LOOP_ITERATIONS 1000000
#define TEXT_OF(value) #value
#define TEXT(value) TEXT_OF(value)
extern "C" void cost_known_loop();
__asm__(".syntax unified\n"
        ".text\n"
        ".thumb\n"
        ".balign 4\n"
        ".global cost_known_loop\n"
        ".type cost_known_loop, %function\n"
        ".thumb_func\n"
        "cost_known_loop:\n"
        "\tldr r0, =" TEXT(KNOWN_LOOP_ITERATIONS) "\n"
        "1:\tsubs r0, r0, #1\n"
        "\tbne 1b\n"
        "\tbx lr\n"
        ".pool\n"
        ".size cost_known_loop, . - cost_known_loop\n");

namespace {

// The inputs of a range, 512 at a time, 8 times over.
constexpr int group_size = 512, group_count = 8;
double inputs[group_size];

// Deterministic uniform numbers in [0, 1) (xorshift64*, 53 bits).
std::uint64_t state = 0x9E3779B97F4A7C15;
double uniform() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return static_cast<double>((state * 0x2545F4914F6CDD1D) >> 11) * 0x1p-53;
}

volatile double sink_high, sink_low;

// (Inlined, so that the stores belong to the measuring loop.)
[[gnu::always_inline]] inline void store(DoublePair r) {
    sink_high = r.high;
    sink_low = r.low;
}
[[gnu::always_inline]] inline void store(double r) { sink_high = r; }

// A call of the routine on each input, its result stored, between the
// start mark and mark `mark`.
template <class Result>
[[gnu::noinline]] void measured_calls(Result (*routine)(double), int mark) {
    cost_marks[0] = 0;
    for (double x : inputs) store(routine(x));
    cost_marks[mark] = 0;
}

constexpr int batch_size = 32;
[[gnu::noinline]] void measured_batch_calls(int mark) {
    static DoublePair out[batch_size];
    cost_marks[0] = 0;
    for (int first = 0; first < group_size; first += batch_size) __log__D_batch(inputs + first, out, batch_size);
    cost_marks[mark] = 0;
}

}  // namespace

int main() {
    cost_marks[0] = 0;
    cost_known_loop();
    cost_marks[1] = 0;
    std::printf("mark 1: cost_known_loop of %lu instructions: 1 call\n", 2ul * KNOWN_LOOP_ITERATIONS + 2);

    const struct {
        const char* name;
        double low, high;
        bool log_uniform;
    } ranges[] = {{"log-uniform in [0.01, 11.1]", 0.01, 11.1, true}, {"near 1, [1 - 2^-9, 1 + 2^-8)", 1 - 0x1p-9, 1 + 0x1p-8, false}};
    int mark = 2;
    for (const auto& range : ranges) {
        for (int group = 0; group < group_count; ++group) {
            for (double& x : inputs) {
                const double u = uniform();
                x = range.log_uniform ? std::exp(std::log(range.low) + u * (std::log(range.high) - std::log(range.low)))
                                      : range.low + u * (range.high - range.low);
            }
            measured_calls(__log__D, mark);
            measured_batch_calls(mark + 1);
            measured_calls(static_cast<double (*)(double)>(std::log), mark + 2);
        }
        const int calls = group_count * group_size;
        std::printf("mark %d: __log__D, %s: %d calls\n", mark, range.name, calls);
        std::printf("mark %d: __log__D_batch, %s: %d elements\n", mark + 1, range.name, calls);
        std::printf("mark %d: log, %s: %d calls\n", mark + 2, range.name, calls);
        mark += 3;
    }
    return 0;
}
