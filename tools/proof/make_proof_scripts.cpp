// make_proof_scripts: writes the Gappa scripts of tools/proof/scripts, the
// proof that __log__D's high + low is within 2^-70 of ln x wherever
// |ln x| < 256, within 2^-62 of it relative on (1/2, 2), and within about
// 2^-44 of it beyond, subnormals included.
//
//   make_proof_scripts [--commuted] DIRECTORY
//   make_proof_scripts --series-coefficients
//
// Each script models steps 4 to 12 of math/log_steps.h for one piece of the
// inputs and asks Gappa to bound the error of high + low against
//
//   ln x = k ln 2 + ln F + ln(y/F),   ln(y/F) = 2 artanh(s/2),  s = 2d / (2F + d).
//
// The steps are not written here: the generator runs extlog::log_steps itself
// on the recording type of symbolic.h, so that every rounded operation of the
// code is an rnd(...) of the script, in the code's order, under the names the
// code gives its values (named() in log_steps.h), with the code's constants:
// step_constants<double>, the scalar routine's, which every kernel's
// lane_constants must equal lane by lane, as the batch's table must the
// scalar tables, or no script is written. Before it writes a script it
// compares those steps with the literal reference's (steps_against_literal.h)
// and refuses if they differ; the claims of the rewrites that comparison makes
// become goals of the script, each of which Gappa must find to be [0, 0].
// The two operands of an addition or a multiplication are written in the
// literal reference's order, whatever the code's (binary64 rounds both
// alike), and the goals and hints are written from the same tree by the same
// printer: the same scripts, byte for byte, for code that differs only in
// that order (--commuted swaps the operands of every such operation of the
// recorded steps, symbolic::Commuted, for the test that says so).
// --series-coefficients prints c1 ... c4 as the code runs them, for Sollya
// (check_series.cmake).
//
// Gappa knows nothing of logarithms: ln 2, ln F and 2 artanh(s/2) enter as
// the unknowns L2, LF and Slog, tied to the code by hypotheses that other
// checks certify:
//   - the tables (tools/proof/proof_facts.h, checked by tests/log_tables_test.cpp
//     with MPFR): high[j] + low[j] within 2^-93 of ln F_j, high[128] + low[128]
//     within 2^-101 of ln 2, |low[j]| <= 2^-40, high[j] a multiple of 2^-45
//     with at most 39 bits, increasing in j;
//   - the series, as an implication on the range of the exact s: wherever
//     s lies in [a, b], s + s w (c1 + c2 w + c3 w^2 + c4 w^3) is within E of
//     2 artanh(s/2) (absolute, or relative near 1), checked by Sollya on the
//     coefficients the code runs (tools/proof/check_series.cmake);
//     Gappa proves that s lies in [a, b];
//   - truncate_to_26_bits (high, and s1 near 1) by what it is: a value of
//     26 bits, and the truncation lemma, also an implication: a binary64 u
//     with |u| <= 2^(e+1) is within 2^(e-25) - 2^(e-52) of
//     truncate_to_26_bits(u), toward zero (the 27 bits it clears weigh at
//     most that; tools/proof/truncation_lemma_test.cpp checks both facts on
//     the code's own truncation). Gappa proves the range of u. (Gappa's own
//     rounding toward zero would bound the truncation by 2^(e-25), closed,
//     which doubles the rounding of low, and Gappa's Coq library has no
//     theorem for its error.)
// The argument reduction (d a multiple of 2^-52 within 2^-8 of 0, d >= 0 for
// j = 0, d < 0 for j = 128, F a multiple of 2^-7, d = y - F exact) is proved
// by its own scripts, from y.
//
// The pieces: every (k, j) for which some x = 2^k y has |ln x| < 256, split
// by the row group (j = 0, j = 1 ... 127 with F as an interval, j = 128), the
// sign of k and whether |high + low| stays below 128 (where low rounds by
// half as much); (k, j) where |ln x| can come within 2^-8 of 256 alone,
// with |ln x| <= 256 as a hypothesis; k = 0 and k = -1 (x in (1/2, 2)) with a
// relative goal as well; the band near 1, x in [1 - 2^-9, 1 + 2^-8), where
// the routine keeps s whole, by ranges of d, each with its own series bound;
// and, named large_*, every (k, j) for which some x has |ln x| >= 256 (k down
// to -1074: the subnormals), whole, split where the high sum rounds
// differently (large_pieces). The generator refuses to write any script
// unless the pieces cover every x of each contract.

#include "binary64_guards.h"

#include "batch_lanes.h"
#include "log_breakpoint_tables.h"
#include "log_steps.h"
#if defined(EXTLOG_VECTOR_KERNELS)
#include "batch_kernel.h"
#endif
#include "proof_facts.h"
#include "steps_against_literal.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using extlog::log_breakpoint_high;
using extlog::log_breakpoint_low;

// A binary64 value as a hex float, the form Gappa and Sollya both read.
std::string hex(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%a", v);
    return text;
}

// v rounded down or up to 12 significant bits: short bounds for the
// hypotheses on the range of s.
double rounded_to_12_bits(double v, double (*direction)(double)) {
    int exponent;
    const double fraction = std::frexp(v, &exponent);
    return std::ldexp(direction(std::ldexp(fraction, 12)), exponent - 12);
}
double round_down(double v) { return rounded_to_12_bits(v, std::floor); }
double round_up(double v) { return rounded_to_12_bits(v, std::ceil); }

// The enclosure of s = 2d / (F + (F + d)) that interval arithmetic gives
// for d in [d_lo, d_hi] and F in [f_lo, f_hi] (F >= 1), widened by 2^-30
// relative and rounded outward: it contains the range Gappa proves for s.
struct Range {
    double lo, hi;
};
Range s_enclosure(double d_lo, double d_hi, double f_lo, double f_hi) {
    const double den_lo = 2 * f_lo + d_lo, den_hi = 2 * f_hi + d_hi;
    const double lo = 2 * d_lo / (d_lo < 0 ? den_lo : den_hi);
    const double hi = 2 * d_hi / (d_hi < 0 ? den_hi : den_lo);
    const double widen = 0x1p-30;
    return {round_down(lo - std::fabs(lo) * widen), round_up(hi + std::fabs(hi) * widen)};
}

// The truncation lemma for |u| <= 2^e: |u - truncate_to_26_bits(u)| <= 2^(e-26) - 2^(e-53).
double truncation_bound(int e) { return std::ldexp(1.0, e - 26) - std::ldexp(1.0, e - 53); }

// The series: within series_absolute of 2 artanh(s/2) for |s| <= series_reach
// (every s of the general path), and within series_relative_scale s_max^2
// relative on [0, s_max] or [-s_max, 0] (the leading term of the relative
// error is (c1 - 1/12) s^2). tools/proof/check_series.cmake has Sollya
// certify every instance the scripts assume.
constexpr double series_reach = 0x1.0081p-8;  // above 2 / 511, the largest |s|
constexpr double series_absolute = 0x1.b0p-74;
constexpr double series_relative_scale = 0x1.dp-50;

