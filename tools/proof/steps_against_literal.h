// steps_against_literal.h: the routine's rounded steps (math/log_steps.h)
// against the algorithm's (tests/reference/literal_steps.h), node for node.
//
// Both templates run on the recording type of symbolic.h, on the same inputs
// y, F, k and table row, once for each band of inputs the steps tell apart:
// the general path, x in [1, 1 + 2^-8) (k = j = 0) and x in [1 - 2^-9, 1)
// (k = -1, j = 128). The literal reference's tree is then rewritten by the
// named rewrites below, the routine's departures from the algorithm's
// wording, and must be the routine's tree exactly: the same rounded
// operations on the same operands in the same order, constants by their
// encodings. Each rewrite made records a claim, an exact difference that
// must be 0; the proof's scripts hold every claim of their band as a goal,
// which Gappa finds to be [0, 0].
//
// The rewrites, each with its reason:
//   2F + d formed as F + y: r = 1 / rnd(rnd(F + F) + d) becomes
//     1 / rnd(F + y). F + F is exact and d = y - F is exact, so both sums are
//     the exact 2F + d rounded once; F + y needs one addition less before the
//     division, on the longest chain of the routine.
//     Claim: rnd(F + F) + d - (F + y) = 0.
//   2e formed directly: e = rnd(d - rnd(F s1)), then rnd(e + e), becomes
//     rnd(rnd(d + d) - rnd(rnd(F + F) s1)). Every operation of both is exact
//     (F s1 has at most 8 + 36 bits, e and 2e lie on the 2^-52 grid below
//     2^-15), so both are 2d - 2F s1; the direct form does not wait for e.
//     Claims: rnd(e + e) - (2d - 2F s1) = 0 and
//     rnd(rnd(d + d) - rnd(rnd(F + F) s1)) - (2d - 2F s1) = 0.
//   The table terms of the band near 1 are zeros: there the routine adds
//     none, h = s1 and t = s2 + p, where the algorithm's steps 10 and 11
//     multiply and add zeros (k = 0, row 0). A product by zero rounds to
//     zero, and adding zero to a binary64 value v rounds to v.
//     Claims, each on the rounded operation dropped: rnd(0 ln2_high) - 0 = 0,
//     rnd(0 ln2_low) - (-0) = 0, and rnd(v + 0) - v = 0 for each sum with a
//     zero (v: 0, s1, s2, t), with the hint v + 0 -> v (Gappa then knows v,
//     a rounded value or a 26-bit truncation, to be a binary64 value).
//     What Gappa does not model, and the bits rest on: the sign of a zero.
//     rnd(0 ln2_low) is -0 (ln2_low < 0), and -0 + v is v for every v;
//     v + (+0) is v for every v but -0, and no v is -0: s1 and s2 are +0 at
//     x = 1 and nonzero elsewhere (d = y - F is +0 or nonzero, and a
//     difference of equal values is +0, in round-to-nearest).
// and the mend of the band below 1 (literal_steps.h), which gives steps 10
// and 11 k = 0 and row 0 in place of k = -1 and row 128. Not a rewrite that
// keeps the roundings: it takes the branch of step 8 and the low sum of the
// band above 1 (the stated form rounds s2 to the grid of low[128]); the
// scripts of the band model the mended routine, and prove its bound.
//     Claims: the exact table terms are the same, -high[128] + high[128] =
//     0 ln2_high + high[0] and -low[128] + low[128] = 0 ln2_low + low[0], an
//     identity of the constants (both sides are 0).

#ifndef EXTLOG_PROOF_STEPS_AGAINST_LITERAL_H
#define EXTLOG_PROOF_STEPS_AGAINST_LITERAL_H

// After binary64_guards.h, log_breakpoint_tables.h and log_steps.h.
#include "literal_steps.h"
#include "symbolic.h"

#include <bit>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace extlog::proof {

using symbolic::Node;
using symbolic::Operation;
using symbolic::Value;

// The inputs of the steps, by the names the scripts give them.
struct StepInputs {
    Value y = symbolic::input("y");
    Value F = symbolic::input("F");
    Value k = symbolic::input("k");
    Value high_j = symbolic::input("high_j");
    Value low_j = symbolic::input("low_j");
};

// The constants the scalar routine runs on, step_constants<double> itself
// (make_proof_scripts checks every kernel's, lane by lane, against it), by
// the names the scripts define (the others, 1 and 513, by value).
inline StepConstants<Value> named_step_constants() {
    const StepConstants<double>& run = step_constants<double>;
    return {Value(run.one),
            symbolic::constant(run.c1, "c1"),
            symbolic::constant(run.c2, "c2"),
            symbolic::constant(run.c3, "c3"),
            symbolic::constant(run.c4, "c4"),
            Value(run.shortening_bias),
            symbolic::constant(run.ln2_high, "ln2_high"),
            symbolic::constant(run.ln2_low, "ln2_low")};
}

