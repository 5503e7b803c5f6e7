// golden_replay: replays a golden file through __log__D and __log__D_batch
// in every rounding direction the platform has, and checks each call.
//
// Usage: golden_replay FILE [BUILD-NAME...] (the words of the build's name
// may come as separate arguments: a semihosting command line splits at
// spaces)
//
// Results. In round to nearest both routines return the expected encodings,
// bit for bit. In the other directions __log__D_batch still does; __log__D,
// which assumes round to nearest, does where no step rounds (x outside
// (0, +inf), and x = 1), and elsewhere keeps high to 26 significant bits and
// stays within 2^-50 |ln x| of the expected result (its errors in each
// direction are measured against MPFR by extlog-accuracy --rounding).
// Flags. Each call, started from clear flags, raises exactly the flags it
// raises in round to nearest; started from every other flag set, it clears
// none of them.
// Modes. Each call leaves the rounding direction and the control register
// (flush-to-zero and the rest, less its status bits) as it found them.
//
// __log__D runs line by line, __log__D_batch 16 lines a call; the file is
// read 16 lines at a time, each group replayed in every direction before the
// next is read, so that the replay fits the RAM of a microcontroller. Prints
// each failed check (build, direction, input, expected and actual, which
// routine) and a summary; exit status 0 when every check passes, 1
// otherwise, 2 on a bad file.

#include "encodings.h"
#include "extended_log.h"
#include "fp_environment.h"
#include "golden_file.h"
#include "plain_test_output.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using fp_environment::Modes;
using fp_environment::RoundingMode;

using encodings::bits;
using encodings::from_bits;
using encodings::hex;
using encodings::hex_float;
using encodings::PairBits;
using golden_file::GoldenLine;

// What one call did to the environment: the flags it raised from clear
// flags; those it cleared, run again with every other flag set; and the modes
// before and after (after whichever run changed them).
struct Observed {
    int raised;
    int cleared;
    Modes modes_before;
    Modes modes_after;
};

template <class Call>
Observed observe(const Call& call) {
    Observed seen;
    seen.modes_before = fp_environment::current_modes();
    fp_environment::set_flags(0);
    call();
    seen.raised = fp_environment::raised_flags();
    seen.modes_after = fp_environment::current_modes();
    const int others = fp_environment::all_flags & ~seen.raised;
    fp_environment::set_flags(others);
    call();
    seen.cleared = others & ~fp_environment::raised_flags();
    if (seen.modes_after == seen.modes_before) seen.modes_after = fp_environment::current_modes();
    return seen;
}

// Where no step of __log__D rounds: x outside (0, +inf), or x = 1.
bool takes_no_rounding(std::uint64_t x) { return x - 1 >= 0x7FEFFFFFFFFFFFFF || x == 0x3FF0000000000000; }

class Checks {
public:
    explicit Checks(const char* build) : build_(build) {}

    // Counts a failure and prints it (the first 20 of them).
    [[gnu::format(printf, 5, 6)]] void fail(const RoundingMode& mode, std::uint64_t x, const char* routine,
                                            const char* format, ...) {
        if (++failures_ > 20) return;
        std::printf("MISMATCH [%s, %s] x = %s%s from %s: ", build_, mode.name, hex(x).text, hex_float(x).text, routine);
        std::va_list args;
        va_start(args, format);
        std::vprintf(format, args);
        va_end(args);
        std::printf("\n");
    }

    void results(const RoundingMode& mode, const GoldenLine& line, PairBits got, const char* routine, bool exact) {
        if (got.high == line.high && got.low == line.low) return;
        if (exact) {
            fail(mode, line.x, routine, "expected high %s low %s, got high %s low %s", hex(line.high).text,
                 hex(line.low).text, hex(got.high).text, hex(got.low).text);
            return;
        }
        constexpr std::uint64_t low_27_bits = 0x7FFFFFF;
        const double difference =
            (from_bits(got.high) - from_bits(line.high)) + (from_bits(got.low) - from_bits(line.low));
        if ((got.high & low_27_bits) != 0 || !(std::fabs(difference) <= 0x1p-50 * std::fabs(from_bits(line.high))))
            fail(mode, line.x, routine, "high %s low %s (high has more than 26 bits, or the pair is over "
                 "2^-50 |ln x| from the expected high %s low %s)", hex(got.high).text, hex(got.low).text,
                 hex(line.high).text, hex(line.low).text);
    }