// How the high sum h = (k ln2_high + high_j) + s1 of step 10 rounds in a
// piece: not at all (below |ln x| = 256, and in rows 0 and 128 anywhere), or
// once, in its first addition (adding s1 exact) or in adding s1 (the first
// addition exact); large_pieces says where each holds.
enum class HighSum { exact, first_rounds, second_rounds };

// One piece of the inputs and what its script proves.
struct Piece {
    std::string name;   // the script's file name, without .g
    std::string title;  // what the piece covers, for the script's heading
    int j_lo, j_hi;     // table rows; one row: its entries are constants
    int k_lo, k_hi;     // exponents
    double d_lo, d_hi;  // d = y - F
    int u_exponent;     // |u| <= 2^u_exponent (general path): the lemma instance
    bool contract;      // |ln x| <= 256 assumed: pieces where h + t can reach 256
    bool relative;      // a relative goal too: x in (1/2, 2)
    bool large = false;  // for the contract beyond |ln x| = 256: some x of the piece lies there
    HighSum high_sum = HighSum::exact;
};

constexpr double ulp_of_y = 0x1p-52;
constexpr int s1_unit_exponent = -43;  // s1 = (s + 513) - 513, away from 1: a multiple of 2^-43
constexpr double d_reach = 0x1p-8;

double breakpoint(int j) { return 1 + j / 128.0; }

// The range of d for rows j_lo ... j_hi, from the argument reduction.
Range d_range(int j_lo, int j_hi) {
    return {j_lo == 0 ? 0.0 : -d_reach, j_hi == 128 ? -ulp_of_y : d_reach - ulp_of_y};
}

std::string rows_text(int j_lo, int j_hi) {
    return j_lo == j_hi ? "j = " + std::to_string(j_lo)
                        : "j = " + std::to_string(j_lo) + " ... " + std::to_string(j_hi);
}
std::string exponents_text(int k_lo, int k_hi) {
    return k_lo == k_hi ? "k = " + std::to_string(k_lo)
                        : "k = " + std::to_string(k_lo) + " ... " + std::to_string(k_hi);
}
std::string name_number(int v) { return v < 0 ? 'm' + std::to_string(-v) : std::to_string(v); }

std::string rows_name(int j_lo, int j_hi) {
    return "_j" + std::to_string(j_lo) + (j_hi != j_lo ? '_' + std::to_string(j_hi) : "");
}

// A general-path piece: exponents k_lo ... k_hi, rows j_lo ... j_hi.
Piece general_piece(int k_lo, int k_hi, int j_lo, int j_hi, int u_exponent, bool contract, bool relative,
                    const std::string& about) {
    const Range d = d_range(j_lo, j_hi);
    const std::string exponents = k_lo == k_hi ? name_number(k_lo) : name_number(k_lo) + "_" + name_number(k_hi);
    return {"general_k" + exponents + rows_name(j_lo, j_hi),
            exponents_text(k_lo, k_hi) + ", " + rows_text(j_lo, j_hi) + ", " + about,
            j_lo, j_hi, k_lo, k_hi, d.lo, d.hi, u_exponent, contract, relative};
}

// The exponents of the general path, subnormals included: a subnormal x
// takes the normal path as 2^k y with its own exponent k, down to -1074
// (2^-1074 itself is 2^-1074 * 1). Every piece covers whole rows 0 ... 128.
constexpr int k_least = -1074, k_most = 1023;

// ln x over row j at exponent k: x = 2^k (F + d) for d over the row's
// range (to within about 10^-13, far inside the margins it is compared with).
Range ln_range(int k, int j) {
    const double k_ln2 = k * std::log(2.0);
    const double F = breakpoint(j);
    const Range d = d_range(j, j);
    return {k_ln2 + std::log(F + d.lo), k_ln2 + std::log(F + d.hi)};
}

// Whether some x of row j at exponent k has |ln x| < 256, and whether some
// has |ln x| >= 256, from ln_range, each decided with a margin of 2^-20 (far
// more than the error of ln_range) on the side that keeps a row in doubt.
constexpr double contract_margin = 0x1p-20;
bool some_within_256(const Range& ln) { return ln.lo < 256 + contract_margin && ln.hi > -256 - contract_margin; }
bool some_beyond_256(const Range& ln) { return ln.hi > 256 - contract_margin || ln.lo < -256 + contract_margin; }

// The rows in three groups, each with scripts of its own: row 0 (F = 1,
// ln F = 0), rows 1 ... 127 (F, high_j and low_j as ranges), row 128 (F = 2,
// ln F = ln 2).
struct RowGroup {
    int j_lo, j_hi;
};
constexpr RowGroup row_groups[] = {{0, 0}, {1, 127}, {128, 128}};

// The band near 1, x in [1 - 2^-9, 1 + 2^-8): row 0 at k = 0, row 128 at
// k = -1, whole.
bool near_one(int k, int j) { return (k == 0 && j == 0) || (k == -1 && j == 128); }

[[noreturn]] void refuse(const std::string& why) {
    std::cerr << "make_proof_scripts: " << why << "\n";
    std::exit(1);
}

