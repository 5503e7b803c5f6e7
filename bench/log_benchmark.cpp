// log_benchmark: __log__D and __log__D_batch against std::log, the vector
// logs of glibc's libmvec and of SLEEF (on x86-64), QD's dd_real log and
// MPFR's mpfr_log at 106 and 128 bits, over four ranges of x.
//
// Every routine is a pass over an array of 4,096 inputs filled beforehand:
//   throughput  out[i] = f(x[i]), the results kept in arrays: the time per
//               element when calls may overlap. The batch as it dispatches
//               (the whole array in one call, 16 elements a call, and so
//               rounding upward, where it switches to round to nearest and
//               back each call), and each of its kernels that this CPU runs,
//               forced (the kernel avx512 on an AVX-512 machine, and avx2 and
//               sse2 there too); the vector logs at each width this CPU runs.
//   latency     each input waits for the previous result:
//               x'[i] = x[i] + leading(f(x'[i-1])) * 0.0, the same for every
//               routine that returns one result a call.
//
// The program prints the CPU (name, family and model), then two reports:
//   Google Benchmark's, and from it a Markdown table of the ns per element
//   of each routine, range and mode (the median of the repetitions where
//   --benchmark_repetitions is given) with its ratio to std::log over the
//   same range and mode. Every Google Benchmark flag applies
//   (--benchmark_filter, --benchmark_repetitions, --benchmark_min_time, ...).
//   The interleaved rounds (run_rounds), from which the speed is judged: in
//   each round, each range, every routine but QD's and MPFR's runs one short
//   timed pass in a shuffled order, and the ratios are taken within the
//   round; the tables give, over the rounds, the median and the quartiles
//   of the ns per element and of the ratios. --rounds=N (default 21; 0 for
//   none) and --pass_ms=M (the length of a pass, default 2 ms).

#include "batch_kernel_choice.h"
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
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <initializer_list>
#include <map>
#include <random>
#include <sched.h>
#include <string>
#include <string_view>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr std::size_t inputs_per_iteration = 4096;
static_assert(inputs_per_iteration % 8 == 0, "the vector logs take whole vectors of up to 8 lanes");

struct InputRange {
    const char* name;   // in the benchmark names, easy to filter on
    const char* label;  // in the tables
    std::vector<double> inputs;
};

std::vector<double> uniform_values(double low, double high) {
    std::mt19937_64 engine(2024);
    std::uniform_real_distribution<double> value(low, high);
    std::vector<double> inputs(inputs_per_iteration);
    for (double& x : inputs) x = value(engine);
    return inputs;
}