// The bands of inputs the steps tell apart, each with an (k, j) of its own.
enum class Band { general, above_one, below_one };
struct BandInputs {
    const char* name;
    int k, j;       // an (k, j) of the band
    bool near_one;  // the routine's choice there
};
inline BandInputs band_inputs(Band band) {
    switch (band) {
        case Band::above_one: return {"x in [1, 1 + 2^-8)", 0, 0, true};
        case Band::below_one: return {"x in [1 - 2^-9, 1)", -1, 128, true};
        default: return {"the general path", 1, 64, false};
    }
}

// The routine's steps on the inputs; commuted, with the operands of every
// rounded addition and multiplication the other way round.
inline LogParts<Value> routine_steps(const StepInputs& in, Band band, bool commuted = false) {
    const LogParts<Value> steps =
        log_steps(in.y, in.F, in.k, in.high_j, in.low_j, band_inputs(band).near_one, named_step_constants());
    if (!commuted) return steps;
    symbolic::Commuted commute;
    return {commute(steps.high), commute(steps.low)};
}

// A claim: an exact difference that must be 0, the rewrite it justifies,
// and the hints that lead Gappa to it (lhs -> rhs, identities).
struct Claim {
    std::string rewrite;
    Value difference;
    std::vector<std::pair<Value, Value>> hints;
};

namespace rewrites {

using symbolic::exact_add;
using symbolic::exact_multiply;
using symbolic::exact_subtract;

inline bool is(const Node& node, Operation operation) {
    const Node& n = symbolic::resolved(node);
    return n.operation == operation && n.rounded;
}
inline bool is_zero(const Node& node) {
    const Node& n = symbolic::resolved(node);
    return n.operation == Operation::constant && n.value == 0;
}
inline Value operand(const symbolic::NodeRef& node) { return Value(node); }

// Each returns the replacement of a node of the literal reference's tree and
// appends its claims, or returns nothing where it does not apply.
using Claims = std::vector<Claim>;

// rnd(rnd(F + F) + d), d = rnd(y - F)  ->  rnd(F + y).
inline std::optional<Value> twice_F_plus_d(const Node& n, const StepInputs& in, const char* name, Claims& claims) {
    if (!is(n, Operation::add) || !is(*n.left, Operation::add) || !is(*n.right, Operation::subtract)) return {};
    const Node& twice_F = symbolic::resolved(*n.left);
    const Node& d = symbolic::resolved(*n.right);
    if (!symbolic::same_steps(*twice_F.left, *in.F.node) || !symbolic::same_steps(*twice_F.right, *in.F.node) ||
        !symbolic::same_steps(*d.left, *in.y.node) || !symbolic::same_steps(*d.right, *in.F.node))
        return {};
    // The operands of the two roundings are the same number: 2F and y - F
    // are exact.
    const Value difference = exact_subtract(exact_add(operand(n.left), operand(n.right)), exact_add(in.F, in.y));
    claims.push_back({name, difference,
                      {{difference, exact_add(exact_subtract(operand(n.left), exact_add(in.F, in.F)),
                                              exact_subtract(operand(n.right), exact_subtract(in.y, in.F)))}}});
    return in.F + in.y;
}

// rnd(e + e), e = rnd(d - rnd(F s1))  ->  rnd(rnd(d + d) - rnd(rnd(F + F) s1)).
inline std::optional<Value> twice_e(const Node& n, const StepInputs& in, const char* name, Claims& claims) {
    if (!is(n, Operation::add) || !symbolic::same_steps(*n.left, *n.right) || !is(*n.left, Operation::subtract)) return {};
    const Node& e_node = symbolic::resolved(*n.left);
    if (!is(*e_node.right, Operation::multiply)) return {};
    const Node& F_s1_node = symbolic::resolved(*e_node.right);
    if (!symbolic::same_steps(*F_s1_node.left, *in.F.node)) return {};
    const Value literal(std::make_shared<const Node>(n)), e(n.left), d(e_node.left), F_s1(e_node.right),
        s1(F_s1_node.right);
    const Value direct = (d + d) - (in.F + in.F) * s1;
    // Both are exactly 2d - 2F s1: every rounding of either is exact.
    const Value exact = exact_subtract(exact_add(d, d), exact_multiply(exact_add(in.F, in.F), s1));
    const Value literal_difference = exact_subtract(literal, exact);
    claims.push_back({name, literal_difference,
                      {{literal_difference,
                        exact_add(exact_add(exact_subtract(literal, exact_add(e, e)),
                                            exact_multiply(Value(2.0), exact_subtract(e, exact_subtract(d, F_s1)))),
                                  exact_multiply(Value(-2.0), exact_subtract(F_s1, exact_multiply(in.F, s1))))}}});
    claims.push_back({name, exact_subtract(direct, exact), {}});
    return direct;
}

// rnd(0 * c) -> its value, and rnd(v + 0) -> v. Each claim is on the
// rounded operation itself, which the rewrite drops.
inline std::optional<Value> zero_terms(const Node& n, const StepInputs&, const char* name, Claims& claims) {
    const Value rounded(std::make_shared<const Node>(n));
    if (is(n, Operation::multiply) && (is_zero(*n.left) || is_zero(*n.right))) {
        double product;
        if (!symbolic::constant_value(n, product)) return {};
        claims.push_back({name, exact_subtract(rounded, Value(product)), {}});
        return Value(product);
    }
    // v + 0 rounds to v, a binary64 value; the hint v + 0 -> v lets Gappa
    // see it (the exact sum is v, which is in the format).
    if (is(n, Operation::add) && (is_zero(*n.left) || is_zero(*n.right))) {
        const Value v(is_zero(*n.left) ? n.right : n.left);
        claims.push_back({name, exact_subtract(rounded, v), {{exact_add(operand(n.left), operand(n.right)), v}}});
        return v;
    }
    return {};
}

struct Rewrite {
    const char* name;
    std::optional<Value> (*apply)(const Node&, const StepInputs&, const char* name, Claims&);
};
constexpr Rewrite all[] = {
    {"2F + d formed as F + y", twice_F_plus_d},
    {"2e formed directly", twice_e},
    {"the table terms of the band near 1 are zeros", zero_terms},
};
constexpr const char* mend = "the mended band below 1";

}  // namespace rewrites

