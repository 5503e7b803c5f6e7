// extlog: prints __log__D(x) and its error against MPFR.
//
//   extlog [x ...]    each x a decimal or hexadecimal floating-point number
//   extlog -          reads one number a line from standard input
//   extlog            runs a built-in set of telling inputs
//
// For each x: x, high and low as hex floats, their exact sum to 36
// significant digits and log2 |high + low - ln x|. A token that is not a
// number is reported on standard error; the others are still printed, and
// the exit status is then 2.

#include "extended_log.h"
#include "log_oracle.h"
#include "number_text.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

namespace {

using number_text::hex_float;
using number_text::Parsed;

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

void print_header() {
    std::printf("%-24s  %-17s  %-24s  %-43s  %s\n", "x", "high", "low", "high + low (exact, 36 digits)",
                "log2 |error|");
}

void print_result(double x, const char* what) {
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
    std::printf("%-24s  %-17s  %-24s  %-43s  %s", hex_float(x).c_str(), hex_float(r.high).c_str(),
                hex_float(r.low).c_str(), sum.c_str(), error.c_str());
    if (what != nullptr) std::printf("  (%s)", what);
    std::printf("\n");
}

// Prints the result for one token; false if it is not a binary64 number.
bool print_token(const std::string& token) {
    double x;
    const Parsed parsed = number_text::parse_number(token, x);
    if (parsed != Parsed::number) {
        std::fflush(stdout);
        if (parsed == Parsed::out_of_range)
            std::fprintf(stderr, "extlog: '%s' is beyond the largest binary64 value\n", token.c_str());
        else
            std::fprintf(stderr, "extlog: '%s' is not a number (expected a decimal or hex float such as 2.5 or 0x1.8p+1)\n",
                         token.c_str());
        return false;
    }
    print_result(x, nullptr);
    return true;
}

std::string trimmed(const std::string& line) {
    const char* blanks = " \t\r";
    const auto first = line.find_first_not_of(blanks);
    if (first == std::string::npos) return "";
    const auto last = line.find_last_not_of(blanks);
    return line.substr(first, last - first + 1);
}

constexpr const char* usage =
    "usage: extlog [x ...]   print ln x = high + low for each number x (decimal or hex float)\n"
    "       extlog -         read one number a line from standard input\n"
    "       extlog           run the built-in telling inputs\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::fputs(usage, stdout);
        return 0;
    }
    print_header();
    if (argc == 1) {
        for (const NamedInput& input : builtin_inputs) print_result(input.x, input.what);
        return 0;
    }
    bool all_numbers = true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument != "-") {
            all_numbers &= print_token(std::string(argument));
            continue;
        }
        std::string line;
        while (std::getline(std::cin, line)) {
            const std::string token = trimmed(line);
            if (!token.empty()) all_numbers &= print_token(token);
        }
    }
    return all_numbers ? 0 : 2;
}
