// extlog: prints __log__D(x) and its error against MPFR.
//
//   extlog [x ...]    each x a decimal or hexadecimal floating-point number,
//                     or a NaN: nan, nan(P), snan(P) with payload P
//   extlog -          reads one number a line from standard input
//   extlog            runs a built-in set of telling inputs
//   extlog -- x ...   the same, every argument after "--" an x or "-"
//   extlog --help, extlog --version
//
// For each x: x, high and low as hex floats (a NaN with its sign and
// payload), their exact sum to 36 significant digits and
// log2 |high + low - ln x|. Blanks around a token are ignored. A token that
// is not a binary64 number (not a number at all, beyond the largest binary64
// value, nonzero and so small that it would round to zero, or a NaN whose
// payload is not one) is named on standard error, at most 60
// characters of it, its bytes that do not print escaped, and with its line
// number when it comes from standard input; the others are still printed.
// An argument before "--" that starts with "--", or with "-" and a letter,
// and is not a number (as -inf, -nan and -snan(1) are) is an option: an
// unknown one is refused before anything is printed, with a line pointing to
// --help.
// Exit status: 0 when every token was a number, 2 when one was not or an
// option is unknown, 3 when standard output could not be written or standard
// input read (the message says which and why; 3 wins over 2, and the command
// stops at the failure).

#include "checked_io.h"
#include "extended_log.h"
#include "log_oracle.h"
#include "number_text.h"

#include <cctype>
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

// Prints the result for one token; false if it is not a binary64 number,
// named on standard error after `where` ("" for an argument).
bool print_token(Stream& out, std::string_view token, const std::string& where) {
    double x;
    const Parsed parsed = number_text::parse_number(token, x);
    if (parsed == Parsed::number) {
        print_result(out, x, nullptr);
        return true;
    }
    checked_io::flush(out);  // the results so far before the message
    std::fprintf(stderr, "%s: %s%s %s\n", command, where.c_str(), number_text::quoted_token(token).c_str(),
                 number_text::refusal(parsed).c_str());
    return false;
}

constexpr const char* usage =
    "usage: extlog [x ... | -]\n"
    "\n"
    "print ln x = high + low for each number x (decimal or hex float, blanks around it\n"
    "ignored); with -, for each number a line of standard input; with no argument, for\n"
    "the built-in telling inputs\n"
    "\n"
    "options:\n"
    "  --help, -h   print this help\n"
    "  --version    print the version\n"
    "  --           end the options: every argument after it is a number x or -\n"
    "\n"
    "high has at most 26 significant bits, the low 27 bits of its encoding clear, in\n"
    "every result that is not a NaN (a NaN input comes back quieted, sign and payload\n"
    "kept, in both parts)\n"
    "\n"
    "NaNs are shown and read as nan (the quiet NaN of payload 0), nan(P) and -nan(P)\n"
    "(quiet), snan(P) and -snan(P) (signalling): P the payload, the 51 fraction bits\n"
    "below the quiet bit, in decimal or 0x hex, below 2^51; not 0 for snan, whose encoding\n"
    "with payload 0 is infinity's\n"
    "\n"
    "an argument before -- that starts with -- or with - and a letter, and is not a\n"
    "number such as -inf or -nan, is an option\n"
    "\n"
    "exit status: 0 every token a number; 2 an unknown option, or some token not a\n"
    "binary64 number (not a number, beyond the largest value, nonzero but rounding to\n"
    "zero, or a NaN with a bad payload: each named on standard error, with its line\n"
    "number from standard input); 3 standard output could not be written or standard\n"
    "input read (3 wins over 2)\n";

// Whether an argument is an option rather than a number or "-".
bool is_option(std::string_view argument) {
    if (argument.size() < 2 || argument[0] != '-') return false;
    if (argument[1] != '-' && !std::isalpha(static_cast<unsigned char>(argument[1]))) return false;
    double x;
    return number_text::parse_number(argument, x) == Parsed::not_a_number;
}

// Every token of the arguments but argv[end] (the "--" that ends the options,
// or argc), and of standard input for "-", printed or refused; false when one
// was refused. Stops at the first failed write or read.
bool print_arguments(int argc, char** argv, int end, Stream& out, Stream& in) {
    bool all_numbers = true;
    long line_number = 0;
    for (int i = 1; i < argc && out.error == 0 && in.error == 0; ++i) {
        if (i == end) continue;
        const std::string_view argument = argv[i];
        if (argument != "-") {
            all_numbers &= print_token(out, argument, "");
            continue;
        }
        for (std::string line; out.error == 0 && checked_io::read_line(in, line);) {
            ++line_number;
            if (!number_text::trimmed(line).empty())
                all_numbers &= print_token(out, line, "standard input, line " + std::to_string(line_number) + ": ");
        }
    }
    return all_numbers;
}

// The index of the first "--", which ends the options; argc when there is none.
int end_of_options(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (argv[i] == std::string_view("--")) return i;
    return argc;
}

// The first option before argv[end], if any: "" when there is none.
std::string_view first_option(int end, char** argv) {
    for (int i = 1; i < end; ++i)
        if (is_option(argv[i])) return argv[i];
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    Stream out{stdout, "standard output"};
    Stream in{stdin, "standard input"};
    int status = 0;
    const int end = end_of_options(argc, argv);
    const std::string_view option = first_option(end, argv);
    if (option == "--help" || option == "-h") {
        checked_io::print(out, "%s", usage);
    } else if (option == "--version") {
        checked_io::print(out, "%s %s\n", command, EXTLOG_PROJECT_VERSION);
    } else if (!option.empty()) {
        std::fprintf(stderr, "%s: unknown option %s\ntry '%s --help'\n", command,
                     number_text::quoted_token(option).c_str(), command);
        status = 2;
    } else {
        print_header(out);
        const bool no_inputs = argc == (end < argc ? 2 : 1);  // none, or "--" alone
        if (no_inputs)
            for (const NamedInput& input : builtin_inputs) print_result(out, input.x, input.what);
        else if (!print_arguments(argc, argv, end, out, in))
            status = 2;
    }
    const bool written = checked_io::close_output(out, command);
    const bool read = checked_io::close_input(in, command);
    if (!written || !read) return checked_io::failure_status;
    return status;
}
