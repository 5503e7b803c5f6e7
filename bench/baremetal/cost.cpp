// cost: the instructions a call of __log__D, of __log__D_batch (per element)
// and of the C library's log executes on a Cortex-M board of
// qemu-system-arm, counted by the board's SysTick under qemu's -icount
// shift=0, where every instruction takes 1 ns of the machine's time
// (tools/scripts/baremetal_cost.sh builds and runs it). qemu 7.2 emulates no
// DWT cycle counter (CYCCNT reads 0: the program checks and says so) and no
// caches, wait states or flash latency: these are instructions, not cycles.
//
// SysTick counts down at the core's clock (25 MHz on the mps2 boards, 16 MHz
// on the microbit): one tick per 40 (62.5) instructions. The program measures
// that ratio on a loop of a known number of instructions, then each routine
// over the same inputs, less the instructions of the same loop calling a
// routine that does nothing, so that a count is the routine's own. Inputs:
// 512 log-uniform in [0.01, 11.1], and 512 uniform in [1 - 2^-9, 1 + 2^-8),
// the unit's path near 1; each run over them 4 times (2048 calls a count;
// the batch 32 inputs a call).

#include "extended_log.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

volatile std::uint32_t& reg(std::uintptr_t address) { return *reinterpret_cast<volatile std::uint32_t*>(address); }

// SysTick: control and status, reload, current value (24 bits, down).
constexpr std::uintptr_t syst_csr = 0xE000E010, syst_rvr = 0xE000E014, syst_cvr = 0xE000E018;
// DWT: control, cycle counter; DEMCR, whose TRCENA enables the DWT.
constexpr std::uintptr_t dwt_ctrl = 0xE0001000, dwt_cyccnt = 0xE0001004, demcr = 0xE000EDFC;

void start_systick() {
    reg(syst_rvr) = 0xFFFFFF;
    reg(syst_cvr) = 0;
    reg(syst_csr) = 5;  // enabled, the core's clock, no interrupt
}

// Ticks since `start`, a reading of the counter (at most 2^24 - 1 ticks
// apart: 6.7 10^8 instructions at 40 a tick).
std::uint32_t ticks_since(std::uint32_t start) { return (start - reg(syst_cvr)) & 0xFFFFFF; }

// 2 n instructions: a subtraction and a branch, n times. (GCC reads the asm
// of Thumb-1 code in the older divided syntax unless told.)
constexpr std::uint32_t loop_iterations = 1000000;
void known_loop() {
    std::uint32_t n = loop_iterations;
    __asm__ volatile(".syntax unified\n1: subs %0, %0, #1\n\tbne 1b" : "+l"(n));
}

constexpr int input_count = 512, passes = 4;
double inputs[input_count];

// Deterministic uniform numbers in [0, 1) (xorshift64*, 53 bits).
std::uint64_t state = 0x9E3779B97F4A7C15;
double uniform() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return static_cast<double>((state * 0x2545F4914F6CDD1D) >> 11) * 0x1p-53;
}

volatile double sink_high, sink_low;

[[gnu::noinline]] DoublePair nothing(double x) { return {x, x}; }
[[gnu::noinline]] DoublePair library_log(double x) { return {std::log(x), 0.0}; }

// Ticks of `passes` runs of the routine over the inputs, one call an input,
// its result stored.
template <class Routine>
std::uint32_t ticks_of(Routine routine) {
    const std::uint32_t start = reg(syst_cvr);
    for (int pass = 0; pass < passes; ++pass)
        for (double x : inputs) {
            const DoublePair r = routine(x);
            sink_high = r.high;
            sink_low = r.low;
        }
    return ticks_since(start);
}

// Ticks of `passes` runs of the batch over the inputs, 32 a call (the
// microbit's 16 KB of RAM hold no more results beside newlib).
constexpr int batch_size = 32;
std::uint32_t batch_ticks() {
    static DoublePair out[batch_size];
    const std::uint32_t start = reg(syst_cvr);
    for (int pass = 0; pass < passes; ++pass)
        for (int first = 0; first < input_count; first += batch_size) __log__D_batch(inputs + first, out, batch_size);
    return ticks_since(start);
}

}  // namespace

int main() {
    reg(demcr) = reg(demcr) | (1u << 24);
    reg(dwt_cyccnt) = 0;
    reg(dwt_ctrl) = reg(dwt_ctrl) | 1;
    start_systick();

    const std::uint32_t cycles_before = reg(dwt_cyccnt), loop_start = reg(syst_cvr);
    known_loop();
    const std::uint32_t loop_ticks = ticks_since(loop_start), cycles = reg(dwt_cyccnt) - cycles_before;
    if (loop_ticks == 0) {
        std::printf("SysTick did not move: run under qemu-system-arm -icount shift=0\n");
        return 1;
    }
    // Instructions a tick, in 1/1000 (40000 on the mps2 boards).
    const std::uint64_t milli_instructions_per_tick = (2000ull * loop_iterations + loop_ticks / 2) / loop_ticks;
    std::printf("SysTick: %lu ticks for %lu loop instructions, %lu.%03lu instructions a tick; DWT cycle counter %s\n",
                static_cast<unsigned long>(loop_ticks), 2ul * loop_iterations,
                static_cast<unsigned long>(milli_instructions_per_tick / 1000),
                static_cast<unsigned long>(milli_instructions_per_tick % 1000),
                cycles == 0 ? "absent (reads 0)" : "counts");

    const struct {
        const char* name;
        double low, high;
        bool log_uniform;
    } ranges[] = {{"log-uniform in [0.01, 11.1]", 0.01, 11.1, true}, {"near 1, [1 - 2^-9, 1 + 2^-8)", 1 - 0x1p-9, 1 + 0x1p-8, false}};
    for (const auto& range : ranges) {
        for (double& x : inputs) {
            const double u = uniform();
            x = range.log_uniform ? std::exp(std::log(range.low) + u * (std::log(range.high) - std::log(range.low)))
                                  : range.low + u * (range.high - range.low);
        }
        const std::uint64_t calls = static_cast<std::uint64_t>(passes) * input_count;
        const std::uint32_t base = ticks_of(nothing);
        const std::uint32_t counts[] = {ticks_of(__log__D) - base, batch_ticks(), ticks_of(library_log) - base};
        // Instructions a call, in 1/10.
        std::uint64_t tenths[3];
        for (int i = 0; i < 3; ++i) tenths[i] = (counts[i] * milli_instructions_per_tick / 100 + calls / 2) / calls;
        const std::uint64_t base_tenths = (base * milli_instructions_per_tick / 100 + calls / 2) / calls;
        std::printf("%s: the loop and a call of a routine that does nothing %lu.%lu; instructions a call beyond "
                    "that: __log__D %lu.%lu, __log__D_batch %lu.%lu an element, log %lu.%lu; __log__D / log %lu.%02lu\n",
                    range.name, static_cast<unsigned long>(base_tenths / 10), static_cast<unsigned long>(base_tenths % 10), static_cast<unsigned long>(tenths[0] / 10), static_cast<unsigned long>(tenths[0] % 10),
                    static_cast<unsigned long>(tenths[1] / 10), static_cast<unsigned long>(tenths[1] % 10),
                    static_cast<unsigned long>(tenths[2] / 10), static_cast<unsigned long>(tenths[2] % 10),
                    static_cast<unsigned long>(tenths[0] / tenths[2]),
                    static_cast<unsigned long>((tenths[0] * 100 / tenths[2]) % 100));
    }
    return 0;
}