// The pieces of the general path. For every k and j, the range of ln x over
// the row's d decides whether (k, j) is needed (some |ln x| < 256), and how
// large |h + t| can grow; consecutive exponents alike are one piece.
std::vector<Piece> general_pieces() {
    // (k, j) is kept if some |ln x| is below 256 (some_within_256), and is a
    // piece of its own if |ln x| can be within 2^-8 of 256: there h + t may reach 256, and a range of rows would
    // let Gappa's enclosure of h cross it. Below 128 - 2^-8, |u| <= 128.
    const double edge_margin = 0x1p-8, below_128_margin = 0x1p-8;
    std::vector<Piece> pieces;
    for (const RowGroup& group : row_groups) {
        std::optional<Piece> open;  // the piece being extended over k
        auto close = [&] {
            if (open) pieces.push_back(*open);
            open.reset();
        };
        for (int k = k_least; k <= k_most; ++k) {
            // The rows of this k the general path must cover (a run first ...
            // last), the largest |ln x| over them, and those near 256.
            int first = -1, last = -1, count = 0;
            double largest = 0;
            std::vector<int> edges;
            for (int j = group.j_lo; j <= group.j_hi; ++j) {
                if (near_one(k, j)) continue;
                const Range ln = ln_range(k, j);
                if (!some_within_256(ln)) continue;
                const auto [lo, hi] = ln;
                if (std::max(std::fabs(lo), std::fabs(hi)) > 256 - edge_margin) {
                    edges.push_back(j);
                    continue;
                }
                if (first < 0) first = j;
                last = j;
                ++count;
                largest = std::max({largest, std::fabs(lo), std::fabs(hi)});
            }
            for (int j : edges) {
                if (first <= j && j <= last) refuse("a row near 256 inside a run of rows, k = " + std::to_string(k));
                pieces.push_back(general_piece(k, k, j, j, 8, true, false, "where |ln x| nears 256"));
            }
            if (count == 0) {
                close();
                continue;
            }
            if (count != last - first + 1) refuse("the rows of k = " + std::to_string(k) + " are not one run");
            if (k == 0 || k == -1) {
                // x in (1/2, 2): one piece per row where |ln x| can be as small as
                // 2^-8 or 2^-9 (next to the band near 1), one for the rest. |u| < 2
                // (k = 0 is proven for k in [0, 1]; see write_general).
                close();
                const bool row_1 = k == 0 && first == 1, row_127 = k == -1 && last == 127;
                if (row_1) pieces.push_back(general_piece(k, k, 1, 1, 1, false, true, "x in (1/2, 2)"));
                if (row_127) pieces.push_back(general_piece(k, k, 127, 127, 1, false, true, "x in (1/2, 2)"));
                const int rest_lo = row_1 ? 2 : first, rest_hi = row_127 ? 126 : last;
                if (rest_lo <= rest_hi)
                    pieces.push_back(general_piece(k, k, rest_lo, rest_hi, 1, false, true, "x in (1/2, 2)"));
                continue;
            }
            const int u_exponent = largest < 128 - below_128_margin ? 7 : 8;
            const std::string about = "|high + low| <= 2^" + std::to_string(u_exponent);
            if (open && open->j_lo == first && open->j_hi == last && open->u_exponent == u_exponent &&
                open->k_hi == k - 1 && (open->k_lo < 0) == (k < 0)) {
                open = general_piece(open->k_lo, k, first, last, u_exponent, false, false, about);
            } else {
                close();
                open = general_piece(k, k, first, last, u_exponent, false, false, about);
            }
        }
        close();
    }
    return pieces;
}

// The pieces for the contract beyond |ln x| = 256: every (k, j) with some
// |ln x| >= 256, whole rows, no hypothesis on ln x. There the high sum of
// step 10, h = P + s1 with P = k ln2_high + high_j (k ln2_high exact: k has
// at most 11 bits, ln2_high 39), may round. P, a multiple of 2^-45, is
// exact below 256 and rounds by at most 2^-45 in [256, 512) and 2^-44 in
// [512, 1024); adding s1 (|s1| < 2^-8, a multiple of 2^-43) keeps the sum on
// the grid of P, and so exact, unless it carries P across 256 upward (P
// exact, the sum rounds by at most 2^-45) or across 512 upward (by 2^-44,
// and then P must be exact: where it could carry, P within 2^-8 below 512,
// P is exact for every k and j, tests/log_tables_test.cpp, and the generator
// refuses otherwise). So h rounds once at most. Rows 0 and 128 (high_j 0 and ln2_high, multiples of 2^-39,
// so P and h are multiples of 2^-43) never round below 1024.
//
// Gappa sees those facts through the ranges of a piece: a row group's P
// within one binade, the piece's sum within it too (|s1| < 2^-8 holds of
// Gappa's enclosure of s1 as well). A row where adding s1 can carry P up across
// 512 is a piece of its own, one k, where P is a constant Gappa finds
// exact. |u| <= 2^9 where the largest |ln x| is below 512 - 2^-8, else
// |u| <= 2^10. Consecutive exponents alike are one piece.
std::vector<Piece> large_pieces() {
    const double s1_reach = 0x1p-8, below_512_margin = 0x1p-8;
    const double s1_unit = std::ldexp(1.0, s1_unit_exponent);
    struct Run {
        int j_lo, j_hi, k_lo, k_hi;
        HighSum high_sum;
        int u_exponent;
        int partial_binade;  // |P| < 2^partial_binade, in rows 1 ... 127 (0 in rows 0 and 128)
        bool alone;          // one (k, j): P a constant
        bool alike(const Run& next) const {
            return !alone && !next.alone && high_sum == next.high_sum && u_exponent == next.u_exponent &&
                   partial_binade == next.partial_binade;
        }
    };
    // How the high sum rounds in row j (of a group of one row, or of rows 1 ... 127).
    auto row_run = [&](int k, int j, const RowGroup& group) {
        const Range ln = ln_range(k, j);
        const int u_exponent = std::max(std::fabs(ln.lo), std::fabs(ln.hi)) < 512 - below_512_margin ? 9 : 10;
        const double product = k * extlog::ln2_high;                 // exact
        const double partial = product + log_breakpoint_high[j];     // rounded, as the code rounds it
        const bool partial_exact = (partial - product) - log_breakpoint_high[j] == 0;  // Fast2Sum, |product| >= |high_j|
        const double P = std::fabs(partial);
        Run run{j, j, k, k, HighSum::exact, u_exponent, P < 256 ? 8 : P < 512 ? 9 : 10, false};
        if (group.j_lo == group.j_hi) {
            run.partial_binade = 0;
            // Rows 0 and 128: high_j a multiple of 2^-43, which the script states.
            if (std::fmod(log_breakpoint_high[j], s1_unit) != 0)
                refuse("row " + std::to_string(j) + " of the high table is not a multiple of 2^-43");
        } else if (P < 256) {
            run.high_sum = P + s1_reach < 256 ? HighSum::exact : HighSum::second_rounds;
        } else if (P >= 512 || P + s1_reach < 512) {
            run.high_sum = HighSum::first_rounds;
        } else {
            if (!partial_exact)
                refuse("k = " + std::to_string(k) + ", j = " + std::to_string(j) +
                       ": the high sum's first addition rounds within 2^-8 below 512, and adding s1 may round again");
            run.high_sum = HighSum::second_rounds;
            run.alone = true;
        }
        return run;
    };
    std::vector<Piece> pieces;
    auto piece_of = [&](const Run& run) {
        const char* how = run.high_sum == HighSum::exact          ? "the high sum exact"
                          : run.high_sum == HighSum::first_rounds ? "only the high sum's first addition may round"
                                                                  : "only adding s1 to the high sum may round";
        Piece piece = general_piece(run.k_lo, run.k_hi, run.j_lo, run.j_hi, run.u_exponent, false, false,
                                    "|high + low| <= 2^" + std::to_string(run.u_exponent) + ", " + how);
        piece.name = "large" + piece.name.substr(piece.name.find('_'));
        piece.large = true;
        piece.high_sum = run.high_sum;
        pieces.push_back(piece);
    };
    for (const RowGroup& group : row_groups) {
        std::vector<Run> open;  // the runs of the last k, being extended over k
        for (int k = k_least; k <= k_most; ++k) {
            std::vector<Run> runs;  // this k's rows beyond 256, in runs alike
            for (int j = group.j_lo; j <= group.j_hi; ++j) {
                if (near_one(k, j) || !some_beyond_256(ln_range(k, j))) continue;
                const Run run = row_run(k, j, group);
                if (!runs.empty() && runs.back().j_hi != j - 1)
                    refuse("the rows of k = " + std::to_string(k) + " beyond 256 are not one run");
                if (!runs.empty() && runs.back().alike(run)) runs.back().j_hi = j;
                else runs.push_back(run);
            }
            std::vector<Run> extended;
            for (Run& run : runs) {
                const auto same = std::find_if(open.begin(), open.end(), [&](const Run& o) {
                    return o.j_lo == run.j_lo && o.j_hi == run.j_hi && o.alike(run) && (o.k_lo < 0) == (k < 0);
                });
                if (same != open.end()) {
                    run.k_lo = same->k_lo;
                    open.erase(same);
                }
                extended.push_back(run);
            }
            for (const Run& closed : open) piece_of(closed);
            open = extended;
        }
        for (const Run& closed : open) piece_of(closed);
    }
    return pieces;
}

