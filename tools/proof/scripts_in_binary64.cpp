// scripts_in_binary64: the proof's scripts, run as programs. Each script's
// definitions are evaluated in binary64, rnd(a op b) as the binary64
// operation a op b, over inputs drawn from the script's piece, and compared
// bit for bit with __log__D and with __log__D_batch through every kernel
// this CPU runs, on the same x:
//
//   scripts_in_binary64 SCRIPT_DIRECTORY [INPUTS_PER_SCRIPT]
//
// A piece is a range of dx = y - F (a multiple of 2^-52), a range of k (or
// the band near 1: k = 0 where F = 1, k = -1 where F = 2) and a breakpoint
// F = 1 + j/128 or a range of them, with that row of the tables; its inputs
// are x = 2^k (F + dx), the range's ends among them (where x is subnormal,
// F + dx is taken down to the bits x keeps). So the steps the
// scripts model are the ones the routine performs, and the reduction the
// routine does on x (k, j, F, d from the encoding) is the one the pieces
// assume. Where a script truncates (high = truncate_to_26_bits(u)), the
// evaluation truncates as the routine does (binary64_guards.h), and checks
// the script's truncation lemma on the value. An operation a script writes
// without rnd must be exact on every input.
//
// The batch takes each input with the other lanes of its vector of each
// class (near 1, far from 1, subnormal, outside the domain; the values of
// each, tests/lane_classes.h), so through each path of a kernel: a vector
// wholly near 1 or wholly away from it in the pipeline (runs of such
// vectors, one after the other), a mixed one or one with subnormal lanes
// outside it, a vector with a lane outside the domain through the scalar
// routine. Every kernel the CPU runs is forced in turn (force_batch_kernel;
// the kernels of this build, tests/kernel_list.h), the others are named as
// skipped; the input sits in every lane position (the range's ends in each,
// the others in turn), and the other lanes are compared with __log__D too.
//
// The argument reduction's scripts (y_in, the index by fixed<-7, dn>) are
// run on values y of their range against the index of the algorithm,
// j = trunc((y - 1) 128 + 1/2), F = 1 + j/128, d = y - F.
//
// Exit status 0 when every script matches on every input; each script's
// count is printed, and the first mismatches.

// The kernels are private to the unit; compiling its batch source here
// reaches them (and the scalar routine they call, from its own source
// beside this one), as tests/batch_test.cpp does.
#include "extended_log_batch.cpp"
#include "log_breakpoint_tables.h"
// The test support: the kernels of this build, the classes of lanes, the
// bits of a value.
#include "encodings.h"
#include "kernel_list.h"
#include "lane_classes.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using encodings::bits;
using encodings::from_bits;
using encodings::pair_text;
using encodings::same_bits;

// An expression of the scripts' subset of Gappa: numbers, names, + - * /,
// unary minus, rnd(...) and fixed<-7, dn>(...).
struct Expression {
    enum Kind { number, name, add, subtract, multiply, divide, negate, rounded, fixed_down } kind;
    double value = 0;
    std::string text;
    std::shared_ptr<const Expression> left, right;
};
using ExpressionRef = std::shared_ptr<const Expression>;

