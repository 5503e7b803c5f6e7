// run_proof: runs Gappa on every script of the proof and states what it
// proved.
//
//   run_proof GAPPA SCRIPT_DIRECTORY [JOBS [--published A B C D]]
//   run_proof GAPPA SCRIPT_DIRECTORY JOBS --coq COQC WORK_DIRECTORY
//
// Each script is run as gappa -Echange-threshold=0 (Gappa's default drops
// improvements below 1%). A script fails if Gappa fails, if it reports
// fewer results than the script has goals "in ?", if a hint is not an
// identity ("not trivially equal") or if a result holds only under
// conditions Gappa could not prove. Its results are read by their
// expression, each bound from the exact end Gappa prints: a relative error
// (divided by Mlog or Slog, ln x), an absolute error (against Mlog, ln x),
// the range of ln x itself (Slog, near 1), or an exactness claim, which must
// be [0, 0]. Near 1, where the scripts bound the relative error, the
// absolute error is derived from it: at most the relative bound times the
// largest |ln x| of the script's range. The scripts named large_* bound the
// error beyond |ln x| = 256, the others below it (make_proof_scripts refuses
// to write them unless together they cover every x of each contract).
// The last two lines printed are the proven contract,
//
//   proven: |error| <= 2^-A for |ln x| < 256; relative error <= 2^-B in (1/2, 2)
//   proven: |error| <= 2^-C for |ln x| >= 256, subnormals included
//
// A, B and C rounded down to two decimals. Beyond 256 the high sum's
// rounding, 2^-44, dominates the bound: the line of each such script also
// gives it as 2^-44 + 2^-D, D rounded down to two decimals. The exit status
// is non-zero unless A >= 70, B >= 62 and C >= 43.5, and, with --published,
// unless A, B, C and the largest bound's D are the figures the contract
// publishes (tools/test_support/log_oracle.h), so that a published figure is
// always the proven one. With --coq, each script's proof is written out by
// Gappa's Coq back-end, its rewriting hints made lemmas that Coq proves
// (coq_hints.h), and checked by coqc instead; each script's line then names
// the divisors of its hints that Coq assumes nonzero and those it shows
// nonzero.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "coq_hints.h"