// Near 1 the rounding of s1 d dominates the error relative to ln x: it is
// set by the binade of s1 d, and ln x ~ s. The largest |d| <= 2^-8 (12 bits)
// above |d| = a for which interval arithmetic keeps |s1 d| below target, with
// |s1| <= |s| <= 2|d| / (2F + d) at the smallest denominator.
double largest_d_below(double F, bool above, double a, double target) {
    double lo = a, hi = d_reach;
    for (int i = 0; i < 100; ++i) {
        const double b = (lo + hi) / 2;
        const double s = 2 * b / (above ? 2 * F + a : 2 * F - b) * (1 + 0x1p-50);
        (s * b < target ? lo : hi) = b;
    }
    return round_down(lo);
}

// The band near 1, d != 0: k = j = 0 (F = 1, d > 0) and k = -1, j = 128
// (F = 2, d < 0), in ranges of |d|: binades at the top, where the error
// relative to ln x is largest, wider ranges below, where it is far smaller
// (but the ranges must stay narrow enough that the largest error over a
// range, divided by its smallest ln x, stays small). The top binade is cut
// where interval arithmetic lets |s1 d| cross a binade (2^-17 above 1,
// 2^-18 and 2^-17 below: past it the rounding of s1 d doubles), and above 1,
// where it peaks, in quarter-octaves past that cut, each with its own series
// bound.
std::vector<Piece> near_one_pieces() {
    const double above_cut = largest_d_below(1, true, 0x1p-9, 0x1p-17);
    const std::vector<double> above_top = {0x1p-9,
                                           above_cut,
                                           round_down(std::exp2(-8.375)),
                                           round_down(std::exp2(-8.25)),
                                           round_down(std::exp2(-8.125)),
                                           0x1p-8};
    const double below_cut = largest_d_below(2, false, 0x1p-9, 0x1p-18);
    const std::vector<double> below_top = {0x1p-9, below_cut, largest_d_below(2, false, below_cut, 0x1p-17), 0x1p-8};
    std::vector<double> lower = {0x1p-52, 0x1p-46, 0x1p-36, 0x1p-26, 0x1p-20};
    for (int e = -16; e <= -9; ++e) lower.push_back(std::ldexp(1.0, e));
    std::vector<Piece> pieces;
    auto add = [&](bool above, double lo, double hi) {
        const int j = above ? 0 : 128, k = above ? 0 : -1;
        // Above 1 the band ends below 1 + 2^-8, whose index is 1.
        const double d_lo = above ? lo : -hi, d_hi = above ? std::min(hi, d_reach - ulp_of_y) : -lo;
        // Named by the binary logarithms of the ends of |d|: 2^-9 ... 2^-8.5 is m9p000_m8p500.
        char name[96];
        std::snprintf(name, sizeof name, "near_one_%s_%.3f_%.3f", above ? "above" : "below", std::log2(lo),
                      std::log2(hi));
        std::string file = name;
        std::replace(file.begin(), file.end(), '-', 'm');
        std::replace(file.begin(), file.end(), '.', 'p');
        pieces.push_back({file,
                          std::string(above ? "x in (1, 1 + 2^-8)" : "x in [1 - 2^-9, 1)") + ", d in [" + hex(d_lo) +
                              ", " + hex(d_hi) + "]",
                          j, j, k, k, d_lo, d_hi, 0, false, true});
    };
    for (bool above : {true, false}) {
        for (std::size_t i = 0; i + 1 < lower.size(); ++i) add(above, lower[i], lower[i + 1]);
        const std::vector<double>& top = above ? above_top : below_top;
        for (std::size_t i = 0; i + 1 < top.size(); ++i) add(above, top[i], top[i + 1]);
    }
    return pieces;
}

// Every positive binary64 x lies in a piece of each contract it falls
// under, by its (k, j) and its d: |ln x| < 256 (with a relative goal in
// (1/2, 2), k = 0 or -1) and |ln x| >= 256. The band near 1 is covered by
// ranges of d, and x = 1 by a script of its own. Refuses, naming the first
// (k, j) left out.
void refuse_unless_the_pieces_cover(const std::vector<Piece>& pieces) {
    for (int k = k_least; k <= k_most; ++k)
        for (int j = 0; j <= 128; ++j) {
            const Range ln = ln_range(k, j), row = d_range(j, j);
            for (const bool large : {false, true}) {
                if (!(large ? some_beyond_256(ln) : some_within_256(ln))) continue;
                const bool relative = !large && (k == 0 || k == -1);
                std::vector<Range> covered;  // ranges of d
                if (!large && k == 0 && j == 0) covered.push_back({0, 0});  // x = 1
                for (const Piece& p : pieces)
                    if (p.large == large && p.k_lo <= k && k <= p.k_hi && p.j_lo <= j && j <= p.j_hi &&
                        (p.relative || !relative))
                        covered.push_back({p.d_lo, p.d_hi});
                std::sort(covered.begin(), covered.end(), [](const Range& a, const Range& b) { return a.lo < b.lo; });
                double reached = row.lo - ulp_of_y;  // every d on the 2^-52 grid up to here is covered
                for (const Range& c : covered)
                    if (c.lo <= reached + ulp_of_y) reached = std::max(reached, c.hi);
                if (reached < row.hi)
                    refuse("no piece " + std::string(large ? "beyond |ln x| = 256" : "below |ln x| = 256") +
                           (relative ? " with a relative goal" : "") + " covers k = " + std::to_string(k) +
                           ", j = " + std::to_string(j) + " from d = " + hex(reached + ulp_of_y));
            }
        }
}