class Parser {
public:
    explicit Parser(const std::string& text) : text_(text) {}
    ExpressionRef whole() {
        ExpressionRef e = sum();
        skip_blanks();
        if (at_ < text_.size()) fail("unexpected text");
        return e;
    }

private:
    [[noreturn]] void fail(const std::string& why) const {
        throw std::runtime_error(why + " at '" + text_.substr(at_) + "' in '" + text_ + "'");
    }
    void skip_blanks() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
    }
    bool take(const std::string& token) {
        skip_blanks();
        if (text_.compare(at_, token.size(), token) != 0) return false;
        at_ += token.size();
        return true;
    }
    static ExpressionRef node(Expression::Kind kind, ExpressionRef left, ExpressionRef right = {}) {
        return std::make_shared<const Expression>(Expression{kind, 0, {}, std::move(left), std::move(right)});
    }
    // Operands of the next level joined by two left-associative operators.
    ExpressionRef chain(ExpressionRef (Parser::*operand)(), const char* first, Expression::Kind first_kind,
                        const char* second, Expression::Kind second_kind) {
        ExpressionRef e = (this->*operand)();
        for (;;) {
            if (take(first)) e = node(first_kind, e, (this->*operand)());
            else if (take(second)) e = node(second_kind, e, (this->*operand)());
            else return e;
        }
    }
    ExpressionRef sum() { return chain(&Parser::product, "+", Expression::add, "-", Expression::subtract); }
    ExpressionRef product() { return chain(&Parser::unary, "*", Expression::multiply, "/", Expression::divide); }
    ExpressionRef unary() {
        if (take("-")) return node(Expression::negate, unary());
        return primary();
    }
    ExpressionRef primary() {
        skip_blanks();
        if (take("(")) {
            ExpressionRef e = sum();
            if (!take(")")) fail("')' expected");
            return e;
        }
        if (take("rnd(")) return closed(Expression::rounded);
        if (take("fixed<-7, dn>(")) return closed(Expression::fixed_down);
        const std::size_t start = at_;
        if (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) {
            const char* begin = text_.c_str() + at_;
            char* end = nullptr;
            const double v = std::strtod(begin, &end);
            at_ += static_cast<std::size_t>(end - begin);
            return std::make_shared<const Expression>(Expression{Expression::number, v, text_.substr(start, at_ - start), {}, {}});
        }
        while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_')) ++at_;
        if (at_ == start) fail("a number or a name expected");
        return std::make_shared<const Expression>(Expression{Expression::name, 0, text_.substr(start, at_ - start), {}, {}});
    }
    ExpressionRef closed(Expression::Kind kind) {
        ExpressionRef e = sum();
        if (!take(")")) fail("')' expected");
        return node(kind, e);
    }

    const std::string& text_;
    std::size_t at_ = 0;
};

ExpressionRef parse(const std::string& text) { return Parser(text).whole(); }

// A script: its definitions, the truncations its hypotheses describe and
// the ranges of its piece.
struct Truncation {
    ExpressionRef operand;
    double lo, hi;            // where the lemma applies to the operand
    double cleared_lo, cleared_hi;  // and its bound on operand - truncation
};
struct Script {
    std::string name;
    std::map<std::string, ExpressionRef> definitions;
    std::map<std::string, Truncation> truncations;
    std::map<std::string, std::pair<double, double>> ranges;  // "v in [a, b]" hypotheses on a name
};

