// extlog-accuracy: measures __log__D against MPFR at 256 bits over ranges of x.
//
//   extlog-accuracy LO HI COUNT [options]    COUNT inputs in [LO, HI]
//   extlog-accuracy --suite NAME [options]   a named set of ranges
//   extlog-accuracy --help, extlog-accuracy --version
//
// For each range: the number of inputs, the largest |high + low - ln x| and
// the largest relative error with the inputs that gave them, and the largest
// error of high alone in ulps (--help explains the columns). On a terminal,
// a progress line on standard error while the run lasts (show_progress). Every input is checked against the accuracy
// contract of oracle::meets_contract, and high must have its 27 low encoding
// bits clear; with --rounding in a direction other than nearest, for which
// __log__D makes no promise of accuracy, only the latter. The last line on standard output of every run is the summary
//   max abs error 2^A at X, max rel error 2^B at Y, N inputs
// (bad arguments print only what is wrong and a line pointing to --help, on
// standard error); with --csv -, the CSV takes standard output and that
// report goes to standard error. The CSV and the plot take their names only
// once complete (checked_io::OutputFile): an interrupted or failed run leaves
// no partial file.
// Exit status: 0 when every input meets the contract, 1 when one does not,
// 2 for bad arguments, 3 when the report, the CSV or the plot could not be
// written (an output file that cannot be opened is found before the run; 3
// wins over 1: the report is incomplete). A run ended by SIGINT, SIGTERM or
// SIGHUP, gnuplot's included, ends by that signal (status 128 + its number).

#include "accuracy_inputs.h"
#include "accuracy_run.h"
#include "checked_io.h"
#include "log_oracle.h"
#include "number_text.h"

#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfenv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using accuracy::Range;
using accuracy::Tally;
using checked_io::Stream;
using number_text::hex_float;
using number_text::quoted;
using number_text::quoted_token;

constexpr const char* command = "extlog-accuracy";

constexpr const char* usage =
    "usage: extlog-accuracy LO HI COUNT [options] | --suite NAME [options]\n"
    "\n"
    "measure __log__D against MPFR over COUNT inputs in [LO, HI] (decimal or hex floats,\n"
    "0 < LO <= HI): uniform in the encoding when HI >= 2 LO, in value otherwise, every\n"
    "value when COUNT covers them all\n"
    "\n"
    "options, each at most once:\n"
    "  --suite NAME  measure a named set of ranges instead: standard (about 10^7 inputs),\n"
    "                long (about 10^9) or worst (1.6 10^8 where the proven bounds peak, with\n"
    "                the gap to them in bits)\n"
    "  --jobs N, --threads N\n"
    "                measure on N threads, 1 to 4096 (default: one per CPU the command may run\n"
    "                on, as taskset or a cpuset limits them); the results do not depend on N\n"
    "  --seed N      random seed, a whole number (default 1): the same --seed gives the same inputs\n"
    "  --scale F     multiply the count of every range by F > 0\n"
    "  --csv FILE    write one row per range to FILE; - for standard output, the report\n"
    "                then going to standard error\n"
    "  --plot FILE   draw the errors against x with gnuplot into FILE (.svg or .png, not the CSV's)\n"
    "  --rounding D  call __log__D in rounding direction D: nearest (default), upward, downward\n"
    "                or toward-zero; __log__D assumes nearest, so in the others only the 26-bit\n"
    "                high is checked and the errors are measured\n"
    "  --verbose     say on standard error how many inputs the run measures on how many threads,\n"
    "                and how each output file is written\n"
    "  --help, -h    print this help\n"
    "  --version     print the version\n"
    "  --            end the options: the arguments after it are LO HI COUNT\n"
    "\n"
    "a run measures at most 2^36 = 68719476736 inputs, COUNT and --scale included; each\n"
    "input must also leave high with the low 27 bits of its encoding clear\n"
    "\n"
    "the report, on standard output: one row per range, with its inputs and\n"
    "  max abs     the largest |high + low - ln x|, as a power of 2, and the x (\"at x\")\n"
    "  max rel     the largest |high + low - ln x| / |ln x|, and its x\n"
    "  high, ulps  the largest |high - ln x| in ulps of ln x, high alone (cut to 26 bits,\n"
    "              up to about 2^27 ulps), and its x\n"
    "then the summary line: max abs error 2^A at X, max rel error 2^B at Y, N inputs\n"
    "\n"
    "while a run lasts, standard error shows a progress line if it is a terminal (the\n"
    "share done, inputs done of all, inputs a second, time left), rewritten in place and\n"
    "replaced at the end by the run's time; a signal that ends the run ends the line first\n"
    "\n"
    "the CSV and the plot appear under their names only once complete\n"
    "\n"
    "exit status: 0 all inputs within the accuracy contract, 1 some not, 2 bad arguments,\n"
    "3 the report, the CSV or the plot could not be written (3 wins over 1; an output file\n"
    "that cannot be opened is found before the run)\n";