// ln x uniform in [ln low, ln high]: every part of the range in proportion to
// its width in binades, as the arrays of a program spanning several are.
std::vector<double> log_uniform_values(double low, double high) {
    std::vector<double> inputs = uniform_values(std::log(low), std::log(high));
    for (double& x : inputs) x = std::clamp(std::exp(x), low, high);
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
        {"0.01_to_11.1", "[0.01, 11.1]", log_uniform_values(0.01, 11.1)},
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

// Where the passes keep the results: the leading double of each, and the
// trailing one for the two-double results, in two plain arrays, not an
// array of pairs: storing a returned pair as a whole makes GCC 12 at -O2
// write its halves to the stack and read them back as one 16-byte vector, a
// failed store-to-load forwarding that costs the caller about 2 ns a call
// on the machine of the table (for __log__D and dd_real alike). The pairs,
// for the batch, and for the row that measures that store.
struct Results {
    std::vector<double> leading, trailing;
    std::vector<DoublePair> pairs;
    explicit Results(std::size_t n) : leading(n), trailing(n), pairs(n) {}
    void keep(std::size_t i, double r) { leading[i] = r; }
    void keep(std::size_t i, DoublePair r) {
        leading[i] = r.high;
        trailing[i] = r.low;
    }
    void keep(std::size_t i, const dd_real& r) {
        leading[i] = r.x[0];
        trailing[i] = r.x[1];
    }
    void make_observable() {
        benchmark::DoNotOptimize(leading.data());
        benchmark::DoNotOptimize(trailing.data());
        benchmark::DoNotOptimize(pairs.data());
        benchmark::ClobberMemory();
    }
};

// A pass over the array x: one timed unit of both reports.
using Pass = void (*)(const std::vector<double>& x, Results& out);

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

double std_log(double x) { return std::log(x); }
dd_real dd_real_log(double x) { return log(dd_real(x)); }
template <mpfr_prec_t bits>
double mpfr_log_at(double x) {
    static MpfrLog log_at(bits);
    return log_at(x);
}

template <auto log>
void throughput_loop(const std::vector<double>& x, Results& out) {
    for (std::size_t i = 0; i < x.size(); ++i) out.keep(i, log(x[i]));
    out.make_observable();
}

template <auto log>
void latency_chain(const std::vector<double>& x, Results& out) {
    double previous = 0.0;
    for (double xi : x) previous = leading(log(xi + previous * 0.0));
    out.leading[0] = previous;
    out.make_observable();
}

// __log__D's results stored whole, out[i] = __log__D(x[i]) into an array of
// pairs, as a caller may write it: with GCC 12 that store costs the caller a
// failed store forwarding (see Results), which this row measures.
void pairs_stored_whole(const std::vector<double>& x, Results& out) {
    for (std::size_t i = 0; i < x.size(); ++i) out.pairs[i] = __log__D(x[i]);
    out.make_observable();
}

// The batch over the array, per_call elements a call, in the given rounding
// direction (set around the calls alone, so that the timing's own
// arithmetic rounds to nearest). Each call reads the rounding direction
// once; in any but to nearest it switches to it and back.
template <std::size_t per_call, int direction>
void batch_calls(const std::vector<double>& x, Results& out) {
    std::fesetround(direction);
    for (std::size_t i = 0; i < x.size(); i += per_call)
        __log__D_batch(x.data() + i, out.pairs.data() + i, std::min(per_call, x.size() - i));
    std::fesetround(FE_TONEAREST);
    out.make_observable();
}
constexpr Pass whole_batch = batch_calls<inputs_per_iteration, FE_TONEAREST>;

bool on_every_cpu() { return true; }

#if defined(__x86_64__)

// The vector logs of glibc's libmvec (its x86-64 names: b for SSE2, d for
// AVX2, e for AVX-512) and of SLEEF (within 1 ulp), one double a lane.
// Declared here: SLEEF's header declares each width only where the file is
// compiled for it, and this one is compiled for the baseline.
extern "C" {
__m128d _ZGVbN2v_log(__m128d);
__m256d _ZGVdN4v_log(__m256d);
__m512d _ZGVeN8v_log(__m512d);
__m128d Sleef_logd2_u10sse2(__m128d);
__m256d Sleef_logd4_u10avx2(__m256d);
__m512d Sleef_logd8_u10avx512f(__m512d);
}

// log over the array, a vector at a time, inlined into a function compiled
// for the vector's width, where the calls pass and return it in one
// register: GCC's note that a baseline function would pass it otherwise
// (-Wpsabi) concerns a copy of this one that is never made.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
template <class Vector, Vector (*log)(Vector)>
[[gnu::always_inline]] inline void vector_loop(const std::vector<double>& x, Results& out) {
    constexpr std::size_t lanes = sizeof(Vector) / sizeof(double);
    const double* const in = x.data();
    double* const logs = out.leading.data();
    for (std::size_t i = 0, n = x.size(); i < n; i += lanes) {
        Vector v;
        std::memcpy(&v, in + i, sizeof v);
        const Vector log_v = log(v);
        std::memcpy(logs + i, &log_v, sizeof log_v);
    }
    out.make_observable();
}
#pragma GCC diagnostic pop
template <__m128d (*log)(__m128d)>
void two_lanes(const std::vector<double>& x, Results& out) {
    vector_loop<__m128d, log>(x, out);
}
template <__m256d (*log)(__m256d)>
__attribute__((target("avx2"))) void four_lanes(const std::vector<double>& x, Results& out) {
    vector_loop<__m256d, log>(x, out);
}
template <__m512d (*log)(__m512d)>
__attribute__((target("avx512f"))) void eight_lanes(const std::vector<double>& x, Results& out) {
    vector_loop<__m512d, log>(x, out);
}

// Whether this CPU and its operating system run the width (GCC's and Clang's
// checks include the state the operating system saves).
bool runs_avx2() { return __builtin_cpu_supports("avx2"); }
bool runs_avx512f() { return __builtin_cpu_supports("avx512f"); }

#endif

// A row of both reports.
struct Routine {
    const char* name;
    Pass throughput;
    Pass latency;        // null where there is no chain: the batch and the vector logs
    const char* kernel;  // the batch's kernel, forced before each timing ("" the CPU's choice)
    bool (*runs_here)();
    bool in_rounds;      // false for QD and MPFR, whose one pass outlasts a round of the others
};

const Routine routines[] = {
    {"std::log", throughput_loop<std_log>, latency_chain<std_log>, "", on_every_cpu, true},
    {"__log__D", throughput_loop<__log__D>, latency_chain<__log__D>, "", on_every_cpu, true},
    {"__log__D, pairs stored whole", pairs_stored_whole, nullptr, "", on_every_cpu, true},
    {"__log__D_batch", whole_batch, nullptr, "", on_every_cpu, true},
    {"__log__D_batch, 16 a call", batch_calls<16, FE_TONEAREST>, nullptr, "", on_every_cpu, true},
    {"__log__D_batch, 16 a call, upward", batch_calls<16, FE_UPWARD>, nullptr, "", on_every_cpu, true},
#if defined(__x86_64__)
    {"avx512 kernel", whole_batch, nullptr, "avx512", on_every_cpu, true},
    {"avx2 kernel", whole_batch, nullptr, "avx2", on_every_cpu, true},
    {"sse2 kernel", whole_batch, nullptr, "sse2", on_every_cpu, true},
    {"libmvec 8 lanes", eight_lanes<_ZGVeN8v_log>, nullptr, "", runs_avx512f, true},
    {"libmvec 4 lanes", four_lanes<_ZGVdN4v_log>, nullptr, "", runs_avx2, true},
    {"libmvec 2 lanes", two_lanes<_ZGVbN2v_log>, nullptr, "", on_every_cpu, true},
    {"SLEEF 8 lanes", eight_lanes<Sleef_logd8_u10avx512f>, nullptr, "", runs_avx512f, true},
    {"SLEEF 4 lanes", four_lanes<Sleef_logd4_u10avx2>, nullptr, "", runs_avx2, true},
    {"SLEEF 2 lanes", two_lanes<Sleef_logd2_u10sse2>, nullptr, "", on_every_cpu, true},
#else
    {"neon kernel", whole_batch, nullptr, "neon", on_every_cpu, true},
#endif
    {"dd_real log", throughput_loop<dd_real_log>, latency_chain<dd_real_log>, "", on_every_cpu, false},
    {"mpfr_log 106", throughput_loop<mpfr_log_at<106>>, latency_chain<mpfr_log_at<106>>, "", on_every_cpu, false},
    {"mpfr_log 128", throughput_loop<mpfr_log_at<128>>, latency_chain<mpfr_log_at<128>>, "", on_every_cpu, false},
};

// Whether this CPU runs the routine: its width, and its kernel if it forces
// one (the choice then given back to the CPU).
bool runs_here(const Routine& routine) {
    const bool forced = extlog::force_batch_kernel(routine.kernel);
    extlog::force_batch_kernel("");
    return routine.runs_here() && forced;
}

enum class Mode { throughput, latency };
constexpr Mode modes[] = {Mode::throughput, Mode::latency};
const char* mode_name(Mode mode) { return mode == Mode::throughput ? "throughput" : "latency"; }
Pass pass_of(const Routine& routine, Mode mode) {
    return mode == Mode::throughput ? routine.throughput : routine.latency;
}
// The key of a routine in a mode over a range, as Google Benchmark names it.
std::string key_of(Mode mode, const InputRange& range, const char* routine) {
    return std::string(mode_name(mode)) + "/" + range.name + "/" + routine;
}

// The first processor's name, family and model, from /proc/cpuinfo, and the
// CPU this program runs on.
void print_cpu() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::map<std::string, std::string> fields;
    for (std::string line; std::getline(cpuinfo, line) && !line.empty();) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::size_t name_end = line.find_last_not_of(" \t", colon - 1);
        const std::size_t value_begin = line.find_first_not_of(" \t", colon + 1);
        fields.emplace(line.substr(0, name_end + 1), value_begin == std::string::npos ? "" : line.substr(value_begin));
    }
    const auto field = [&fields](const char* name) {
        const auto found = fields.find(name);
        return found == fields.end() ? std::string("unknown") : found->second;
    };
    std::printf("cpu: %s, family %s, model %s (running on CPU %d)\n", field("model name").c_str(),
                field("cpu family").c_str(), field("model").c_str(), sched_getcpu());
    std::string absent;
    for (const Routine& routine : routines)
        if (!runs_here(routine)) absent += std::string(absent.empty() ? "" : ", ") + routine.name;
    if (!absent.empty()) std::printf("not run on this CPU: %s\n", absent.c_str());
}