std::string read(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

Script parse_script(const std::filesystem::path& path) {
    Script script{path.stem().string(), {}, {}, {}};
    std::string body;  // the script without its comments
    std::istringstream lines(read(path));
    for (std::string line; std::getline(lines, line);) body += line.substr(0, line.find('#')) + "\n";
    const std::size_t open = body.find('{'), close = body.find('}');
    if (open == std::string::npos || close == std::string::npos) throw std::runtime_error("no hypotheses block");
    // Definitions: "name = expression;" before the block.
    static const std::regex definition(R"(([A-Za-z_][A-Za-z_0-9]*)\s*=\s*([^;]*);)");
    const std::string before = body.substr(0, open);
    for (std::sregex_iterator m(before.begin(), before.end(), definition), end; m != end; ++m) {
        if (m->position() > 0 && before[static_cast<std::size_t>(m->position()) - 1] == '@') continue;  // @rnd = float<...>
        script.definitions[(*m)[1]] = parse((*m)[2]);
    }
    const std::string block = body.substr(open + 1, close - open - 1);
    const std::string number = R"((-?0x[0-9a-fA-F.]+p[-+]?[0-9]+|-?[0-9]+))";
    const std::regex range("(?:^|[{/ ])([A-Za-z_][A-Za-z_0-9]*) in \\[" + number + ", " + number + "\\]");
    for (std::sregex_iterator m(block.begin(), block.end(), range), end; m != end; ++m)
        script.ranges[(*m)[1]] = {std::strtod((*m)[2].str().c_str(), nullptr), std::strtod((*m)[3].str().c_str(), nullptr)};
    const std::regex lemma("@FLT\\(([A-Za-z_0-9]+), 26\\) /\\\\ \\(([^()]+) in \\[" + number + ", " + number +
                           "\\] -> [^()]+ - [A-Za-z_0-9]+ in \\[" + number + ", " + number + "\\]\\)");
    for (std::sregex_iterator m(block.begin(), block.end(), lemma), end; m != end; ++m)
        script.truncations[(*m)[1]] = {parse((*m)[2]), std::strtod((*m)[3].str().c_str(), nullptr),
                                       std::strtod((*m)[4].str().c_str(), nullptr),
                                       std::strtod((*m)[5].str().c_str(), nullptr),
                                       std::strtod((*m)[6].str().c_str(), nullptr)};
    return script;
}

// Whether a op b, computed in binary64, is exact.
bool exact(Expression::Kind kind, double a, double b, double result) {
    switch (kind) {
        case Expression::add: case Expression::subtract: {
            const double b_signed = kind == Expression::add ? b : -b;
            const double back = result - a;  // two-sum: the rounding error of a + b
            return (a - (result - back)) + (b_signed - back) == 0;
        }
        case Expression::multiply: return std::fma(a, b, -result) == 0;
        case Expression::divide: return std::fma(result, b, -a) == 0;
        default: return true;
    }
}

// The script's values on one input: the leaves given, the definitions and
// truncations evaluated as needed.
class Evaluation {
public:
    Evaluation(const Script& script, std::map<std::string, double> leaves) : script_(script), values_(std::move(leaves)) {}

    double value(const std::string& name) {
        if (const auto known = values_.find(name); known != values_.end()) return known->second;
        if (const auto defined = script_.definitions.find(name); defined != script_.definitions.end())
            return values_[name] = evaluate(*defined->second, false);
        if (const auto truncated = script_.truncations.find(name); truncated != script_.truncations.end()) {
            const Truncation& t = truncated->second;
            const double operand = evaluate(*t.operand, false), result = extlog::truncate_to_26_bits(operand);
            if (t.lo <= operand && operand <= t.hi && !(t.cleared_lo <= operand - result && operand - result <= t.cleared_hi))
                throw std::runtime_error("the truncation lemma of " + name + " does not hold");
            return values_[name] = result;
        }
        throw std::runtime_error("the script does not define " + name);
    }

private:
    // Under rnd, the operation rounds as binary64 does; elsewhere it must be exact.
    double evaluate(const Expression& e, bool under_rnd) {
        switch (e.kind) {
            case Expression::number: return e.value;
            case Expression::name: return value(e.text);
            case Expression::negate: return -evaluate(*e.left, false);
            case Expression::rounded: return evaluate(*e.left, true);
            case Expression::fixed_down: return std::floor(evaluate(*e.left, false) * 0x1p7) * 0x1p-7;
            default: break;
        }
        const double a = evaluate(*e.left, false), b = evaluate(*e.right, false);
        const double result = e.kind == Expression::add        ? a + b
                              : e.kind == Expression::subtract ? a - b
                              : e.kind == Expression::multiply ? a * b
                                                               : a / b;
        if (!under_rnd && !exact(e.kind, a, b, result))
            throw std::runtime_error("an operation the script writes without rnd is not exact");
        return result;
    }

    const Script& script_;
    std::map<std::string, double> values_;
};

struct Report {
    std::size_t inputs = 0, mismatches = 0;
    std::size_t batch_elements = 0;  // through the kernels, all lanes
    std::vector<std::string> first;
};

void mismatch(Report& report, const std::string& what) {
    ++report.mismatches;
    if (report.first.size() < 5) report.first.push_back(what);
}

// dx values of [lo, hi] on the 2^-52 grid: both ends, their neighbours, and
// random ones.
std::vector<double> dx_values(double lo, double hi, std::size_t count, std::mt19937_64& random) {
    const auto lo_steps = static_cast<std::int64_t>(std::ldexp(lo, 52)), hi_steps = static_cast<std::int64_t>(std::ldexp(hi, 52));
    std::vector<double> out;
    for (std::int64_t at : {lo_steps, lo_steps + 1, hi_steps - 1, hi_steps})
        if (lo_steps <= at && at <= hi_steps) out.push_back(std::ldexp(static_cast<double>(at), -52));
    std::uniform_int_distribution<std::int64_t> pick(lo_steps, hi_steps);
    while (out.size() < count) out.push_back(std::ldexp(static_cast<double>(pick(random)), -52));
    return out;
}

// One input of a script, and the script's result for it.
struct Case {
    double x;
    DoublePair expected;
};

// The vectors of one kernel, each of this many elements, a multiple of the
// lanes of every kernel (eight at most): an input sits in one lane, and
// every other lane, of its own vector and of the others in the block, is of
// one class, one value of it in every lane or values in turn: a kernel that
// puts one lane in the wrong class then takes a vector of the pipeline down
// the other side, where a lane of another value would have made it mixed.
#if defined(EXTLOG_VECTOR_KERNELS)
constexpr std::size_t block = extlog::lane_count<extlog::EightLanes>;
#else
constexpr std::size_t block = 1;
#endif
// The first inputs of a script (its range's ends and their neighbours) go
// into every lane position, the others into one each, in turn.
constexpr std::size_t inputs_in_every_lane = 4;

// The cases in vectors of each class, block after block, the blocks of one
// class one after the other: an input's lane gives the script's result, the
// other lanes __log__D's.
struct Batch {
    std::vector<double> x;
    std::vector<DoublePair> expected;
    std::vector<const char*> other_lanes;  // the class of the other lanes, by block
    std::vector<bool> input;               // a case of the script, or another lane
};
Batch in_vectors_of_every_class(const std::vector<Case>& cases) {
    Batch batch;
    for (std::size_t c = 0; c < lane_classes::class_count; ++c) {
        const std::span<const std::uint64_t> encodings = lane_classes::values_of_class[c];
        std::vector<DoublePair> others;
        for (const std::uint64_t encoding : encodings) others.push_back(__log__D(from_bits(encoding)));
        for (std::size_t i = 0; i < cases.size(); ++i) {
            // The other lanes all alike (every odd input), or each its own.
            const bool alike = i % 2 == 1;
            const std::size_t first = i < inputs_in_every_lane ? 0 : i % block;
            const std::size_t last = i < inputs_in_every_lane ? block : first + 1;
            for (std::size_t position = first; position < last; ++position) {
                batch.other_lanes.push_back(lane_classes::class_names[c]);
                for (std::size_t lane = 0; lane < block; ++lane) {
                    const std::size_t other = (i + (alike ? position : lane)) % encodings.size();
                    const bool input = lane == position;
                    batch.x.push_back(input ? cases[i].x : from_bits(encodings[other]));
                    batch.expected.push_back(input ? cases[i].expected : others[other]);
                    batch.input.push_back(input);
                }
            }
        }
    }
    return batch;
}

// The batch through __log__D_batch with the kernel of that name forced
// ("": the batch of a build without vector kernels).
void run_kernel(const Batch& batch, const std::string& kernel, Report& report) {
    if (!extlog::force_batch_kernel(kernel.c_str())) {
        mismatch(report, "the kernel " + kernel + " could not be forced");
        return;
    }
    std::vector<DoublePair> out(batch.x.size());
    __log__D_batch(batch.x.data(), out.data(), batch.x.size());
    extlog::force_batch_kernel("");
    report.batch_elements += batch.x.size();
    for (std::size_t i = 0; i < batch.x.size(); ++i) {
        if (same_bits(out[i], batch.expected[i])) continue;
        char where[160];
        std::snprintf(where, sizeof where, "kernel %s, element %zu of a block of %zu, the other lanes %s: x = %a: ",
                      kernel.c_str(), i % block, block, batch.other_lanes[i / block], batch.x[i]);
        mismatch(report, where + std::string(batch.input[i] ? "the script gives " : "__log__D gives ") +
                             pair_text(batch.expected[i]) + ", __log__D_batch " + pair_text(out[i]));
    }
}

// A script of the steps: x = 2^k (F + dx) over its piece.
Report run_steps(const Script& script, std::size_t count, std::mt19937_64& random,
                 const std::vector<std::string>& kernels) {
    Report report;
    const auto range = [&](const std::string& name) -> std::optional<std::pair<double, double>> {
        const auto r = script.ranges.find(name);
        if (r == script.ranges.end()) return {};
        return r->second;
    };
    // F: a constant of the script, or a range of breakpoints.
    int j_lo, j_hi;
    if (script.definitions.count("F")) {
        j_lo = j_hi = static_cast<int>(std::lround((Evaluation(script, {}).value("F") - 1) * 128));
    } else {
        const auto F = range("F");
        if (!F) throw std::runtime_error("no F");
        j_lo = static_cast<int>(std::lround((F->first - 1) * 128));
        j_hi = static_cast<int>(std::lround((F->second - 1) * 128));
    }
    // dx: a constant (x = 1) or a range.
    std::vector<double> dxs;
    if (script.definitions.count("dx")) dxs.push_back(Evaluation(script, {}).value("dx"));
    else if (const auto dx = range("dx")) dxs = dx_values(dx->first, dx->second, count, random);
    else throw std::runtime_error("no dx");
    // k: a range, or the band near 1.
    int k_lo, k_hi;
    if (const auto k = range("k")) {
        k_lo = static_cast<int>(k->first);
        k_hi = static_cast<int>(k->second);
    } else {
        if (j_lo != j_hi || (j_lo != 0 && j_lo != 128)) throw std::runtime_error("no k, and not the band near 1");
        k_lo = k_hi = j_lo == 0 ? 0 : -1;
    }
    std::uniform_int_distribution<int> pick_k(k_lo, k_hi), pick_j(j_lo, j_hi);
    const double dx_lo = *std::min_element(dxs.begin(), dxs.end()), dx_hi = *std::max_element(dxs.begin(), dxs.end());
    std::vector<Case> cases;
    for (std::size_t i = 0; i < dxs.size(); ++i) {
        const int k = i < 4 ? (i % 2 ? k_hi : k_lo) : pick_k(random);
        const int j = i < 4 ? (i / 2 ? j_hi : j_lo) : pick_j(random);
        const double F = 1 + j / 128.0;
        // A subnormal x = 2^k y keeps 1074 + k bits of y's fraction: y taken
        // down to a multiple of 2^-(1074 + k), the d of that y.
        const double grid = std::ldexp(1.0, std::max(-52, -1074 - k));
        const double dx = std::floor((F + dxs[i]) / grid) * grid - F;
        if (dx < dx_lo || dx > dx_hi) continue;                     // outside the piece
        if ((j == 0 && dx < 0) || (j == 128 && dx >= 0)) continue;  // no y of that row
        const double x = std::ldexp(F + dx, k);
        if (std::ldexp(x, -k) != F + dx) throw std::runtime_error("an input is not 2^k (F + dx)");
        std::map<std::string, double> leaves = {{"dx", dx}, {"k", k}, {"F", F}};
        if (!script.definitions.count("high_j")) {
            leaves["high_j"] = extlog::log_breakpoint_high[static_cast<std::size_t>(j)];
            leaves["low_j"] = extlog::log_breakpoint_low[static_cast<std::size_t>(j)];
        }
        Evaluation evaluation(script, leaves);
        cases.push_back({x, {evaluation.value("high"), evaluation.value("low")}});
    }
    for (const Case& c : cases) {
        ++report.inputs;
        const DoublePair scalar = __log__D(c.x);
        if (same_bits(scalar, c.expected)) continue;
        char text[64];
        std::snprintf(text, sizeof text, "x = %a: ", c.x);
        mismatch(report, text + std::string("the script gives ") + pair_text(c.expected) + ", __log__D " + pair_text(scalar));
    }
    const Batch batch = in_vectors_of_every_class(cases);
    for (const std::string& kernel : kernels) run_kernel(batch, kernel, report);
    return report;
}

// A script of the argument reduction, over values y of its range.
Report run_reduction(const Script& script, std::size_t count, std::mt19937_64& random) {
    Report report;
    const auto y_range = script.ranges.find("y_in");
    const auto d_range = script.ranges.find("d");
    if (y_range == script.ranges.end() || d_range == script.ranges.end()) throw std::runtime_error("no y_in or d range");
    const std::uint64_t lo = bits(y_range->second.first), hi = bits(y_range->second.second);
    std::uniform_int_distribution<std::uint64_t> pick(lo, hi);
    for (std::size_t i = 0; i < count; ++i) {
        const double y = from_bits(i < 2 ? (i ? hi : lo) : pick(random));
        Evaluation evaluation(script, {{"y_in", y}});
        const double F = evaluation.value("F"), d = evaluation.value("d");
        const int j = static_cast<int>((y - 1) * 128 + 0.5);  // exact here
        const double stated_F = j * 0.0078125 + 1;
        ++report.inputs;
        if (bits(F) != bits(stated_F) || bits(d) != bits(y - stated_F) || d < d_range->second.first ||
            d > d_range->second.second) {
            char text[160];
            std::snprintf(text, sizeof text, "y = %a: the script gives F = %a, d = %a; the index gives F = %a", y, F, d,
                          stated_F);
            mismatch(report, text);
        }
    }
    return report;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: scripts_in_binary64 SCRIPT_DIRECTORY [INPUTS_PER_SCRIPT]\n");
        return 2;
    }
    const std::size_t count = argc == 3 ? std::strtoull(argv[2], nullptr, 10) : 10000;
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1]))
        if (entry.path().extension() == ".g") paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    // The kernels to force: each of this build that this CPU runs, or, in a
    // build without them, "", the batch that loops over the scalar routine.
    std::vector<std::string> kernels;
    std::string kernels_run;
    for (const kernel_list::Kernel& kernel : kernel_list::kernels_of_this_build()) {
        if (!kernel.runs_here) {
            std::printf("kernel %s: skipped: %s\n", kernel.name, kernel_list::not_here(kernel.name).c_str());
            continue;
        }
        kernels.push_back(kernel.name);
        kernels_run += (kernels_run.empty() ? "" : ", ") + kernels.back();
    }
    if (kernels.empty()) {
        kernels.push_back("");
        kernels_run = "this build's loop over the scalar routine";
    }
    std::size_t inputs = 0, batch_elements = 0, mismatches = 0, failures = 0;
    for (const auto& path : paths) {
        // Seeded by the script's name (FNV-1a), the same inputs on every run.
        std::uint64_t seed = 0xCBF29CE484222325;
        for (const char c : path.stem().string()) seed = (seed ^ static_cast<unsigned char>(c)) * 0x100000001B3;
        std::mt19937_64 random(seed);
        Report report;
        try {
            const Script script = parse_script(path);
            report = script.ranges.count("y_in") ? run_reduction(script, count, random)
                                                  : run_steps(script, count, random, kernels);
        } catch (const std::exception& e) {
            std::printf("%s: FAILED: %s\n", path.stem().c_str(), e.what());
            ++failures;
            continue;
        }
        std::printf("%s: %zu inputs, %zu batch elements, %zu mismatches\n", path.stem().c_str(), report.inputs,
                    report.batch_elements, report.mismatches);
        for (const std::string& m : report.first) std::printf("  MISMATCH %s\n", m.c_str());
        inputs += report.inputs;
        batch_elements += report.batch_elements;
        mismatches += report.mismatches;
    }
    std::printf("%zu scripts run in binary64 on %zu inputs against __log__D, and against __log__D_batch through %s "
                "(%zu elements, each input in vectors of every class): %zu mismatches%s\n",
                paths.size(), inputs, kernels_run.c_str(), batch_elements, mismatches,
                failures ? ", and scripts that could not be run" : "");
    return mismatches == 0 && failures == 0 && !paths.empty() ? 0 : 1;
}