// The constants the batch kernels run on, against the scalar routine's, from
// which the scripts are written: every lane of every vector of
// lane_constants<Real>, at every width the kernels are compiled at, holds
// the scalar constant it stands for (holds_scalar_constants, batch_kernel.h:
// a static_assert there under GCC, here at run time under every compiler).
// The batch's table is held row by row against the scalar tables by a
// static_assert in batch_kernel.h under every compiler. A kernel that ran
// other constants than the scalar routine would not be what the scripts
// prove.
#if defined(EXTLOG_VECTOR_KERNELS)
template <extlog::Lanes Real>
void refuse_unless_lanes_are_scalar() {
    if (!extlog::holds_scalar_constants(extlog::lane_constants<Real>))
        refuse("the kernels' constants at " + std::to_string(extlog::lane_count<Real>) +
               " lanes (lane_constants, math/batch_kernel.h) are not the scalar routine's");
}
#endif

void refuse_unless_kernels_run_the_scalar_constants() {
#if defined(EXTLOG_VECTOR_KERNELS)
    refuse_unless_lanes_are_scalar<extlog::TwoLanes>();
    refuse_unless_lanes_are_scalar<extlog::FourLanes>();
    refuse_unless_lanes_are_scalar<extlog::EightLanes>();
#endif
}

constexpr const char* banner = "# generated by tools/proof/make_proof_scripts.cpp; do not edit.\n";

using extlog::proof::Band;
using extlog::symbolic::Operation;
using extlog::symbolic::Value;

// Set by --commuted: the routine's steps as recorded, then with the operands
// of every rounded addition and multiplication the other way round
// (symbolic::Commuted), which must give the same scripts, byte for byte.
bool commuted = false;

// Exact arithmetic on the model's values, for the scripts' exact values,
// goals and hints: a + b is the exact sum of a and b, written by the same
// printer as the steps, so that a rounded operation of the code is written
// alike in its definition and wherever a hint or a goal speaks of it.
struct Exact {
    Value v;
};
Exact operator+(const Exact& a, const Exact& b) { return {extlog::symbolic::exact_add(a.v, b.v)}; }
Exact operator-(const Exact& a, const Exact& b) { return {extlog::symbolic::exact_subtract(a.v, b.v)}; }
Exact operator*(const Exact& a, const Exact& b) { return {extlog::symbolic::exact_multiply(a.v, b.v)}; }
Exact operator/(const Exact& a, const Exact& b) { return {extlog::symbolic::exact_divide(a.v, b.v)}; }
Exact operator-(const Exact& a) { return {extlog::symbolic::exact_negate(a.v)}; }
Exact number(double v) { return {Value(v)}; }
// A name of the scripts that the steps do not define: an input (F, y, k, the
// row) or an exact value (dx, sx, Px, ..., Mlog, Slog, L2, LF).
Exact symbol(const char* name) { return {extlog::symbolic::input(name)}; }

// v's own operation, exact, on its operands as they are: for a rounded
// value v = rnd(a op b), the a op b whose rounding v is.
Exact unrounded(const Exact& v) {
    const extlog::symbolic::Node& n = extlog::symbolic::resolved(*v.v.node);
    if (!n.left || !n.right) refuse("no operation to write exactly in " + n.name);
    return {extlog::symbolic::make_node(n.operation, false, n.left, n.right)};
}

// v's operation and every unnamed operation below it, exact; the named values
// below stay, or are replaced by the exact values given for them (the
// polynomial at the exact s: p with s and w replaced by sx and wx).
Exact exact(const Exact& v, const std::map<std::string, Exact>& replacing = {}) {
    const extlog::symbolic::Node& n = extlog::symbolic::resolved(*v.v.node);
    const auto operand = [&](const extlog::symbolic::NodeRef& o) {
        if (const auto replaced = replacing.find(o->name); !o->name.empty() && replaced != replacing.end())
            return replaced->second;
        if (!o->name.empty() || !o->left) return Exact{Value(o)};
        return exact(Exact{Value(o)}, replacing);
    };
    if (!n.left || !n.right) refuse("no operation to write exactly in " + n.name);
    return {extlog::symbolic::make_node(n.operation, false, operand(n.left).v.node, operand(n.right).v.node)};
}

// The one operand of v's operation that is itself an unnamed rounded
// operation of this kind: the steps' unnamed values that the hints and goals
// speak of (rnd(h - high), the operand of low).
Exact operand(const Exact& v, Operation operation) {
    const extlog::symbolic::Node& n = extlog::symbolic::resolved(*v.v.node);
    std::vector<Exact> found;
    for (const extlog::symbolic::NodeRef& o : {n.left, n.right})
        if (o && o->name.empty() && o->operation == operation && o->rounded) found.push_back({Value(o)});
    if (found.size() != 1) refuse("the steps no longer compute " + n.name + " as the scripts' hints take it");
    return found.front();
}

// The routine's steps on the recording type, for one band, as the scripts
// write them: the named values, and the unnamed operations and exact values
// that the goals and hints speak of, all from the tree of the steps (in the
// literal reference's operand order: the same scripts whatever the order of
// the operands of the code's additions and multiplications).
struct Model {
    extlog::symbolic::GappaText text;
    std::map<std::string, Exact> named;  // the named values of the steps
    std::string definitions;  // the named values, in the order of the steps
    std::string claims;       // the rewrites' claims, as goals
    std::string claim_hints;  // and the hints that prove them
    std::map<std::string, std::string> truncated;  // truncation's name -> its operand's text

    // A named value of the steps.
    const Exact& operator[](const std::string& name) const {
        const auto v = named.find(name);
        if (v == named.end()) refuse("the steps no longer define " + name + ", which the scripts' text uses");
        return v->second;
    }
    std::string operator()(const Exact& e) const { return text(e.v); }
    std::string hint(const Exact& lhs, const Exact& rhs) const { return text(lhs.v) + " -> " + text(rhs.v) + ";\n"; }
    std::string goal(const Exact& e, const std::string& about = {}) const {
        return "  /\\ " + text(e.v) + " in ?" + (about.empty() ? "" : "   # " + about) + "\n";
    }
};

Model model(Band band) {
    const extlog::proof::Comparison comparison = extlog::proof::compare_with_literal(band, commuted);
    if (!comparison.same)
        refuse(std::string("the routine's steps are not the literal reference's, rewritten, in ") +
               extlog::proof::band_inputs(band).name + ": " + comparison.difference +
               " (tools/proof/steps_against_literal.h)");
    Model m;
    m.text = extlog::proof::routine_names(comparison.ordered);
    for (const Value& v : extlog::symbolic::named_values({comparison.ordered.high, comparison.ordered.low})) {
        const std::string& name = v.node->name;
        m.named[name] = {v};
        if (v.node->operation == Operation::truncate) {
            const std::string operand = m.text(Value(v.node->left));
            m.truncated[name] = operand;
            m.definitions += "# " + name + " = truncate_to_26_bits(" + operand +
                             "): 26 bits and the truncation lemma, in the hypotheses.\n";
        } else {
            m.definitions += name + " = " + m.text.definition(v) + ";\n";
        }
    }
    std::set<std::string> stated;
    for (const extlog::proof::Claim& claim : comparison.claims) {
        const std::string goal = m.text(claim.difference);
        if (!stated.insert(goal).second) continue;
        m.claims += "  /\\ " + goal + " in ?   # " + claim.rewrite + "\n";
        for (const auto& [lhs, rhs] : claim.hints) m.claim_hints += m.hint({lhs}, {rhs});
    }
    return m;
}

