// extlog: prints __log__D(x) and its error against MPFR.
//
//   extlog [x ...]    each x a decimal or hexadecimal floating-point number
//   extlog -          reads one number a line from standard input
//   extlog            runs a built-in set of telling inputs
//
// For each x: x, high and low as hex floats, their exact sum to 36
// significant digits and log2 |high + low - ln x|. Blanks around a token
// are ignored. A token that is not a binary64 number (not a number at all,
// beyond the largest binary64 value, or nonzero and so small that it would
// round to zero) is named on standard error, its bytes that do not print
// escaped; the others are still printed.
// Exit status: 0 when every token was a number, 2 when one was not, 3 when
// standard output could not be written or standard input read (the message
// says which and why; 3 wins over 2, and the command stops at the failure).

#include "checked_io.h"
#include "extended_log.h"
#include "log_oracle.h"
#include "number_text.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

using checked_io::Stream;
using number_text::hex_float;
using number_text::Parsed;

constexpr const char* command = "extlog";
constexpr int sum_digits = 36;

struct NamedInput {
    double x;
    const char* what;
};

const NamedInput builtin_inputs[] = {
    {1.0, "ln 1 = 0"},
    {2.0, "ln 2"},
    {0.5, "-ln 2"},
    {10.0, "ln 10"},
    {0x1.0000000000001p+0, "1 + 1 ulp"},
    {0x1.0000000000003p+0, "1 + 3 ulps"},
    {0x1.fffffffffffffp-1, "1 - 1 ulp"},
    {0x1.ffffffffffffdp-1, "1 - 3 ulps"},
    {0x1.ff8p-1, "1 - 2^-10, just below 1"},
    {0x1.03p+0, "1 + 1.5/128, a halfway index point"},
    {0x1p-1074, "smallest subnormal"},
    {0x1.fffffffffffffp+1023, "largest double"},
};

void print_header(Stream& out) {
    checked_io::print(out, "%-24s  %-17s  %-24s  %-43s  %s\n", "x", "high", "low", "high + low (exact, 36 digits)",
                      "log2 |error|");
}

void print_result(Stream& out, double x, const char* what) {
    const DoublePair r = __log__D(x);
    std::string error;
    std::string sum;
    if (x > 0 && std::isfinite(x)) {
        const oracle::LogError e = oracle::measure_log_error(x, r);
        char text[32];
        if (e.absolute == 0)
            std::snprintf(text, sizeof text, "exact");
        else
            std::snprintf(text, sizeof text, "%.2f", std::log2(e.absolute));
        error = text;
        sum = oracle::exact_sum_decimal(r, sum_digits);
    } else {
        error = "outside the domain";
        sum = hex_float(r.high + r.low);
    }
    const std::string note = what != nullptr ? std::string("  (") + what + ")" : "";
    checked_io::print(out, "%-24s  %-17s  %-24s  %-43s  %s%s\n", hex_float(x).c_str(), hex_float(r.high).c_str(),
                      hex_float(r.low).c_str(), sum.c_str(), error.c_str(), note.c_str());
}

// Prints the result for one token; false if it is not a binary64 number.
bool print_token(Stream& out, std::string_view token) {
    double x;
    const Parsed parsed = number_text::parse_number(token, x);
    if (parsed == Parsed::number) {
        print_result(out, x, nullptr);
        return true;
    }
    checked_io::flush(out);  // the results so far before the message
    const std::string shown = number_text::quoted(token);
    if (parsed == Parsed::out_of_range)
        std::fprintf(stderr, "%s: %s is beyond the largest binary64 value\n", command, shown.c_str());
    else if (parsed == Parsed::rounds_to_zero)
        std::fprintf(stderr, "%s: %s is below the smallest binary64 value, 2^-1074, and would round to zero\n",
                     command, shown.c_str());
    else
        std::fprintf(stderr, "%s: %s is not a number (expected a decimal or hex float such as 2.5 or 0x1.8p+1)\n",
                     command, shown.c_str());
    return false;
}

constexpr const char* usage =
    "usage: extlog [x ...]   print ln x = high + low for each number x (decimal or hex float,\n"
    "                        blanks around it ignored)\n"
    "       extlog -         read one number a line from standard input\n"
    "       extlog           run the built-in telling inputs\n"
    "high has at most 26 significant bits, the low 27 bits of its encoding clear, in\n"
    "every result that is not a NaN (a NaN input comes back quieted, payload kept, in\n"
    "both parts)\n"
    "exit status: 0 every token a number; 2 some token not a binary64 number (not a\n"
    "number, beyond the largest value, or nonzero but rounding to zero: each named on\n"
    "standard error); 3 standard output could not be written or standard input read\n"
    "(3 wins over 2)\n";

// Every token of the arguments, and of standard input for "-", printed or
// refused; false when one was refused. Stops at the first failed write or read.
bool print_arguments(int argc, char** argv, Stream& out, Stream& in) {
    bool all_numbers = true;
    for (int i = 1; i < argc && out.error == 0 && in.error == 0; ++i) {
        const std::string_view argument = argv[i];
        if (argument != "-") {
            all_numbers &= print_token(out, argument);
            continue;
        }
        for (std::string line; out.error == 0 && checked_io::read_line(in, line);)
            if (!number_text::trimmed(line).empty()) all_numbers &= print_token(out, line);
    }
    return all_numbers;
}

}  // namespace

int main(int argc, char** argv) {
    Stream out{stdout, "standard output"};
    Stream in{stdin, "standard input"};
    bool all_numbers = true;
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        checked_io::print(out, "%s", usage);
    } else {
        print_header(out);
        if (argc == 1)
            for (const NamedInput& input : builtin_inputs) print_result(out, input.x, input.what);
        else
            all_numbers = print_arguments(argc, argv, out, in);
    }
    const bool written = checked_io::close_output(out, command);
    const bool read = checked_io::close_input(in, command);
    if (!written || !read) return checked_io::failure_status;
    return all_numbers ? 0 : 2;
}