    // The flags and modes of a call; `to_nearest` is what the same call
    // raised in round to nearest.
    void environment(const RoundingMode& mode, std::uint64_t x, const char* routine, const Observed& seen,
                     int to_nearest) {
        if (seen.raised != to_nearest)
            fail(mode, x, routine, "raised flags %#x, and %#x in round to nearest", seen.raised, to_nearest);
        if (seen.cleared != 0) fail(mode, x, routine, "cleared flags %#x set before the call", seen.cleared);
        if (!(seen.modes_after == seen.modes_before))
            fail(mode, x, routine, "changed the modes: direction %d, control %s before; %d, %s after",
                 seen.modes_before.direction, hex(seen.modes_before.control).text, seen.modes_after.direction,
                 hex(seen.modes_after.control).text);
    }

    long failures() const { return failures_; }

private:
    const char* build_;
    long failures_ = 0;
};

constexpr std::size_t lines_per_batch = 16;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: golden_replay FILE [BUILD-NAME...]\n");
        return 2;
    }
    const std::string build = plain_test_output::build_name(argc, argv, 2);
    golden_file::Reader reader(argv[1]);
    Checks checks(build.c_str());
    const std::vector<RoundingMode> modes = fp_environment::rounding_modes();
    GoldenLine lines[lines_per_batch];
    double xs[lines_per_batch];
    DoublePair scalar[lines_per_batch], batch[lines_per_batch];
    Observed scalar_seen[lines_per_batch], batch_seen;
    int scalar_flags_to_nearest[lines_per_batch], batch_flags_to_nearest = 0;
    for (;;) {
        std::size_t n = 0;
        while (n < lines_per_batch && reader.next(lines[n])) {
            xs[n] = from_bits(lines[n].x);
            ++n;
        }
        if (n == 0) break;
        for (const RoundingMode& mode : modes) {
            const bool to_nearest = mode.direction == fp_environment::to_nearest;

            // Every call in the mode first, then every check back in round
            // to nearest, so that none of this program's own arithmetic runs
            // in another direction.
            fp_environment::set_rounding_direction(mode.direction);
            for (std::size_t i = 0; i < n; ++i) scalar_seen[i] = observe([&] { scalar[i] = __log__D(xs[i]); });
            batch_seen = observe([&] { __log__D_batch(xs, batch, n); });
            fp_environment::set_rounding_direction(fp_environment::to_nearest);

            for (std::size_t i = 0; i < n; ++i) {
                if (to_nearest) scalar_flags_to_nearest[i] = scalar_seen[i].raised;
                checks.results(mode, lines[i], bits(scalar[i]), "__log__D", to_nearest || takes_no_rounding(lines[i].x));
                checks.environment(mode, lines[i].x, "__log__D", scalar_seen[i], scalar_flags_to_nearest[i]);
                checks.results(mode, lines[i], bits(batch[i]), "__log__D_batch", true);
            }
            if (to_nearest) batch_flags_to_nearest = batch_seen.raised;
            checks.environment(mode, lines[0].x, "__log__D_batch (16 lines from this one)", batch_seen,
                               batch_flags_to_nearest);
        }
    }
    if (reader.failed()) return 2;
    if (reader.golden_lines() == 0) {
        std::fprintf(stderr, "%s: no golden lines\n", argv[1]);
        return 2;
    }
    // (%lu: newlib-nano's printf has no %zu.)
    std::printf("[%s] %ld golden lines replayed in %lu rounding direction%s (", build.c_str(), reader.golden_lines(),
                static_cast<unsigned long>(modes.size()), modes.size() == 1 ? ", the platform's only one" : "s");
    for (const RoundingMode& mode : modes) std::printf("%s%s", &mode == &modes[0] ? "" : ", ", mode.name);
    std::printf("), %ld mismatches\n", checks.failures());
    return checks.failures() == 0 ? 0 : 1;
}