// Bad arguments: what is wrong, then a pointer to --help, exit status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An output that cannot be written, found before the run: its message alone,
// exit status 3.
struct CannotWrite : std::runtime_error {
    using std::runtime_error::runtime_error;
};

constexpr std::uint64_t most_threads = 4096;

// The CPUs the command may run on: its affinity mask (what taskset and
// cpusets set), or every online one where that cannot be read; at least 1
// and at most most_threads.
unsigned available_cpus() {
    unsigned cpus = std::thread::hardware_concurrency();
#ifdef CPU_COUNT
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) cpus = static_cast<unsigned>(CPU_COUNT(&allowed));
#endif
    return static_cast<unsigned>(std::clamp<std::uint64_t>(cpus, 1, most_threads));
}

struct Options {
    std::vector<Range> ranges;
    std::uint64_t generator_key = 1;  // --seed
    unsigned threads = available_cpus();  // --jobs, --threads
    int rounding = FE_TONEAREST;  // --rounding
    std::string csv_file;   // "-": standard output
    std::string plot_file;
    bool verbose = false;   // --verbose: the run's size and outputs on standard error
    bool help = false;      // --help or -h: print the usage and nothing else
    bool version = false;   // --version: print the version and nothing else
};

double positive_bound(const char* what, const std::string& token) {
    double value;
    const number_text::Parsed parsed = number_text::parse_number(token, value);
    if (parsed != number_text::Parsed::number && parsed != number_text::Parsed::out_of_range)
        throw UsageError(std::string(what) + ": " + quoted_token(token) + " " + number_text::refusal(parsed));
    if (parsed == number_text::Parsed::out_of_range || !(value > 0) || !std::isfinite(value))
        throw UsageError(std::string(what) + " must be a positive finite binary64 number, not " +
                         quoted_token(token));
    return value;
}

// A whole number in [least, most], in digits (1000000) or as a number such
// as 1e6, blanks around it ignored.
std::uint64_t whole_number(const char* what, const std::string& token, std::uint64_t least, std::uint64_t most) {
    const std::string digits(number_text::trimmed(token));
    std::uint64_t value = 0;
    bool whole = false;
    if (!digits.empty() && std::isdigit(static_cast<unsigned char>(digits[0]))) {
        errno = 0;
        char* end = nullptr;
        value = std::strtoull(digits.c_str(), &end, 10);
        whole = end == digits.c_str() + digits.size() && errno == 0;
        double number;
        if (*end != '\0' && number_text::parse_number(digits, number) == number_text::Parsed::number &&
            number == std::floor(number) && number < 0x1p64) {
            value = static_cast<std::uint64_t>(number);
            whole = true;
        }
    }
    if (!whole || value < least || value > most)
        throw UsageError(std::string(what) + " must be a whole number from " + std::to_string(least) + " to " +
                         std::to_string(most) + ", not " + quoted_token(token));
    return value;
}

// The rounding direction named by the --rounding value.
int rounding_direction(const std::string& name) {
    constexpr struct {
        std::string_view name;
        int direction;
    } directions[] = {{"nearest", FE_TONEAREST}, {"upward", FE_UPWARD}, {"downward", FE_DOWNWARD},
                      {"toward-zero", FE_TOWARDZERO}};
    for (const auto& d : directions)
        if (name == d.name) return d.direction;
    throw UsageError("--rounding must be nearest, upward, downward or toward-zero, not " + quoted_token(name));
}