// Whether each routine of the rounds that runs here computes ln x: over
// every range, the sum of what its pass wrote for each element (the arrays
// zeroed before) within 2^-49 of std::log's (8 ulp), so that no judged row
// times a wrong call, a vector log declared with the wrong type for
// instance. False, and the first such element said, otherwise. (QD's log is left out: near the top of the range, as at
// 0x1.145826dbbd224p+1023, its result is wrong from the 9th bit.)
bool every_routine_computes_ln() {
    for (const Routine& routine : routines) {
        if (!routine.in_rounds || !runs_here(routine)) continue;
        extlog::force_batch_kernel(routine.kernel);
        for (const InputRange& range : input_ranges()) {
            Results out(range.inputs.size());
            routine.throughput(range.inputs, out);
            for (std::size_t i = 0; i < range.inputs.size(); ++i) {
                const double x = range.inputs[i], expected = std::log(x);
                const double got = out.leading[i] + out.trailing[i] + out.pairs[i].high + out.pairs[i].low;
                if (!(std::fabs(got - expected) <= 0x1p-49 * std::fabs(expected))) {
                    std::fprintf(stderr, "log_benchmark: %s gives %a for ln %a, std::log %a\n", routine.name, got, x,
                                 expected);
                    return false;
                }
            }
        }
    }
    extlog::force_batch_kernel("");
    return true;
}

