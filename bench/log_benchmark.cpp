// log_benchmark: __log__D and __log__D_batch against std::log, QD's dd_real
// log and MPFR's mpfr_log at 106 and 128 bits, over four ranges of x, with
// Google Benchmark.
//
//   throughput  out[i] = f(x[i]) over an array of inputs filled beforehand:
//               the time per call when calls may overlap. The batch also
//               16 elements a call, where its check of the rounding
//               direction weighs most, and so rounding upward, where it
//               switches to round to nearest and back each call.
//   latency     each input waits for the previous result:
//               x'[i] = x[i] + leading(f(x'[i-1])) * 0.0, the same for every
//               routine, so the calls run one after the other.
//
// After the run it prints, as a Markdown table, the nanoseconds per call of
// each routine, range and mode (the median of the repetitions where
// --benchmark_repetitions is given) and its ratio to std::log over the same
// range and mode, then a second table of the six ratios the unit's speed is
// judged by (print_summary). Every Google Benchmark flag applies
// (--benchmark_filter, --benchmark_repetitions, --benchmark_min_time, ...).

#include "extended_log.h"

#include <benchmark/benchmark.h>
#include <mpfr.h>
#include <qd/dd_real.h>

#include <algorithm>
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t inputs_per_iteration = 4096;

struct InputRange {
    const char* name;   // in the benchmark names, easy to filter on
    const char* label;  // in the table
    std::vector<double> inputs;
};

std::vector<double> uniform_values(double low, double high) {
    std::mt19937_64 engine(2024);
    std::uniform_real_distribution<double> value(low, high);
    std::vector<double> inputs(inputs_per_iteration);
    for (double& x : inputs) x = value(engine);
    return inputs;
}

// Uniform over the encodings from first to last: every binade, or every
// subnormal, equally likely.
std::vector<double> uniform_encodings(std::uint64_t first, std::uint64_t last) {
    std::mt19937_64 engine(2024);
    std::uniform_int_distribution<std::uint64_t> encoding(first, last);
    std::vector<double> inputs(inputs_per_iteration);
    for (double& x : inputs) x = std::bit_cast<double>(encoding(engine));
    return inputs;
}

const std::vector<InputRange>& input_ranges() {
    static const std::vector<InputRange> ranges = {
        {"0.01_to_11.1", "[0.01, 11.1]", uniform_values(0.01, 11.1)},
        {"0.999_to_1.001", "[0.999, 1.001]", uniform_values(0.999, 1.001)},
        {"positive_normals", "positive normals", uniform_encodings(0x0010000000000000, 0x7FEFFFFFFFFFFFFF)},
        {"subnormals", "subnormals", uniform_encodings(0x0000000000000001, 0x000FFFFFFFFFFFFF)},
    };
    return ranges;
}

// The leading double of each kind of result: what the latency chain feeds on.
double leading(double r) { return r; }
double leading(DoublePair r) { return r.high; }
double leading(const dd_real& r) { return r.x[0]; }

// ln x with MPFR at a given precision, from a double and back to the nearest
// double: each call converts, computes and rounds.
class MpfrLog {
public:
    explicit MpfrLog(mpfr_prec_t bits) {
        mpfr_init2(x_, bits);
        mpfr_init2(log_x_, bits);
    }
    ~MpfrLog() {
        mpfr_clear(x_);
        mpfr_clear(log_x_);
    }
    MpfrLog(const MpfrLog&) = delete;
    MpfrLog& operator=(const MpfrLog&) = delete;
    double operator()(double x) {
        mpfr_set_d(x_, x, MPFR_RNDN);
        mpfr_log(log_x_, x_, MPFR_RNDN);
        return mpfr_get_d(log_x_, MPFR_RNDN);
    }

private:
    mpfr_t x_, log_x_;
};

// Where throughput runs keep the results: the leading double of each, and
// the trailing one for the two-double results. Two plain arrays, not an
// array of pairs: storing a returned pair as a whole makes GCC 12 at -O2
// write its halves to the stack and read them back as one 16-byte vector, a
// failed store-to-load forwarding that costs the caller about 2 ns a call
// on the machine of the table (for __log__D and dd_real alike).
struct Results {
    std::vector<double> leading, trailing;
    explicit Results(std::size_t n) : leading(n), trailing(n) {}
    void keep(std::size_t i, double r) { leading[i] = r; }
    void keep(std::size_t i, DoublePair r) {
        leading[i] = r.high;
        trailing[i] = r.low;
    }
    void keep(std::size_t i, const dd_real& r) {
        leading[i] = r.x[0];
        trailing[i] = r.x[1];
    }
};