// The literal reference's steps for the band, on the inputs. On the general
// path, k and the row are the inputs; in a band near 1, where they are fixed,
// the constants of the (k, row) that literal::branch_of gives steps 10 and
// 11, with the claims, where it gives others than the band's own, that the
// exact table terms are the same.
inline literal::Parts<Value> literal_steps(const StepInputs& in, Band band, std::vector<Claim>& claims) {
    const BandInputs b = band_inputs(band);
    const literal::Branch branch = literal::branch_of(b.k, b.j);
    if (band == Band::general) {
        if (branch.truncation || branch.k != b.k || branch.row != b.j)
            throw std::logic_error("the general path's (k, j) takes another branch");
        return literal::steps_4_to_12(in.y, in.F, in.k, in.high_j, in.low_j, false);
    }
    // The rows the algorithm fixes: those of the bands near 1.
    auto row = [](int j) {
        for (const literal::FixedRow& r : literal::fixed_rows)
            if (r.j == j) return r;
        throw std::logic_error("no fixed row " + std::to_string(j));
    };
    const literal::FixedRow stated = row(b.j), taken = row(branch.row);
    if (branch.k != b.k || branch.row != b.j) {
        for (const bool high : {true, false}) {
            const Value ln2(high ? literal::ln2_high : literal::ln2_low);
            auto terms = [&](int k, const literal::FixedRow& r) {
                return symbolic::exact_add(symbolic::exact_multiply(Value(double(k)), ln2),
                                           Value(std::bit_cast<double>(high ? r.high : r.low)));
            };
            claims.push_back({rewrites::mend, symbolic::exact_subtract(terms(b.k, stated), terms(branch.k, taken)), {}});
        }
    }
    return literal::steps_4_to_12(in.y, in.F, Value(double(branch.k)), Value(std::bit_cast<double>(taken.high)),
                                  Value(std::bit_cast<double>(taken.low)), branch.truncation);
}

// The literal tree rewritten, bottom up: each node rebuilt from its rewritten
// operands, then replaced by the first rewrite that applies to it.
class Rewriter {
public:
    Rewriter(const StepInputs& in, std::vector<Claim>& claims) : in_(in), claims_(claims) {}

    Value operator()(const Value& v) { return Value(rewritten(v.node)); }

private:
    symbolic::NodeRef rewritten(const symbolic::NodeRef& node) {
        if (!node) return node;
        const auto done = done_.find(node.get());
        if (done != done_.end()) return done->second;
        symbolic::NodeRef result = node;
        if (node->operation == Operation::alias) {
            result = rewritten(node->left);
        } else if (node->left) {
            const symbolic::NodeRef left = rewritten(node->left), right = rewritten(node->right);
            if (left != node->left || right != node->right)
                result = symbolic::make_node(node->operation, node->rounded, left, right, node->name, node->value);
            for (bool again = true; again;) {
                again = false;
                for (const rewrites::Rewrite& rewrite : rewrites::all) {
                    if (const std::optional<Value> replacement = rewrite.apply(*result, in_, rewrite.name, claims_)) {
                        result = replacement->node;
                        again = result->left != nullptr;
                        break;
                    }
                }
            }
        }
        done_[node.get()] = result;
        return result;
    }