bool ends_with(const std::string& text, std::string_view end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// path with its directory resolved (symbolic links, ".", ".." and repeated
// slashes): empty when the directory cannot be.
std::string resolved(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    char real[PATH_MAX];
    if (realpath(directory.c_str(), real) == nullptr) return {};
    return std::string(real) + "/" + path.substr(slash == std::string::npos ? 0 : slash + 1);
}

// Whether two paths name the same file: the same file where both exist
// (device and inode, so through links too), otherwise the same path once
// its directory is resolved.
bool same_file(const std::string& a, const std::string& b) {
    struct stat a_file, b_file;
    if (stat(a.c_str(), &a_file) == 0 && stat(b.c_str(), &b_file) == 0)
        return a_file.st_dev == b_file.st_dev && a_file.st_ino == b_file.st_ino;
    const std::string a_resolved = resolved(a), b_resolved = resolved(b);
    return a_resolved.empty() || b_resolved.empty() ? a == b : a_resolved == b_resolved;
}

Options parse_arguments(int argc, char** argv) {
    Options options;
    std::vector<std::string> positional;
    std::string suite_name;
    double scale = 1;
    constexpr std::string_view options_with_a_value[] = {"--suite", "--jobs", "--threads", "--seed",
                                                          "--scale", "--csv",  "--plot",    "--rounding"};
    std::vector<std::string> given;  // the options so far as they were written
    bool options_ended = false;      // by "--"
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (options_ended || (argument.rfind("--", 0) != 0 && argument != "-h")) {
            positional.push_back(argument);
            continue;
        }
        if (argument == "--") {
            options_ended = true;
            continue;
        }
        if (argument == "--help" || argument == "-h" || argument == "--version") {
            (argument == "--version" ? options.version : options.help) = true;
            return options;
        }
        const bool takes_a_value = std::find(std::begin(options_with_a_value), std::end(options_with_a_value),
                                             argument) != std::end(options_with_a_value);
        if (!takes_a_value && argument != "--verbose") throw UsageError("unknown option " + quoted_token(argument));
        const auto one_name = [](const std::string& name) { return name == "--threads" ? "--jobs" : name; };
        for (const std::string& earlier : given)
            if (one_name(earlier) == one_name(argument))
                throw UsageError(earlier == argument ? argument + " given twice"
                                                     : argument + " given after " + earlier + ", the same option");
        given.push_back(argument);
        const std::string option = one_name(argument);
        if (argument == "--verbose") {
            options.verbose = true;
            continue;
        }
        if (i + 1 == argc) throw UsageError(argument + " needs a value");
        const std::string value = argv[++i];
        if (argument == "--suite") suite_name = value;
        else if (option == "--jobs")
            options.threads = static_cast<unsigned>(whole_number(argument.c_str(), value, 1, most_threads));
        else if (argument == "--seed") options.generator_key = whole_number("--seed", value, 0, UINT64_MAX);
        else if (argument == "--scale") scale = positive_bound("--scale", value);
        else if (argument == "--rounding") options.rounding = rounding_direction(value);
        else if (value.empty()) throw UsageError(argument + " needs a file name, not ''");
        else if (argument == "--csv") options.csv_file = value;
        else options.plot_file = value;
    }
    if (!options.plot_file.empty() && !ends_with(options.plot_file, ".svg") && !ends_with(options.plot_file, ".png"))
        throw UsageError("--plot FILE must end in .svg or .png, not " + quoted(options.plot_file));
    if (!options.csv_file.empty() && options.csv_file != "-" && !options.plot_file.empty() &&
        same_file(options.csv_file, options.plot_file))
        throw UsageError("--csv " + quoted(options.csv_file) + " and --plot " + quoted(options.plot_file) +
                         " name the same file");
    if (!suite_name.empty()) {
        if (!positional.empty()) throw UsageError("give either LO HI COUNT or --suite NAME, not both");
        auto ranges = accuracy::suite(suite_name, scale);
        if (!ranges) throw UsageError("unknown suite " + quoted_token(suite_name) + " (known: standard, long, worst)");
        options.ranges = std::move(*ranges);
    } else {
        if (positional.size() != 3) throw UsageError("expected LO HI COUNT or --suite NAME");
        const double low = positive_bound("LO", positional[0]);
        const double high = positive_bound("HI", positional[1]);
        const std::string low_text(number_text::trimmed(positional[0]));
        const std::string high_text(number_text::trimmed(positional[1]));
        if (low > high) throw UsageError("empty range: LO " + low_text + " is above HI " + high_text);
        const std::uint64_t count = whole_number("COUNT", positional[2], 1, accuracy::max_inputs);
        const std::string name = "[" + low_text + ", " + high_text + "]";
        options.ranges.push_back(accuracy::sampled_range(name, low, high, accuracy::scaled_count(count, scale)));
    }
    // Checked before anything is allocated: the sum stays within max_inputs.
    std::uint64_t total = 0;
    for (const Range& range : options.ranges) {
        if (range.count > accuracy::max_inputs - total)
            throw UsageError("the run would measure more than 2^36 = " + std::to_string(accuracy::max_inputs) +
                             " inputs, the most one run measures: lower COUNT or --scale");
        total += range.count;
    }
    return options;
}