void register_benchmarks() {
    for (Mode mode : modes)
        for (const InputRange& range : input_ranges())
            for (const Routine& routine : routines) {
                const Pass pass = pass_of(routine, mode);
                if (pass == nullptr || !runs_here(routine)) continue;
                benchmark::RegisterBenchmark(key_of(mode, range, routine.name).c_str(),
                                             [pass, &routine, &range](benchmark::State& state) {
                                                 extlog::force_batch_kernel(routine.kernel);
                                                 Results out(range.inputs.size());
                                                 for (auto _ : state) pass(range.inputs, out);
                                                 state.SetItemsProcessed(state.iterations() *
                                                                         static_cast<std::int64_t>(range.inputs.size()));
                                             })
                    ->Unit(benchmark::kMicrosecond);
            }
}

// The console report as usual, and the nanoseconds per element of each
// benchmark kept: the median aggregate where there are repetitions, the run
// itself otherwise.
class NanosecondsReporter : public benchmark::ConsoleReporter {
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

// The head of a Markdown table: the given columns, then one a range.
void print_table_head(std::initializer_list<const char*> first_columns) {
    std::printf("|");
    for (const char* column : first_columns) std::printf(" %s |", column);
    for (const InputRange& range : input_ranges()) std::printf(" %s |", range.label);
    std::printf("\n|");
    for (std::size_t i = 0; i < first_columns.size() + input_ranges().size(); ++i) std::printf("---|");
    std::printf("\n");
}

void print_benchmark_table(const std::map<std::string, double>& nanoseconds) {
    std::printf("\nGoogle Benchmark: ns per element (ratio to std::log over the same range and mode)\n\n");
    print_table_head({"mode", "routine"});
    for (Mode mode : modes)
        for (const Routine& routine : routines) {
            std::string row;
            bool measured = false;
            for (const InputRange& range : input_ranges()) {
                const auto cell = nanoseconds.find(key_of(mode, range, routine.name));
                const auto reference = nanoseconds.find(key_of(mode, range, "std::log"));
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
            if (measured) std::printf("| %s | %s |%s\n", mode_name(mode), routine.name, row.c_str());
        }
}

// The ratios the speed is judged by (judged) and others for information,
// each the time of one routine over that of another within a round.
struct Ratio {
    const char* of;
    const char* against;
    Mode mode;
    bool judged;
};
const Ratio ratios[] = {
    {"avx512 kernel", "libmvec 8 lanes", Mode::throughput, true},
    {"avx2 kernel", "libmvec 4 lanes", Mode::throughput, true},
    {"sse2 kernel", "libmvec 2 lanes", Mode::throughput, true},
    {"__log__D", "std::log", Mode::throughput, true},
    {"__log__D_batch, 16 a call", "__log__D_batch", Mode::throughput, true},
    {"__log__D", "std::log", Mode::latency, false},
    {"__log__D_batch", "std::log", Mode::throughput, false},
    {"__log__D_batch", "__log__D", Mode::throughput, false},
    {"avx512 kernel", "SLEEF 8 lanes", Mode::throughput, false},
    {"avx2 kernel", "SLEEF 4 lanes", Mode::throughput, false},
    {"sse2 kernel", "SLEEF 2 lanes", Mode::throughput, false},
};

// The median and the quartiles of the samples, interpolated between ranks.
struct Spread {
    double lower_quartile, median, upper_quartile;
};
Spread spread_of(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    const auto at = [&samples](double fraction) {
        const double rank = fraction * static_cast<double>(samples.size() - 1);
        const std::size_t below = static_cast<std::size_t>(rank);
        const std::size_t above = std::min(below + 1, samples.size() - 1);
        return samples[below] + (rank - static_cast<double>(below)) * (samples[above] - samples[below]);
    };
    return {at(0.25), at(0.5), at(0.75)};
}

// The thread's processor time in seconds: a pass that the machine's other
// work interrupts is not charged for the time it waited.
double processor_seconds() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// A routine in a mode over a range, and how many passes make one timed pass
// of it (about --pass_ms long).
struct Timed {
    const Routine* routine;
    Mode mode;
    const InputRange* range;
    int passes;
};

double nanoseconds_per_element(const Timed& timed, Results& out) {
    extlog::force_batch_kernel(timed.routine->kernel);
    const Pass pass = pass_of(*timed.routine, timed.mode);
    const double start = processor_seconds();
    for (int i = 0; i < timed.passes; ++i) pass(timed.range->inputs, out);
    const double seconds = processor_seconds() - start;
    return seconds * 1e9 / (static_cast<double>(timed.passes) * static_cast<double>(timed.range->inputs.size()));
}

// Each routine of the rounds that this CPU runs, in each mode it has, over
// each range, with its passes counted from a first timing (after one pass
// that warms the caches and the branch predictors).
std::vector<Timed> calibrated(double pass_seconds, Results& out) {
    std::vector<Timed> timed;
    for (const InputRange& range : input_ranges())
        for (const Routine& routine : routines)
            for (Mode mode : modes) {
                if (!routine.in_rounds || pass_of(routine, mode) == nullptr || !runs_here(routine)) continue;
                Timed t{&routine, mode, &range, 1};
                nanoseconds_per_element(t, out);
                const double one_pass = nanoseconds_per_element(t, out) * 1e-9 * static_cast<double>(range.inputs.size());
                t.passes = static_cast<int>(std::clamp(std::round(pass_seconds / one_pass), 1.0, 1e6));
                timed.push_back(t);
            }
    return timed;
}

// The samples of one row of a table of the rounds, by range name.
struct SpreadRow {
    std::vector<std::string> first_cells;
    std::map<std::string, std::vector<double>> samples;
};

// Each cell the median of its samples with their quartiles in parentheses.
void print_spread_table(const char* title, std::initializer_list<const char*> first_columns,
                        const std::vector<SpreadRow>& rows, const char* cell_format) {
    std::printf("\n%s\n\n", title);
    print_table_head(first_columns);
    for (const SpreadRow& row : rows) {
        std::printf("|");
        for (const std::string& cell : row.first_cells) std::printf(" %s |", cell.c_str());
        for (const InputRange& range : input_ranges()) {
            const auto samples = row.samples.find(range.name);
            if (samples == row.samples.end()) {
                std::printf(" not run |");
                continue;
            }
            const Spread s = spread_of(samples->second);
            char cell[64];
            std::snprintf(cell, sizeof cell, cell_format, s.median, s.lower_quartile, s.upper_quartile);
            std::printf(" %s |", cell);
        }
        std::printf("\n");
    }
}

// R rounds; in each, for each range, every timed routine once in a shuffled
// order, and the ratios of the round formed from those passes alone. Then
// the tables, a row for each routine and mode timed and for each ratio.
void run_rounds(int rounds, double pass_seconds) {
    Results out(inputs_per_iteration);
    const std::vector<Timed> timed = calibrated(pass_seconds, out);
    std::map<std::string, std::map<std::string, std::vector<double>>> nanoseconds;  // by "mode/routine", then range
    std::map<const Ratio*, std::map<std::string, std::vector<double>>> ratio_samples;
    std::mt19937 engine(2024);
    for (int round = 0; round < rounds; ++round)
        for (const InputRange& range : input_ranges()) {
            std::vector<const Timed*> order;
            for (const Timed& t : timed)
                if (t.range == &range) order.push_back(&t);
            std::shuffle(order.begin(), order.end(), engine);
            std::map<std::string, double> this_round;  // by key_of(mode, range, routine)
            for (const Timed* t : order) {
                const double ns = nanoseconds_per_element(*t, out);
                this_round[key_of(t->mode, range, t->routine->name)] = ns;
                nanoseconds[std::string(mode_name(t->mode)) + "/" + t->routine->name][range.name].push_back(ns);
            }
            for (const Ratio& ratio : ratios) {
                const auto of = this_round.find(key_of(ratio.mode, range, ratio.of));
                const auto against = this_round.find(key_of(ratio.mode, range, ratio.against));
                if (of != this_round.end() && against != this_round.end())
                    ratio_samples[&ratio][range.name].push_back(of->second / against->second);
            }
        }
    extlog::force_batch_kernel("");

    std::vector<SpreadRow> routine_rows, ratio_rows;
    for (Mode mode : modes)
        for (const Routine& routine : routines) {
            const auto found = nanoseconds.find(std::string(mode_name(mode)) + "/" + routine.name);
            if (found != nanoseconds.end()) routine_rows.push_back({{mode_name(mode), routine.name}, found->second});
        }
    for (const Ratio& ratio : ratios)
        ratio_rows.push_back({{std::string(ratio.of) + " / " + ratio.against, mode_name(ratio.mode),
                               ratio.judged ? "judged" : ""},
                              ratio_samples[&ratio]});
    std::printf("\ninterleaved rounds: %d, each routine a pass of about %.3g ms a round, in a shuffled order;\n"
                "each cell the median over the rounds (in parentheses the quartiles)\n",
                rounds, pass_seconds * 1e3);
    print_spread_table("ns per element", {"mode", "routine"}, routine_rows, "%.3g (%.3g-%.3g)");
    print_spread_table("ratios within a round", {"ratio", "mode", "judged"}, ratio_rows, "%.2f (%.2f-%.2f)");
}

// Takes --name=value out of the arguments, where given: the value, a number
// at least 0 (the program stops otherwise), or else the fallback.
double take_flag(int& argc, char** argv, const char* name, double fallback) {
    const std::string prefix = std::string("--") + name + "=";
    for (int i = 1; i < argc; ++i) {
        if (!std::string_view(argv[i]).starts_with(prefix)) continue;
        char* end = nullptr;
        const double value = std::strtod(argv[i] + prefix.size(), &end);
        if (end == argv[i] + prefix.size() || *end != '\0' || !(value >= 0)) {
            std::fprintf(stderr, "log_benchmark: %s wants a number at least 0\n", argv[i]);
            std::exit(2);
        }
        std::copy(argv + i + 1, argv + argc, argv + i);
        --argc;
        return value;
    }
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = static_cast<int>(take_flag(argc, argv, "rounds", 21));
    const double pass_seconds = take_flag(argc, argv, "pass_ms", 2) * 1e-3;
    print_cpu();
    std::fflush(stdout);
    if (!every_routine_computes_ln()) return 1;
    register_benchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    NanosecondsReporter reporter;
    const std::size_t benchmarks_run = benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (benchmarks_run == 0 && rounds <= 0) {
        std::fprintf(stderr, "log_benchmark: nothing ran (check --benchmark_filter and --rounds)\n");
        return 1;
    }
    if (benchmarks_run > 0) print_benchmark_table(reporter.nanoseconds);
    if (rounds > 0) run_rounds(rounds, pass_seconds);
    return 0;
}