    const StepInputs& in_;
    std::vector<Claim>& claims_;
    std::map<const Node*, symbolic::NodeRef> done_;
};

// The outcome of one band's comparison.
struct Comparison {
    LogParts<Value> routine;          // as log_steps records it
    LogParts<Value> ordered;          // the same, operands in the order of the rewritten literal tree, if same
    literal::Parts<Value> literal;    // as written
    literal::Parts<Value> rewritten;  // after the rewrites
    std::vector<Claim> claims;
    bool same;
    std::string difference;  // where the trees first differ, when they do
};

// The first place where two trees differ: a pair of nodes whose operations
// or leaves differ, written with the names of the routine's values. The
// operands of an addition or a multiplication are paired crosswise where
// one of them is the other tree's other operand.
inline std::string first_difference(const Node& routine, const Node& literal, const symbolic::GappaText& text) {
    const Node& a = symbolic::resolved(routine);
    const Node& b = symbolic::resolved(literal);
    if (a.operation == b.operation && a.rounded == b.rounded && a.left && b.left) {
        const bool crosswise = (a.operation == Operation::add || a.operation == Operation::multiply) &&
                               !symbolic::same_steps(*a.left, *b.left) && !symbolic::same_steps(*a.right, *b.right) &&
                               (symbolic::same_steps(*a.left, *b.right) || symbolic::same_steps(*a.right, *b.left));
        const Node& b_left = crosswise ? *b.right : *b.left;
        const Node* b_right = crosswise ? b.left.get() : b.right.get();
        if (!symbolic::same_steps(*a.left, b_left)) return first_difference(*a.left, b_left, text);
        if (a.right && b_right && !symbolic::same_steps(*a.right, *b_right))
            return first_difference(*a.right, *b_right, text);
    }
    auto shown = [&](const Node& n) {
        const std::string written = text.definition(Value(std::make_shared<const Node>(n)));
        const std::string value = symbolic::number_text(n.value);
        return n.operation == Operation::constant && written != value ? written + " (" + value + ")" : written;
    };
    return "the routine computes " + shown(a) + " where the literal reference, rewritten, computes " + shown(b);
}

// Gappa's text of trees, with the routine's constants and named values by
// their names.
inline symbolic::GappaText routine_names(const LogParts<Value>& routine) {
    symbolic::GappaText text;
    const StepConstants<Value> constants = named_step_constants();
    for (const Value& v : {constants.c1, constants.c2, constants.c3, constants.c4, constants.ln2_high, constants.ln2_low})
        text.name_constant(v.node->value, v.node->name);
    for (const Value& v : symbolic::named_values({routine.high, routine.low}))
        text.name_steps(v, v.node->name);
    return text;
}

// The routine's steps (recorded commuted, if asked) against the literal
// reference's, rewritten; where they are the same computation, also the
// routine's tree in the literal order, the one the scripts write whatever
// the order of the operands of the code's additions and multiplications.
inline Comparison compare_with_literal(Band band, bool commuted = false) {
    const StepInputs in;
    Comparison c;
    c.routine = routine_steps(in, band, commuted);
    c.literal = literal_steps(in, band, c.claims);
    Rewriter rewrite(in, c.claims);
    c.rewritten = {rewrite(c.literal.high), rewrite(c.literal.low)};
    c.same = symbolic::same_steps(c.routine.high, c.rewritten.high) && symbolic::same_steps(c.routine.low, c.rewritten.low);
    if (c.same) {
        symbolic::OrderedLike ordered;
        c.ordered = {ordered(c.routine.high, c.rewritten.high), ordered(c.routine.low, c.rewritten.low)};
    } else {
        const symbolic::GappaText text = routine_names(c.routine);
        const bool high_differs = !symbolic::same_steps(c.routine.high, c.rewritten.high);
        c.difference = std::string(high_differs ? "high" : "low") + ": " +
                       first_difference(*(high_differs ? c.routine.high : c.routine.low).node,
                                        *(high_differs ? c.rewritten.high : c.rewritten.low).node, text);
    }
    return c;
}

}  // namespace extlog::proof

#endif  // EXTLOG_PROOF_STEPS_AGAINST_LITERAL_H