// log2 of an error as "2^-70.42"; "0" for no error at all.
std::string power_of_two(double error) {
    if (error == 0) return "0";
    char text[32];
    std::snprintf(text, sizeof text, "2^%.2f", std::log2(error));
    return text;
}

std::string ulps(double error) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", error);
    return text;
}

const char* sampling_name(accuracy::Sampling sampling) {
    switch (sampling) {
    case accuracy::Sampling::encoding: return "encoding";
    case accuracy::Sampling::value: return "value";
    case accuracy::Sampling::every: return "every";
    case accuracy::Sampling::breakpoints: return "breakpoints";
    case accuracy::Sampling::halfway_points: return "halfway points";
    case accuracy::Sampling::absolute_peak: return "absolute peak";
    case accuracy::Sampling::large_peak: return "large peak";
    }
    return "";
}

// For the ranges that aim at the peaks of the proven bounds (--suite worst):
// the worst errors found there and how many bits below the proven bounds
// they stay. A gap near 0 shows the bound tight. Beyond |ln x| = 256 one
// rounding of 2^-44 dominates both the bound, 2^-44 + 2^-69.31, and the
// errors: the gap is told in what lies above 2^-44.
void print_gaps_to_proven_bounds(Stream& out, const std::vector<Range>& ranges, const std::vector<Tally>& tallies) {
    struct Peak {
        accuracy::Aim aim;
        const char* what;
        double proven_log2;
        accuracy::Worst Tally::*worst;
        double excess_log2;  // the proven bound is 2^floor(proven_log2) + 2^excess_log2 (NaN: no such form)
    };
    const Peak peaks[] = {
        {accuracy::Aim::absolute_peak, "absolute error", oracle::proven_absolute_bound_log2, &Tally::absolute, NAN},
        {accuracy::Aim::relative_peak, "relative error", oracle::proven_relative_bound_log2, &Tally::relative, NAN},
        {accuracy::Aim::large_peak, "absolute error beyond |ln x| = 256", oracle::proven_outer_bound_log2, &Tally::absolute,
         oracle::proven_outer_excess_log2},
    };
    for (const Peak& peak : peaks) {
        accuracy::Worst worst;
        bool aimed = false;
        for (std::size_t r = 0; r < ranges.size(); ++r)
            if (ranges[r].aim == peak.aim) {
                aimed = true;
                if ((tallies[r].*peak.worst).error > worst.error) worst = tallies[r].*peak.worst;
            }
        if (!aimed || worst.error == 0) continue;
        const double power = std::floor(peak.proven_log2);
        if (!std::isnan(peak.excess_log2) && worst.error > std::exp2(power)) {
            const double above = std::log2(worst.error - std::exp2(power));  // the difference is exact
            checked_io::print(out,
                              "worst %s 2^%.0f + 2^%.3f at %s: %.3f bits below the proven 2^%.0f + 2^%.2f "
                              "in what lies above 2^%.0f\n",
                              peak.what, power, above, hex_float(worst.x).c_str(), peak.excess_log2 - above, power,
                              peak.excess_log2, power);
            continue;
        }
        checked_io::print(out, "worst %s 2^%.3f at %s: %.3f bits below the proven 2^%.2f\n", peak.what,
                          std::log2(worst.error), hex_float(worst.x).c_str(), peak.proven_log2 - std::log2(worst.error),
                          peak.proven_log2);
    }
}

void print_table(Stream& out, const std::vector<Range>& ranges, const std::vector<Tally>& tallies) {
    checked_io::print(out, "%-42s %10s  %-10s %-24s  %-10s %-24s  %-10s  %s\n", "range", "inputs", "max abs", "at x", "max rel",
                "at x", "high, ulps", "at x");
    for (std::size_t r = 0; r < ranges.size(); ++r) {
        const Tally& t = tallies[r];
        checked_io::print(out, "%-42s %10" PRIu64 "  %-10s %-24s  %-10s %-24s  %-10s  %s\n", ranges[r].name.c_str(), t.count,
                    power_of_two(t.absolute.error).c_str(), hex_float(t.absolute.x).c_str(),
                    power_of_two(t.relative.error).c_str(), hex_float(t.relative.x).c_str(),
                    ulps(t.high_ulps.error).c_str(), hex_float(t.high_ulps.x).c_str());
    }
}

std::string csv_quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