// The rounding operators and the constants of the code.
void write_preamble(std::ostream& out) {
    out << "@rnd = float<ieee_64, ne>;   # one binary64 operation, rounded to nearest\n\n"
           "# The series coefficients and the ln 2 split the code runs on (step_constants,\n"
           "# math/log_steps.h).\n";
    const extlog::StepConstants<Value> constants = extlog::proof::named_step_constants();
    for (const Value& v : {constants.c1, constants.c2, constants.c3, constants.c4, constants.ln2_high, constants.ln2_low})
        out << v.node->name << " = " << hex(v.node->value) << ";\n";
    out << "\n";
}

// The names of the scripts that the steps do not define.
const Exact F = symbol("F"), y = symbol("y"), k = symbol("k"), high_j = symbol("high_j"), low_j = symbol("low_j");
const Exact dx = symbol("dx"), sx = symbol("sx"), wx = symbol("wx"), Px = symbol("Px"), Ex = symbol("Ex"),
            Nx = symbol("Nx");
const Exact Mlog = symbol("Mlog"), Slog = symbol("Slog"), L2 = symbol("L2"), LF = symbol("LF");
const Exact ln2_high = symbol("ln2_high"), ln2_low = symbol("ln2_low");

// The exact 2F + d, as the code forms it before rounding it (F + y).
Exact twice_F_plus_d(const Model& m) { return unrounded(operand(m["r"], Operation::add)); }

// The steps of log_steps.h for the band, on y = F + dx, then the exact
// values the error is measured against.
void write_steps(std::ostream& out, const Model& m) {
    out << "# The steps of math/log_steps.h, every operation rounded to nearest, on\n"
           "# y = F + dx (dx = y - F exactly, a multiple of 2^-52).\n"
           "y = " << m(F + dx) << ";\n"
        << m.definitions
        << "\n"
           "# Exact values: s = 2(y - F) / (F + y), the series at that s, 2e, and the\n"
           "# numerator of s - s1 = (2e - s1 dx) / (2F + dx).\n"
        << "sx = " << m((dx + dx) / twice_F_plus_d(m)) << ";\n"
        << "wx = " << m(exact(m["w"], {{"s", sx}})) << ";\n"
        << "Px = " << m(exact(m["p"], {{"s", sx}, {"w", wx}})) << ";\n"
        << "Ex = " << m(exact(m["twice_e"], {{"d", dx}})) << ";\n"
        << "Nx = " << m(exact(operand(m["s2"], Operation::subtract), {{"twice_e", Ex}, {"d", dx}})) << ";\n";
}

// The truncation lemma's hypothesis for the truncation called name, whose
// operand lies in range, with the bound cleared.
std::string lemma(const Model& m, const std::string& name, const std::string& range, const std::string& cleared) {
    const auto operand = m.truncated.find(name);
    if (operand == m.truncated.end()) refuse("the steps no longer truncate to " + name);
    return "@FLT(" + name + ", 26) /\\ (" + operand->second + " in " + range + " -> " + operand->second + " - " + name +
           " in " + cleared + ")";
}

std::string power_of_two(int e) { return hex(std::ldexp(1.0, e)); }

// The rounding error of a rounded operation v = rnd(a op b): v - (a op b),
// zero where the comments of the steps say the operation is exact.
Exact rounding_of(const Exact& v) { return v - unrounded(v); }

// The hints both paths share: step 4, s1 + s2 against s, s against its
// exact value, and the low sum of step 12.
std::string shared_hints(const Model& m) {
    const Exact d = m["d"], r = m["r"], s = m["s"], s1 = m["s1"], s2 = m["s2"], u = m["u"], high = m["high"];
    const Exact twice_d = unrounded(operand(s, Operation::add)), reciprocal = exact(r);
    return m.hint(unrounded(d), dx) + m.hint(s1 + s2 - sx, s2 - Nx * reciprocal) +
           m.hint(Nx, twice_F_plus_d(m) * ((sx - s) + (s - s1))) +
           m.hint(sx - s, -((s - exact(s)) + twice_d * (r - reciprocal)) + (dx - d) * (number(2) / twice_F_plus_d(m))) +
           m.hint(unrounded(m["low"]), rounding_of(operand(m["low"], Operation::subtract)) + (u - high) - rounding_of(u));
}

// The exactness claims of the comments, as goals Gappa must find to be [0, 0].
std::string exactness_goals(const Model& m) {
    const Exact F_s1 = operand(m["twice_e"], Operation::multiply);
    return m.goal(m["d"] - dx, "d = y - F exact") +
           m.goal(F_s1 - exact(F_s1), "F s1 exact") +
           m.goal(m["twice_e"] - Ex, "2e = 2d - 2F s1 exact") +
           m.goal(rounding_of(operand(m["low"], Operation::subtract)), "h - high exact");
}

// high + low against h + t: the rounding of low, and that of h - high (zero).
Exact low_sum_split(const Model& m) {
    const Exact low = m["low"];
    return rounding_of(low) + rounding_of(operand(low, Operation::subtract));
}

// The claims of step 10 on the high sum h = rnd(P + s1), P = rnd(K + high_j),
// K = rnd(k ln2_high), as goals Gappa must find to be [0, 0]: h exact, or
// K exact and one of the two additions exact (large_pieces says which).
std::string high_sum_goals(const Model& m, HighSum high_sum) {
    const Exact h = m["h"], partial = operand(h, Operation::add), product = operand(partial, Operation::multiply);
    switch (high_sum) {
        case HighSum::exact: return m.goal(h - exact(h), "the high sum exact");
        case HighSum::first_rounds:
            return m.goal(rounding_of(product), "k ln2_high exact") + m.goal(rounding_of(h), "adding s1 exact");
        case HighSum::second_rounds:
            return m.goal(rounding_of(product), "k ln2_high exact") +
                   m.goal(rounding_of(partial), "the first addition exact");
    }
    refuse("no such kind of high sum");
}

// The error of the high sum as its three roundings, where it rounds.
std::string high_sum_hint(const Model& m, HighSum high_sum) {
    if (high_sum == HighSum::exact) return {};
    const Exact h = m["h"], partial = operand(h, Operation::add), product = operand(partial, Operation::multiply);
    return m.hint(h - exact(h), rounding_of(h) + rounding_of(partial) + rounding_of(product));
}