template <class Log>
void measure_throughput(benchmark::State& state, const std::vector<double>& x, Log log) {
    Results out(x.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < x.size(); ++i) out.keep(i, log(x[i]));
        benchmark::DoNotOptimize(out.leading.data());
        benchmark::DoNotOptimize(out.trailing.data());
        benchmark::ClobberMemory();
    }
}

// __log__D's results stored whole, out[i] = __log__D(x[i]) into an array of
// pairs, as a caller may write it: with GCC 12 that store costs the caller a
// failed store forwarding (see Results), which this row measures.
void measure_throughput_into_pairs(benchmark::State& state, const std::vector<double>& x) {
    std::vector<DoublePair> out(x.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < x.size(); ++i) out[i] = __log__D(x[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

template <class Log>
void measure_latency(benchmark::State& state, const std::vector<double>& x, Log log) {
    for (auto _ : state) {
        double previous = 0.0;
        for (double xi : x) previous = leading(log(xi + previous * 0.0));
        benchmark::DoNotOptimize(previous);
    }
}

// The batch over the array, per_call elements a call, in the given rounding
// direction (set around the calls alone, so that Google Benchmark's own
// arithmetic rounds to nearest).
void measure_batch_throughput(benchmark::State& state, const std::vector<double>& x, std::size_t per_call,
                              int direction) {
    std::vector<DoublePair> out(x.size());
    for (auto _ : state) {
        std::fesetround(direction);
        for (std::size_t i = 0; i < x.size(); i += per_call)
            __log__D_batch(x.data() + i, out.data() + i, std::min(per_call, x.size() - i));
        std::fesetround(FE_TONEAREST);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

// The batch's rows: the whole array in one call, and 16 elements a call, in
// round to nearest and rounding upward. Each call reads the rounding
// direction once; in any but to nearest it switches to it and back.
struct BatchRow {
    const char* routine;
    std::size_t per_call;
    int direction;
};
const BatchRow batch_rows[] = {{"__log__D_batch", inputs_per_iteration, FE_TONEAREST},
                               {"__log__D_batch, 16 a call", 16, FE_TONEAREST},
                               {"__log__D_batch, 16 a call, upward", 16, FE_UPWARD}};

const char* const modes[] = {"throughput", "latency"};
constexpr const char* pairs_stored_whole = "__log__D, pairs stored whole";
const char* const routines[] = {"std::log",
                                "__log__D",
                                pairs_stored_whole,
                                batch_rows[0].routine,
                                batch_rows[1].routine,
                                batch_rows[2].routine,
                                "dd_real log",
                                "mpfr_log 106",
                                "mpfr_log 128"};

template <class Log>
void measure(benchmark::State& state, const std::string& mode, const std::vector<double>& x, Log log) {
    if (mode == "throughput")
        measure_throughput(state, x, log);
    else
        measure_latency(state, x, log);
}

void run_routine(benchmark::State& state, const std::string& routine, const std::string& mode,
                 const std::vector<double>& x) {
    if (routine == "std::log") {
        measure(state, mode, x, [](double v) { return std::log(v); });
    } else if (routine == "__log__D") {
        measure(state, mode, x, [](double v) { return __log__D(v); });
    } else if (routine == pairs_stored_whole) {
        measure_throughput_into_pairs(state, x);
    } else if (const auto row = std::find_if(std::begin(batch_rows), std::end(batch_rows),
                                             [&](const BatchRow& r) { return routine == r.routine; });
               row != std::end(batch_rows)) {
        measure_batch_throughput(state, x, row->per_call, row->direction);
    } else if (routine == "dd_real log") {
        measure(state, mode, x, [](double v) { return log(dd_real(v)); });
    } else {
        MpfrLog mpfr_log_at(routine == "mpfr_log 106" ? 106 : 128);
        measure(state, mode, x, [&mpfr_log_at](double v) { return mpfr_log_at(v); });
    }
}

void register_benchmarks() {
    for (const char* mode : modes)
        for (const InputRange& range : input_ranges())
            for (const char* routine : routines) {
                const std::string m = mode, r = routine;
                // A batch has no chain; pairs stored whole are a throughput matter.
                if ((r.starts_with("__log__D_batch") || r == pairs_stored_whole) && m == "latency") continue;
                const std::string name = m + "/" + range.name + "/" + r;
                benchmark::RegisterBenchmark(name.c_str(), [m, r, &range](benchmark::State& state) {
                    run_routine(state, r, m, range.inputs);
                    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(range.inputs.size()));
                })->Unit(benchmark::kMicrosecond);
            }
}

// The console report as usual, and the nanoseconds per call of each
// benchmark kept: the median aggregate where there are repetitions, the run
// itself otherwise.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (run.error_occurred || !(median || single)) continue;
            const double seconds_per_iteration =
                run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            nanoseconds[run.run_name.function_name] = seconds_per_iteration * 1e9 / inputs_per_iteration;
        }
    }
    std::map<std::string, double> nanoseconds;
};

void print_ratio_table(const std::map<std::string, double>& nanoseconds) {
    std::printf("\nns per call (ratio to std::log over the same range and mode)\n\n| mode | routine |");
    for (const InputRange& range : input_ranges()) std::printf(" %s |", range.label);
    std::printf("\n|---|---|");
    for (std::size_t i = 0; i < input_ranges().size(); ++i) std::printf("---|");
    std::printf("\n");
    for (const char* mode : modes)
        for (const char* routine : routines) {
            std::string row;
            bool measured = false;
            for (const InputRange& range : input_ranges()) {
                const std::string prefix = std::string(mode) + "/" + range.name + "/";
                const auto cell = nanoseconds.find(prefix + routine);
                const auto reference = nanoseconds.find(prefix + "std::log");
                char text[64] = " |";
                if (cell != nanoseconds.end()) {
                    measured = true;
                    if (reference != nanoseconds.end())
                        std::snprintf(text, sizeof text, " %.3g (%.2f) |", cell->second, cell->second / reference->second);
                    else
                        std::snprintf(text, sizeof text, " %.3g |", cell->second);
                }
                row += text;
            }
            if (measured) std::printf("| %s | %s |%s\n", mode, routine, row.c_str());
        }
}

// The figures the speed of the unit is judged by, each a ratio of two
// medians of this run: __log__D against std::log, in throughput and in
// latency; the batch per element against std::log, across binades and next
// to 1; the batch over subnormals against a loop over __log__D.
void print_summary(const std::map<std::string, double>& nanoseconds) {
    struct Measure {
        const char* what;
        const char* of;
        const char* against;
    };
    const Measure measures[] = {
        {"scalar throughput", "throughput/0.01_to_11.1/__log__D", "throughput/0.01_to_11.1/std::log"},
        {"scalar throughput, positive normals", "throughput/positive_normals/__log__D",
         "throughput/positive_normals/std::log"},
        {"scalar latency (to high)", "latency/0.01_to_11.1/__log__D", "latency/0.01_to_11.1/std::log"},
        {"batch per element, x across binades", "throughput/positive_normals/__log__D_batch",
         "throughput/positive_normals/std::log"},
        {"batch per element, x in [0.999, 1.001]", "throughput/0.999_to_1.001/__log__D_batch",
         "throughput/0.999_to_1.001/std::log"},
        {"batch over subnormals, against the __log__D loop", "throughput/subnormals/__log__D_batch",
         "throughput/subnormals/__log__D"},
    };
    std::printf("\n| measure | ratio |\n|---|---|\n");
    for (const Measure& m : measures) {
        const auto of = nanoseconds.find(m.of), against = nanoseconds.find(m.against);
        if (of != nanoseconds.end() && against != nanoseconds.end())
            std::printf("| %s | %.2f |\n", m.what, of->second / against->second);
        else
            std::printf("| %s | not measured in this run |\n", m.what);
    }
}

}  // namespace

int main(int argc, char** argv) {
    register_benchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    RatioReporter reporter;
    const std::size_t benchmarks_run = benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (benchmarks_run == 0) {
        std::fprintf(stderr, "log_benchmark: no benchmark ran (check --benchmark_filter)\n");
        return 1;
    }
    print_ratio_table(reporter.nanoseconds);
    print_summary(reporter.nanoseconds);
    return 0;
}