void write_csv(Stream& file, const std::vector<Range>& ranges, const std::vector<Tally>& tallies) {
    checked_io::print(file,
                 "range,sampling,low,high,inputs,max_abs_error,max_abs_error_log2,max_abs_error_x,max_rel_error,"
                 "max_rel_error_log2,max_rel_error_x,max_high_error_ulps,max_high_error_x,failures,first_failure_x\n");
    for (std::size_t r = 0; r < ranges.size(); ++r) {
        const Range& range = ranges[r];
        const Tally& t = tallies[r];
        checked_io::print(file, "%s,%s,%s,%s,%" PRIu64 ",%.6e,%.4f,%s,%.6e,%.4f,%s,%.6e,%s,%" PRIu64 ",%s\n",
                     csv_quoted(range.name).c_str(), sampling_name(range.sampling), hex_float(range.low).c_str(),
                     hex_float(range.high).c_str(), t.count, t.absolute.error, std::log2(t.absolute.error),
                     hex_float(t.absolute.x).c_str(), t.relative.error, std::log2(t.relative.error),
                     hex_float(t.relative.x).c_str(), t.high_ulps.error, hex_float(t.high_ulps.x).c_str(), t.failures,
                     t.failures ? hex_float(t.first_failure).c_str() : "");
    }
}

// One gnuplot data block: the bin's position, log2 of the largest absolute
// and relative errors in it (NaN, a gap, where there were none).
void write_bins(Stream& gnuplot, const char* name, const std::vector<accuracy::BinMax>& bins, double first,
                double width) {
    checked_io::print(gnuplot, "$%s << EOD\n", name);
    for (std::size_t i = 0; i < bins.size(); ++i) {
        if (!bins[i].seen) continue;
        const auto log2_or_gap = [](double e) { return e > 0 ? std::log2(e) : NAN; };
        checked_io::print(gnuplot, "%.3f %.3f %.3f\n", (first + static_cast<double>(i) + 0.5) * width,
                          log2_or_gap(bins[i].absolute), log2_or_gap(bins[i].relative));
    }
    checked_io::print(gnuplot, "EOD\n");
}

// One curve of the plot: a data block, the column of the error it draws,
// and how.
struct Curve {
    const std::vector<accuracy::BinMax>& bins;
    double accuracy::BinMax::*error;
    const char* plot;  // gnuplot's "$block using ... title ..."
};

// The plot command of one panel: the curves that have a point to draw (a run
// over a few inputs leaves some empty, which gnuplot warns of), then the
// bounds, always there.
std::string plot_command(std::initializer_list<Curve> curves, const std::string& bounds) {
    std::string plot = "plot ";
    for (const Curve& curve : curves) {
        const auto drawn = [&](const accuracy::BinMax& bin) { return bin.seen && bin.*curve.error > 0; };
        if (std::any_of(curve.bins.begin(), curve.bins.end(), drawn)) plot += std::string(curve.plot) + ", ";
    }
    return plot + bounds + "\n";
}