void write_general(std::ostream& out, const Piece& piece) {
    const Model m = model(Band::general);
    const bool one_row = piece.j_lo == piece.j_hi;
    const int j = piece.j_lo;
    out << banner << "#\n# General path" << (piece.large ? " beyond |ln x| = 256" : "") << ": " << piece.title
        << ".\n#\n";
    write_preamble(out);
    out << "# The piece.\n";
    // A row's entries are its constants, but for row 0, whose zeros Gappa
    // would not know to be multiples of 2^-45: there they are hypotheses.
    if (one_row) out << "F = " << hex(breakpoint(j)) << ";\n";
    if (one_row && j != 0)
        out << "high_j = " << hex(log_breakpoint_high[j]) << ";   # log_breakpoint_high[" << j << "]\n"
            << "low_j = " << hex(log_breakpoint_low[j]) << ";   # log_breakpoint_low[" << j << "]\n";
    out << "\n";
    write_steps(out, m);
    // ln x = k ln 2 + ln F + ln(y/F); ln F is 0 in row 0 and ln 2 in row 128.
    const bool row_0 = one_row && j == 0, row_128 = one_row && j == 128;
    if (row_0) out << "LF = 0;   # ln 1\n";
    out << "Mlog = " << m(k * L2 + (row_128 ? L2 : LF) + Slog) << ";   # ln x\n\n";

    out << "{ ";
    const char* sep = "";
    if (!one_row) {
        out << "F in [" << hex(breakpoint(piece.j_lo)) << ", " << hex(breakpoint(piece.j_hi)) << "] /\\ @FIX(F, -7)\n"
            << "  /\\ high_j in [" << hex(log_breakpoint_high[piece.j_lo]) << ", " << hex(log_breakpoint_high[piece.j_hi])
            << "] /\\ @FIX(high_j, " << extlog::proof::high_unit_exponent << ") /\\ @FLT(high_j, "
            << extlog::proof::high_significant_bits << ")\n"
            << "  /\\ low_j in [" << hex(-std::ldexp(1.0, extlog::proof::low_magnitude_exponent)) << ", "
            << hex(std::ldexp(1.0, extlog::proof::low_magnitude_exponent)) << "] /\\ @FLT(low_j, 53)\n";
        sep = "  /\\ ";
    }
    out << sep << "dx in [" << hex(piece.d_lo) << ", " << hex(piece.d_hi) << "] /\\ @FIX(dx, -52)\n";
    // k = 0 is stated as k in [0, 1], a wider piece: from k in [0, 0] Gappa
    // concludes that k ln2_high has 0 significant bits, which its Coq back-end
    // cannot write (a precision is a positive number).
    const int k_hi = piece.k_lo == 0 && piece.k_hi == 0 ? 1 : piece.k_hi;
    out << "  /\\ k in [" << piece.k_lo << ", " << k_hi << "] /\\ @FIX(k, 0)"
        << (k_hi != piece.k_hi ? "   # k = 0, within [0, 1]" : "") << "\n";
    // Row 0's zero is a multiple of 2^-45, as every high[j], and beyond 256 of
    // 2^-43, the grid of s1, which keeps the high sum exact there.
    if (one_row && j == 0)
        out << "  /\\ high_j in [0, 0] /\\ @FIX(high_j, "
            << (piece.large ? s1_unit_exponent : extlog::proof::high_unit_exponent)
            << ") /\\ low_j in [0, 0] /\\ @FIX(low_j, -1074)   # row 0: +0 and +0\n";
    const std::string ln2_error = power_of_two(extlog::proof::ln2_split_error_exponent);
    out << "  /\\ ln2_high + ln2_low - L2 in [-" << ln2_error << ", " << ln2_error << "]\n";
    if (!row_0 && !row_128) {
        const std::string split_error = power_of_two(extlog::proof::split_error_exponent);
        out << "  /\\ high_j + low_j - LF in [-" << split_error << ", " << split_error << "]\n";
    }
    out << "  /\\ (sx in [-" << hex(series_reach) << ", " << hex(series_reach) << "] -> sx + Px - Slog in [-"
        << hex(series_absolute) << ", " << hex(series_absolute) << "])\n";
    const double u_limit = std::ldexp(1.0, piece.u_exponent);
    const double bound = truncation_bound(piece.u_exponent);
    out << "  /\\ "
        << lemma(m, "high", "[-" + hex(u_limit) + ", " + hex(u_limit) + "]", "[-" + hex(bound) + ", " + hex(bound) + "]")
        << "\n";
    if (piece.contract) out << "  /\\ Mlog in [-256, 256]\n";
    const Exact h = m["h"], t = m["t"], s = m["s"], s1 = m["s1"], s2 = m["s2"], p = m["p"], u = m["u"];
    const Exact error = m["high"] + m["low"] - Mlog;
    out << "  ->\n  " << m(error) << " in ?\n";
    if (piece.relative) out << m.goal(error / Mlog);
    out << exactness_goals(m) << high_sum_goals(m, piece.high_sum) << m.claims << "}\n\n";

    const Exact sums_error = unrounded(u) - Mlog;
    const Exact s_biased = operand(s1, Operation::add);
    out << m.hint(error, low_sum_split(m) + sums_error)
        << m.hint(sums_error, (h - exact(h)) + k * (ln2_high + ln2_low - L2) +
                                    (row_128 ? ln2_high + ln2_low - L2 : high_j + low_j - LF) + (t - exact(t)) +
                                    (s1 + s2 - sx) + (p - Px) + (sx + Px - Slog))
        << high_sum_hint(m, piece.high_sum) << m.hint(s - s1, (unrounded(s_biased) - s_biased) + (unrounded(s1) - s1)) << shared_hints(m) << m.claim_hints;
    if (piece.contract) out << m.hint(unrounded(u), sums_error + Mlog);
    if (piece.relative) {
        out << m.hint(Slog, (sx + Px) - (sx + Px - Slog)) << m.hint(L2, (ln2_high + ln2_low) - (ln2_high + ln2_low - L2));
        if (!row_0 && !row_128) out << m.hint(LF, (high_j + low_j) - (high_j + low_j - LF));
    }
}