namespace {

struct Run {
    std::string output;
    int status;
};

Run run(const std::string& command) {
    Run result{"", -1};
    FILE* pipe = popen(("(" + command + ") 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// The magnitude of one end of a Gappa interval, units 2^exponent exactly
// (units a whole number below 2^64, exact in a long double).
struct Magnitude {
    long double units = 0;
    int exponent = 0;
};

// log2 of a magnitude (-infinity for 0).
double log2_of(const Magnitude& m) { return m.units == 0 ? -INFINITY : static_cast<double>(std::log2(m.units) + m.exponent); }

// A magnitude just above a power of two, 2^n + 2^e with 2^e below 2^(n-10),
// as e (a bound that one rounding of 2^n dominates, such as the 2^-44 of the
// high sum beyond |ln x| = 256, and what the others add to it); NaN for
// any other magnitude.
double excess_over_power_of_two(const Magnitude& m) {
    if (m.units == 0) return NAN;
    const long double power = std::ldexp(1.0L, std::ilogb(m.units));
    const long double rest = m.units - power;  // exact: power <= units < 2 power
    return rest < std::ldexp(power, -10) ? static_cast<double>(std::log2(rest) + m.exponent) : NAN;
}

// What one script proved: the largest absolute and relative errors as
// binary logarithms (-infinity when it states none), or why it failed.
struct Verdict {
    double absolute = -INFINITY;
    double absolute_excess = NAN;  // the absolute bound as 2^n + 2^absolute_excess, if it is one
    double relative = -INFINITY;
    double ln_x = -INFINITY;  // the largest |ln x|, where the script bounds ln x
    bool derived = false;     // absolute derived from relative and ln_x
    std::vector<std::string> assumed_nonzero, shown_nonzero;  // with --coq: divisors of the hints
    std::string failure;
};

// The magnitude of one end of a Gappa interval, read from its exact form:
// "0", or "M" or "MbE" (M 2^E), signed, then " {decimal, 2^(x)}" (whose
// 2^(x) has four decimals: 2^-44 + 2^-69.3 shows as 2^(-44)). Nothing for
// any other form, or for M of 2^64 or more.
std::optional<Magnitude> magnitude(const std::string& end) {
    static const std::regex exact(R"(^\s*-?([0-9]+)(?:b(-?[0-9]+))?(?:\s*\{.*\})?\s*$)");
    std::smatch match;
    if (!std::regex_match(end, match, exact) || match[1].length() > 19) return std::nullopt;
    const unsigned long long units = std::stoull(match[1]);
    return Magnitude{static_cast<long double>(units), match[2].matched ? std::stoi(match[2]) : 0};
}

Verdict judge(const std::string& script_text, const Run& gappa) {
    Verdict verdict;
    if (gappa.status != 0) verdict.failure = "gappa exit status " + std::to_string(gappa.status);
    else if (gappa.output.find("not trivially equal") != std::string::npos)
        verdict.failure = "a hint is not an identity";
    else if (gappa.output.find("can be proved") != std::string::npos)
        verdict.failure = "a result holds only under unproven conditions";
    if (!verdict.failure.empty()) return verdict;

    std::size_t goals = 0;
    for (std::size_t at = script_text.find(" in ?"); at != std::string::npos; at = script_text.find(" in ?", at + 1))
        ++goals;
    static const std::regex result(R"(^  (.*) in \[(.*)\]$)");
    std::size_t results = 0;
    const std::size_t start = gappa.output.find("Results:");
    std::string lines = start == std::string::npos ? "" : gappa.output.substr(start);
    std::size_t from = 0;
    while (from < lines.size()) {
        const std::size_t end = lines.find('\n', from);
        const std::string line = lines.substr(from, end == std::string::npos ? std::string::npos : end - from);
        from = end == std::string::npos ? lines.size() : end + 1;
        std::smatch match;
        if (!std::regex_match(line, match, result)) continue;
        ++results;
        const std::string expression = match[1], interval = match[2];
        // The two ends, split at the comma outside the braces.
        int depth = 0;
        std::size_t comma = std::string::npos;
        for (std::size_t c = 0; c < interval.size() && comma == std::string::npos; ++c) {
            depth += interval[c] == '{' ? 1 : interval[c] == '}' ? -1 : 0;
            if (interval[c] == ',' && depth == 0) comma = c;
        }
        std::optional<Magnitude> lower, upper;
        if (comma != std::string::npos) {
            lower = magnitude(interval.substr(0, comma));
            upper = magnitude(interval.substr(comma + 1));
        }
        if (!lower || !upper) {
            verdict.failure = "unreadable result: " + line;
            continue;
        }
        const Magnitude& larger = log2_of(*lower) > log2_of(*upper) ? *lower : *upper;
        const double bound = log2_of(larger);
        if (expression.find(") / Mlog") != std::string::npos || expression.find(") / Slog") != std::string::npos) {
            verdict.relative = std::max(verdict.relative, bound);
        } else if (expression == "Slog") {
            verdict.ln_x = std::max(verdict.ln_x, bound);
        } else if (expression.find("Mlog") != std::string::npos || expression.find("Slog") != std::string::npos) {
            if (bound > verdict.absolute) verdict.absolute_excess = excess_over_power_of_two(larger);
            verdict.absolute = std::max(verdict.absolute, bound);
        } else if (bound != -INFINITY) {
            verdict.failure = "not exact: " + line;
        }
    }
    if (verdict.failure.empty() && results != goals)
        verdict.failure = std::to_string(results) + " results for " + std::to_string(goals) + " goals";
    // |high + low - ln x| = |relative error| |ln x|.
    if (std::isinf(verdict.absolute) && !std::isinf(verdict.relative) && !std::isinf(verdict.ln_x)) {
        verdict.absolute = verdict.relative + verdict.ln_x;
        verdict.derived = true;
    }
    return verdict;
}

std::string read_file(const std::filesystem::path& path) {
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
        std::fclose(file);
    }
    return text;
}

// Whether the whole text reached the file (a proof left from an earlier run
// must never be checked in place of this one).
bool write_file(const std::filesystem::path& path, const std::string& text) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

// a rounded down to two decimals, as text.
std::string two_decimals(double a) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", std::floor(a * 100) / 100);
    return text;
}

// The scripts of the contract beyond |ln x| = 256 (make_proof_scripts
// names them so): each covers whole rows of its exponents, some x of which
// have |ln x| >= 256, and bounds the error for every x of them.
constexpr const char* large_prefix = "large_";

// A bound 2^x as 2^-A, A rounded down.
std::string figure(double log2_bound) {
    return std::isinf(log2_bound) ? "-" : "2^-" + two_decimals(-log2_bound);
}

}  // namespace

int main(int argc, char** argv) {
    const bool published = argc == 9 && std::string(argv[4]) == "--published";
    const bool coq = argc == 7 && std::string(argv[4]) == "--coq";
    if ((argc != 3 && argc != 4 && !published && !coq)) {
        std::cerr << "usage: run_proof GAPPA SCRIPT_DIRECTORY [JOBS [--published A B C D | --coq COQC WORK_DIRECTORY]]\n";
        return 2;
    }
    const std::string gappa = argv[1];
    const std::string coqc = coq ? argv[5] : "";
    const std::filesystem::path work = coq ? argv[6] : "";
    const int jobs = argc >= 4 ? std::max(1, std::atoi(argv[3])) : 1;

    if (coq) std::filesystem::create_directories(work);
    std::vector<std::filesystem::path> scripts;
    for (const auto& entry : std::filesystem::directory_iterator(argv[2]))
        if (entry.path().extension() == ".g") scripts.push_back(entry.path());
    std::sort(scripts.begin(), scripts.end());
    if (scripts.empty()) {
        std::cerr << "run_proof: no .g scripts in " << argv[2] << "\n";
        return 1;
    }

    std::vector<Verdict> verdicts(scripts.size());
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i; (i = next++) < scripts.size();) {
            const std::string script = scripts[i].string();
            if (coq) {
                const std::filesystem::path written = work / (scripts[i].stem().string() + ".gappa");
                const std::filesystem::path proof = work / (scripts[i].stem().string() + ".v");
                const Run generated =
                    run(quoted(gappa) + " -Bcoq -Echange-threshold=0 " + quoted(script) + " > " + quoted(written));
                if (generated.status != 0) {
                    verdicts[i].failure = "not written by Gappa:\n" + generated.output;
                    continue;
                }
                const HintsProved rewritten = with_hints_proved(read_file(written));
                if (!rewritten.failure.empty()) {
                    verdicts[i].failure = rewritten.failure;
                    continue;
                }
                if (!write_file(proof, rewritten.proof)) {
                    verdicts[i].failure = "cannot write " + proof.string();
                    continue;
                }
                const Run checked = run(quoted(coqc) + " -q " + quoted(proof));
                if (checked.status != 0) verdicts[i].failure = "not checked by Coq:\n" + checked.output;
                verdicts[i].assumed_nonzero = rewritten.assumed_nonzero;
                verdicts[i].shown_nonzero = rewritten.shown_nonzero;
            } else {
                verdicts[i] = judge(read_file(scripts[i]), run(quoted(gappa) + " -Echange-threshold=0 " + quoted(script)));
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < jobs; ++t) threads.emplace_back(worker);
    for (std::thread& thread : threads) thread.join();

    bool failed = false;
    double absolute = -INFINITY, relative = -INFINITY, large = -INFINITY, large_excess = NAN;
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        const Verdict& v = verdicts[i];
        const std::string name = scripts[i].stem().string();
        const bool beyond_256 = name.starts_with(large_prefix);
        if (!v.failure.empty()) {
            std::cout << name << ": FAILED: " << v.failure << "\n";
            failed = true;
            continue;
        }
        if (coq) {
            std::cout << name << ": checked by Coq";
            for (std::size_t n = 0; n < v.assumed_nonzero.size(); ++n)
                std::cout << (n == 0 ? "; assumed nonzero: " : ", ") << v.assumed_nonzero[n];
            for (std::size_t n = 0; n < v.shown_nonzero.size(); ++n)
                std::cout << (n == 0 ? "; shown nonzero: " : ", ") << v.shown_nonzero[n];
            std::cout << "\n";
            continue;
        }
        std::cout << name << ": absolute " << figure(v.absolute);
        if (beyond_256 && std::isfinite(v.absolute_excess))
            std::cout << " (2^" << std::lround(std::floor(v.absolute)) << " + " << figure(v.absolute_excess) << ")";
        std::cout << ", relative " << figure(v.relative);
        if (v.derived) std::cout << " (absolute: the relative bound times |ln x| <= " << figure(v.ln_x) << ")";
        std::cout << "\n";
        if (beyond_256) {
            if (v.absolute > large) large_excess = v.absolute_excess;
            large = std::max(large, v.absolute);
        } else {
            absolute = std::max(absolute, v.absolute);
            relative = std::max(relative, v.relative);
        }
    }
    if (coq) {
        std::cout << (failed ? "some proofs were not checked by Coq" : "every proof checked by Coq") << "\n";
        return failed ? 1 : 0;
    }
    if (failed || std::isinf(absolute) || std::isinf(relative) || std::isinf(large) || std::isnan(large_excess)) {
        std::cout << "proof incomplete: some scripts failed or no error was bounded\n";
        return 1;
    }
    const double a = -absolute, b = -relative, c = -large, e = -large_excess;
    if (published && (two_decimals(a) != argv[5] || two_decimals(b) != argv[6] || two_decimals(c) != argv[7] ||
                      two_decimals(e) != argv[8])) {
        std::cout << "the published contract says 2^-" << argv[5] << ", 2^-" << argv[6] << " and 2^-" << argv[7]
                  << " (2^" << std::lround(std::floor(-std::stod(argv[7]))) << " + 2^-" << argv[8]
                  << "): make it the proven figures below\n";
        failed = true;
    }
    std::cout << "proven: |error| <= 2^-" << two_decimals(a) << " for |ln x| < 256; relative error <= 2^-"
              << two_decimals(b) << " in (1/2, 2)\n"
              << "proven: |error| <= 2^-" << two_decimals(c) << " for |ln x| >= 256, subnormals included\n";
    return a >= 70 && b >= 62 && c >= 43.5 && !failed ? 0 : 1;
}