// The gnuplot script of the plot: the errors against x on a logarithmic axis
// (left), and on (1/2, 2) against |x - 1| (right), with the bounds of the
// contract as lines, drawn into image_name.
void write_plot_script(Stream& gnuplot, const char* image_name, bool svg, const accuracy::PlotBins& bins,
                       const std::string& title) {
    checked_io::print(gnuplot, "set terminal %s size 1100,460 font 'sans,11'\n",
                      svg ? "svg dynamic enhanced" : "pngcairo enhanced");
    checked_io::print(gnuplot, "set output '%s'\n", image_name);
    write_bins(gnuplot, "whole", bins.whole, accuracy::whole_bin_first, accuracy::binades_per_whole_bin);
    const double near_one_width = 1.0 / accuracy::near_one_bins_per_binade;
    write_bins(gnuplot, "below", bins.below_one, accuracy::near_one_bin_first, near_one_width);
    write_bins(gnuplot, "above", bins.above_one, accuracy::near_one_bin_first, near_one_width);
    // The absolute bound over all of x, a step at |ln x| = 256 (log2 x = 256 / ln 2).
    const double inner = std::log2(oracle::absolute_bound_inner), outer = std::log2(oracle::absolute_bound_outer);
    const double edge = 256 / std::log(2.0);
    checked_io::print(gnuplot,
                      "$bound << EOD\n-1074 %.2f\n%.3f %.2f\n%.3f %.2f\n%.3f %.2f\n%.3f %.2f\n1024 %.2f\nEOD\n", outer, -edge, outer, -edge, inner, edge, inner, edge, outer, outer);
    checked_io::print(gnuplot, "$ends << EOD\n-54\n0\nEOD\n");   // the ends of the right panel's axis
    using accuracy::BinMax;
    const std::string whole_x = plot_command(
        {{bins.whole, &BinMax::absolute, "$whole using 1:2 with lines lw 1.5 lc rgb '#1f77b4' title 'absolute'"},
         {bins.whole, &BinMax::relative, "$whole using 1:3 with lines lw 1.5 lc rgb '#d62728' title 'relative'"}},
        "$bound using 1:2 with lines dt 2 lw 1.5 lc rgb '#1f77b4' title 'absolute bound'");
    char near_one_bounds[256];
    std::snprintf(near_one_bounds, sizeof near_one_bounds,
                  "$ends using 1:(%.2f) with lines dt 2 lw 1.5 lc rgb '#1f77b4' title 'absolute bound', "
                  "$ends using 1:(%.2f) with lines dt 2 lw 1.5 lc rgb '#d62728' title 'relative bound'",
                  inner, std::log2(oracle::relative_bound_near_one));
    const std::string near_one = plot_command(
        {{bins.above_one, &BinMax::absolute,
          "$above using 1:2 with lines lw 1.5 lc rgb '#1f77b4' title 'absolute, x > 1'"},
         {bins.below_one, &BinMax::absolute,
          "$below using 1:2 with lines lw 1.5 dt 4 lc rgb '#17becf' title 'absolute, x < 1'"},
         {bins.above_one, &BinMax::relative,
          "$above using 1:3 with lines lw 1.5 lc rgb '#d62728' title 'relative, x > 1'"},
         {bins.below_one, &BinMax::relative,
          "$below using 1:3 with lines lw 1.5 dt 4 lc rgb '#ff7f0e' title 'relative, x < 1'"}},
        near_one_bounds);
    checked_io::print(gnuplot,
                      "set multiplot layout 1,2 title \"%s\"\n"
                      "set ylabel 'log_2 error'\n"
                      "set grid\n"
                      "set key box opaque font ',9'\n"
                      "set title 'over all of x, largest error per 4 binades'\n"
                      "set key bottom center\n"
                      "set xlabel 'x'\n"
                      "set xrange [-1074:1024]\n"
                      "set yrange [-125:-35]\n"
                      "set xtics ('2^{-1074}' -1074, '2^{-600}' -600, '2^{-300}' -300, '1' 0, '2^{300}' 300, "
                      "'2^{600}' 600, '2^{1024}' 1024)\n"
                      "%s"
                      "set title 'on (1/2, 2), largest error per quarter binade of |x - 1|'\n"
                      "set key top left\n"
                      "set xlabel '|x - 1|'\n"
                      "set xrange [-54:0]\n"
                      "set yrange [-160:-35]\n"
                      "set xtics ('2^{-53}' -53, '2^{-40}' -40, '2^{-30}' -30, '2^{-20}' -20, '2^{-10}' -10, '1/2' -1)\n"
                      "%s"
                      "unset multiplot\n",
                      title.c_str(), whole_x.c_str(), near_one.c_str());
}

// Runs `gnuplot script_name` in directory dir, its standard output thrown
// away (it writes the image there when it cannot open its output): empty
// when gnuplot drew the plot, otherwise what went wrong. The child exits
// with 127 when it cannot start gnuplot.
std::string run_gnuplot(const std::string& dir, const char* script_name) {
    const pid_t child = checked_io::fork_child();
    if (child < 0) return std::string("cannot start gnuplot: ") + std::strerror(errno);
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0 && dup2(null, STDOUT_FILENO) >= 0 && chdir(dir.c_str()) == 0)
            execlp("gnuplot", "gnuplot", script_name, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status;
    if (checked_io::wait_child(child, status) < 0)
        return std::string("cannot wait for gnuplot: ") + std::strerror(errno);
    if (WIFSIGNALED(status)) return "gnuplot ended by signal " + std::to_string(WTERMSIG(status));
    if (!WIFEXITED(status)) return "gnuplot ended abnormally";
    if (WEXITSTATUS(status) == 127) return "cannot run gnuplot (is it installed, on PATH?)";
    if (WEXITSTATUS(status) != 0)
        return "gnuplot could not draw the plot (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    return {};
}