void write_near_one(std::ostream& out, const Piece& piece) {
    const bool above = piece.j_lo == 0;
    const Model m = model(above ? Band::above_one : Band::below_one);
    const double F_value = above ? 1 : 2;
    out << banner << "#\n# Near 1: " << piece.title << ".\n"
        << "# k ln 2 + ln F is exactly 0 (" << (above ? "k = j = 0" : "k = -1, j = 128")
        << "), so ln x = ln(y/F) = 2 artanh(s/2) = Slog,\n"
           "# and the error is measured relative to it; Slog's range gives the absolute error.\n#\n";
    write_preamble(out);
    out << "F = " << hex(F_value) << ";\n\n";
    write_steps(out, m);
    const Range s_range = s_enclosure(piece.d_lo, piece.d_hi, F_value, F_value);
    const double s_max = std::max(std::fabs(s_range.lo), std::fabs(s_range.hi));
    const double series = round_up(series_relative_scale * s_max * s_max);
    // The lemma instances, for s and for u: |s| <= 2^e with 2^e at or above
    // the largest |s|, and u of the sign of d, at least half the smallest |s|.
    // Truncation is toward zero: s - s1 and u - high have the sign of d.
    const int e = int(std::ceil(std::log2(s_max)));
    const double far = std::ldexp(1.0, e), near = std::min(std::fabs(s_range.lo), std::fabs(s_range.hi)) / 2;
    const std::string bound = hex(truncation_bound(e));
    const std::string range = above ? '[' + hex(near) + ", " + hex(far) + "]" : "[-" + hex(far) + ", -" + hex(near) + "]";
    const std::string cleared = above ? "[0, " + bound + "]" : "[-" + bound + ", 0]";
    out << "\n{ dx in [" << hex(piece.d_lo) << ", " << hex(piece.d_hi) << "] /\\ @FIX(dx, -52)\n"
        << "  /\\ (sx in [" << hex(s_range.lo) << ", " << hex(s_range.hi) << "] -> (sx + Px - Slog) / Slog in [-" << hex(series)
        << ", " << hex(series) << "])\n"
        << "  /\\ " << lemma(m, "s1", range, cleared) << "\n"
        << "  /\\ " << lemma(m, "high", range, cleared) << "\n";
    const Exact high_and_low = m["high"] + m["low"], series_at_sx = sx + Px;
    const Exact t = m["t"];
    out << "  ->\n  " << m((high_and_low - Slog) / Slog) << " in ?\n" << m.goal(Slog) << exactness_goals(m) << m.claims
        << "}\n\n"
        << m.hint((high_and_low - Slog) / Slog, (high_and_low - series_at_sx) / Slog + (series_at_sx - Slog) / Slog)
        << m.hint(Slog, series_at_sx / (number(1) + (series_at_sx - Slog) / Slog))
        << m.hint(high_and_low - series_at_sx, low_sum_split(m) + (t - unrounded(t)) + (m["s1"] + m["s2"] - sx) +
                                                   (m["p"] - Px))
        << shared_hints(m) << m.claim_hints;
}

// x = 1: dx = 0, and every step gives exactly 0.
void write_one(std::ostream& out) {
    const Model m = model(Band::above_one);
    out << banner << "#\n# x = 1: k = j = 0, dx = 0, and high = low = 0 exactly.\n#\n";
    write_preamble(out);
    out << "F = 1;\ndx = 0;\n\n";
    write_steps(out, m);
    out << "\n# truncate_to_26_bits(+0) = +0.\n"
           "{ " << lemma(m, "s1", "[0, 0]", "[0, 0]") << " /\\ " << lemma(m, "high", "[0, 0]", "[0, 0]") << "\n"
           "  ->\n"
           "  high in [0, 0] /\\ low in [0, 0] }\n\n"
        << m.hint(unrounded(m["d"]), dx);
}

// Steps 3 and 4 from y: F = 1 + j/128 with j = trunc((y - 1) 128 + 1/2), which
// the code forms by adding 2^44 to the encoding of y and clearing its 45 low
// bits: y + 2^-8 rounded down to a multiple of 2^-7 (for y + 2^-8 >= 2 the
// carry reaches the exponent and the cleared value is 2, the same). d = y - F
// rounded, which must be exact.
void write_reduction(std::ostream& out, int j_lo, int j_hi) {
    const double y_lo = j_lo == 0 ? 1 : breakpoint(j_lo) - d_reach;
    const double y_hi = j_hi == 128 ? 2 - ulp_of_y : breakpoint(j_hi) + d_reach - ulp_of_y;
    const Range d = d_range(j_lo, j_hi);
    out << banner << "#\n# Argument reduction for " << rows_text(j_lo, j_hi) << ": y in [" << hex(y_lo) << ", "
        << hex(y_hi) << "].\n#\n"
        << "@rnd = float<ieee_64, ne>;\n\n"
           "y = rnd(y_in);                          # y, a binary64 value\n"
           "a = y - 1 + 0x1p-8;\n"
           "F = 1 + fixed<-7, dn>(a);               # 1 + j/128\n"
           "d = rnd(y - F);\n\n"
        << "{ y_in in [" << hex(y_lo) << ", " << hex(y_hi) << "]\n  ->\n"
        << "  d - (y - F) in [0, 0] /\\ @FIX(d, -52) /\\ @FIX(F, -7)\n"
        << "  /\\ d in [" << hex(d.lo) << ", " << hex(d.hi) << "]\n"
        << "  /\\ F in [" << hex(breakpoint(j_lo)) << ", " << hex(breakpoint(j_hi)) << "] }\n\n"
        << "y - F -> (a - fixed<-7, dn>(a)) - 0x1p-8;\n";
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    if (!file) refuse("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string first = argc >= 2 ? argv[1] : "";
    commuted = argc == 3 && first == "--commuted";
    const bool coefficients = argc == 2 && first == "--series-coefficients";
    if ((argc != 2 || (first.starts_with("--") && !coefficients)) && !commuted) {
        std::cerr << "usage: make_proof_scripts [--commuted] DIRECTORY\n"
                     "       make_proof_scripts --series-coefficients\n";
        return 2;
    }
    refuse_unless_kernels_run_the_scalar_constants();
    if (coefficients) {
        // c1 ... c4 as the code runs them, for Sollya (check_series.cmake).
        const extlog::StepConstants<double>& run = extlog::step_constants<double>;
        std::cout << hex(run.c1) << " " << hex(run.c2) << " " << hex(run.c3) << " " << hex(run.c4) << "\n";
        return 0;
    }
    std::vector<Piece> general = general_pieces();
    const std::vector<Piece> large = large_pieces(), near = near_one_pieces();
    general.insert(general.end(), large.begin(), large.end());
    std::vector<Piece> all = general;
    all.insert(all.end(), near.begin(), near.end());
    refuse_unless_the_pieces_cover(all);

    const std::string directory = argv[argc - 1];
    auto emit = [&](const std::string& name, auto&& write) {
        std::ostringstream text;
        write(text);
        write_file(directory + "/" + name + ".g", text.str());
    };
    emit("reduction_j0", [](std::ostream& out) { write_reduction(out, 0, 0); });
    emit("reduction_j1_127", [](std::ostream& out) { write_reduction(out, 1, 127); });
    emit("reduction_j128", [](std::ostream& out) { write_reduction(out, 128, 128); });
    emit("x_equals_one", [](std::ostream& out) { write_one(out); });
    for (const Piece& piece : general) emit(piece.name, [&](std::ostream& out) { write_general(out, piece); });
    for (const Piece& piece : near) emit(piece.name, [&](std::ostream& out) { write_near_one(out, piece); });
    return 0;
}