// Draws the plot into `plot`, opened for writing before the run. gnuplot
// reads its script from, and writes the image into, a fresh private
// directory under fixed names; the image is then copied into `plot`. So no
// character of the name the user gave reaches gnuplot, whose
// `set output '...'` would take a quote in it for the end of the string and
// run what follows. The directory and its files are temporaries of the
// command (checked_io::keep_temporary), and gnuplot its child: a signal that
// ends the command ends gnuplot and removes them. False, with the reason on
// standard error, when a step fails; a failed write into plot stays in
// plot.error, reported when it is closed.
bool draw_plot(Stream& plot, bool svg, const accuracy::PlotBins& bins, const std::string& title) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string parent = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    std::string dir = parent + "/extlog-accuracy-XXXXXX";
    if (mkdtemp(dir.data()) == nullptr) {
        std::fprintf(stderr, "%s: cannot make a directory for gnuplot in %s: %s\n", command, quoted(parent).c_str(),
                     std::strerror(errno));
        return false;
    }
    constexpr const char* script_name = "plot.gp";
    const char* image_name = svg ? "plot.svg" : "plot.png";
    const std::string script_path = dir + "/" + script_name;
    const std::string image_path = dir + "/" + image_name;
    checked_io::keep_temporary(dir);  // the directory first, removed last
    checked_io::keep_temporary(script_path);
    checked_io::keep_temporary(image_path);
    bool drawn = false;
    Stream script = checked_io::open(script_path, "w");
    write_plot_script(script, image_name, svg, bins, title);
    if (checked_io::close_output(script, command)) {
        const std::string failure = run_gnuplot(dir, script_name);
        if (!failure.empty()) {
            std::fprintf(stderr, "%s: %s\n", command, failure.c_str());
        } else {
            Stream image = checked_io::open(image_path, "rb");
            checked_io::copy(image, plot);
            drawn = checked_io::close_input(image, command);
        }
    }
    std::remove(script_path.c_str());
    std::remove(image_path.c_str());
    rmdir(dir.c_str());
    checked_io::forget_temporary(image_path);
    checked_io::forget_temporary(script_path);
    checked_io::forget_temporary(dir);
    return drawn;
}

// "12.3M" for a count.
std::string short_count(double n) {
    char text[32];
    if (n >= 1e9) std::snprintf(text, sizeof text, "%.2fG", n / 1e9);
    else if (n >= 1e6) std::snprintf(text, sizeof text, "%.1fM", n / 1e6);
    else if (n >= 1e3) std::snprintf(text, sizeof text, "%.1fk", n / 1e3);
    else std::snprintf(text, sizeof text, "%.0f", n);
    return text;
}

std::string minutes_and_seconds(double seconds) {
    char text[32];
    const long s = std::lround(seconds);
    std::snprintf(text, sizeof text, "%ldm%02lds", s / 60, s % 60);
    return text;
}

// The progress line, on standard error when it is a terminal, rewritten a few
// times a second: a bar, the share of the inputs done, how many of how many,
// inputs a second and the time left. Each rewrite goes back to the start of
// the line (\r), writes it anew and erases what a longer one before it left
// after it (\033[K, ECMA-48's erase to the end of the line), so that "9m59s
// left" leaves nothing of "10m00s left". The last gives way to a line of the
// run's time, ended by a newline; until then a signal that ends the command
// ends the open line first (checked_io::end_line_on_signal).
void show_progress(std::uint64_t done, std::uint64_t total, double seconds) {
    constexpr std::size_t bar_width = 30;
    const double fraction = total ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
    const auto filled = static_cast<std::size_t>(fraction * bar_width);
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    const std::string left = rate > 0 ? minutes_and_seconds(static_cast<double>(total - done) / rate) : "?";
    checked_io::end_line_on_signal(STDERR_FILENO);
    std::fprintf(stderr, "\r[%s%s] %5.1f%%  %s/%s inputs  %s/s  %s left\033[K", std::string(filled, '#').c_str(),
                 std::string(bar_width - filled, '.').c_str(), 100 * fraction,
                 short_count(static_cast<double>(done)).c_str(), short_count(static_cast<double>(total)).c_str(),
                 short_count(rate).c_str(), left.c_str());
    if (done == total) {
        std::fprintf(stderr, "\r%s inputs in %s, %s/s\033[K\n", short_count(static_cast<double>(total)).c_str(),
                     minutes_and_seconds(seconds).c_str(), short_count(rate).c_str());
        checked_io::end_line_on_signal(-1);
    }
    std::fflush(stderr);
}

// An output file opened before the run, so that one that cannot be written
// is refused before the work; with --verbose, how it is written.
checked_io::OutputFile open_output(const std::string& path, bool verbose) {
    checked_io::OutputFile file = checked_io::create_output(path);
    if (file.stream.file == nullptr)
        throw CannotWrite("cannot write " + file.stream.name + ": " + std::strerror(file.stream.error));
    if (!verbose) return file;
    switch (file.writing) {
    case checked_io::Writing::directly:
        std::fprintf(stderr, "%s: %s written directly\n", command, file.stream.name.c_str());
        break;
    case checked_io::Writing::unnamed:
        std::fprintf(stderr, "%s: %s written unnamed, named once complete\n", command, file.stream.name.c_str());
        break;
    case checked_io::Writing::under_temporary_name:
        std::fprintf(stderr, "%s: %s written as %s, renamed once complete\n", command, file.stream.name.c_str(),
                     quoted(file.temporary_path).c_str());
        break;
    }
    return file;
}

// The run; its report on standard output, or on standard error when the CSV
// goes to standard output. The exit status, but for the close of standard
// output.
int run(const Options& options, Stream& standard_output) {
    if (!options.plot_file.empty() && std::system("command -v gnuplot >/dev/null 2>&1") != 0)
        throw UsageError("--plot needs gnuplot (Debian package gnuplot-nox)");
    const bool csv_to_standard_output = options.csv_file == "-";
    Stream standard_error{stderr, "standard error"};
    Stream& out = csv_to_standard_output ? standard_error : standard_output;
    std::optional<checked_io::OutputFile> csv;
    std::optional<checked_io::OutputFile> plot;
    if (!options.csv_file.empty() && !csv_to_standard_output) csv = open_output(options.csv_file, options.verbose);
    if (!options.plot_file.empty()) plot = open_output(options.plot_file, options.verbose);
    if (options.verbose) {
        std::uint64_t inputs = 0;
        for (const Range& range : options.ranges) inputs += range.count;
        std::fprintf(stderr, "%s: %" PRIu64 " inputs in %zu range%s on %u thread%s\n", command, inputs,
                     options.ranges.size(), options.ranges.size() == 1 ? "" : "s", options.threads,
                     options.threads == 1 ? "" : "s");
    }

    const accuracy::Progress progress = isatty(STDERR_FILENO) ? accuracy::Progress(show_progress) : nullptr;
    const accuracy::RunResult result =
        accuracy::run(options.ranges, options.generator_key, options.threads, options.rounding, progress);

    print_table(out, options.ranges, result.per_range);
    bool written = true;
    if (csv_to_standard_output) write_csv(standard_output, options.ranges, result.per_range);
    if (csv) {
        write_csv(csv->stream, options.ranges, result.per_range);
        written &= checked_io::commit_output(*csv, command);
    }
    Tally all;
    std::uint64_t failures = 0;
    for (std::size_t r = 0; r < options.ranges.size(); ++r) {
        const Tally& t = result.per_range[r];
        accuracy::merge(all, t);
        if (t.failures > 0) {
            checked_io::print(out,
                              "FAIL %s: %" PRIu64 " of %" PRIu64
                              " inputs break the accuracy contract, the first at x = %s\n",
                              options.ranges[r].name.c_str(), t.failures, t.count, hex_float(t.first_failure).c_str());
            failures += t.failures;
        }
    }
    print_gaps_to_proven_bounds(out, options.ranges, result.per_range);
    if (plot) {
        const std::string title =
            std::to_string(all.count) + " inputs, --seed " + std::to_string(options.generator_key);
        // A plot gnuplot did not draw is not committed: its name stays as it was.
        written &= draw_plot(plot->stream, ends_with(options.plot_file, ".svg"), result.bins, title) &&
                   checked_io::commit_output(*plot, command);
    }
    checked_io::print(out, "max abs error %s at %s, max rel error %s at %s, %" PRIu64 " inputs\n",
                      power_of_two(all.absolute.error).c_str(), hex_float(all.absolute.x).c_str(),
                      power_of_two(all.relative.error).c_str(), hex_float(all.relative.x).c_str(), all.count);
    checked_io::flush(standard_error);  // a report that did not reach standard error is incomplete too
    if (!written || standard_error.error != 0) return checked_io::failure_status;
    return failures > 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    Stream out{stdout, "standard output"};
    int status = 0;
    try {
        const Options options = parse_arguments(argc, argv);
        if (options.help) checked_io::print(out, "%s", usage);
        else if (options.version) checked_io::print(out, "%s %s\n", command, EXTLOG_PROJECT_VERSION);
        else status = run(options, out);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "%s: %s\ntry '%s --help'\n", command, error.what(), command);
        status = 2;
    } catch (const CannotWrite& error) {
        std::fprintf(stderr, "%s: %s\n", command, error.what());
        status = checked_io::failure_status;
    }
    return checked_io::close_output(out, command) ? status : checked_io::failure_status;
}
