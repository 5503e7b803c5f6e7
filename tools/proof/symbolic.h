// symbolic.h: a value type that records the operations done on it instead of
// performing them, so that a template of rounded binary64 steps (the
// routine's log_steps, the literal reference's steps) run on it yields the
// steps themselves, as an expression tree:
//
//   a + b, a - b, a * b, a / b, product(a, b)   one binary64 operation each,
//                                               rounded to nearest: rnd(a + b)
//   truncate_to_26_bits(v)                      a value of its own, known to the
//                                               proof by the truncation lemma
//   named(name, v)                              v under the name the proof uses
//
// Leaves are inputs (y, F, k, the table row) and constants, by value and, for
// the constants the scripts define (c1, ln2_high, ...), by name. Exact
// operations (exact_add, ...) build the claims, the exact values and the
// hints of the proof.
//
// Two trees are the same computation when they have the same operations on
// the same operands, in the same order: same_steps compares them node for
// node, inputs by name and constants by their encodings; names and aliases
// (a named value that is another named value) do not count, nor the order
// of the two operands of an addition or a multiplication, which binary64
// rounds alike. So that the scripts do not depend on that order either,
// OrderedLike writes a tree with the operands of each of those in the
// order of another tree of the same computation (the literal reference's);
// Commuted swaps the operands of every one of them, to test that it does.

#ifndef EXTLOG_PROOF_SYMBOLIC_H
#define EXTLOG_PROOF_SYMBOLIC_H

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace extlog::symbolic {

enum class Operation { input, constant, add, subtract, multiply, divide, negate, truncate, alias };

struct Node;
using NodeRef = std::shared_ptr<const Node>;

struct Node {
    Operation operation;
    bool rounded;       // an arithmetic operation rounded to nearest, as binary64 rounds it
    NodeRef left, right;  // operands; negate, truncate and alias use left alone
    std::string name;   // an input's name, a named value's, a constant's if it has one
    double value;       // a constant's value
    std::uint64_t order;  // creation order: the order of the steps
};

inline std::uint64_t next_order() {
    static std::uint64_t order = 0;
    return ++order;
}

inline NodeRef make_node(Operation operation, bool rounded, NodeRef left, NodeRef right, std::string name = {},
                         double value = 0) {
    return std::make_shared<const Node>(
        Node{operation, rounded, std::move(left), std::move(right), std::move(name), value, next_order()});
}

// An expression: a handle on its tree. Made from a double, a constant.
struct Value {
    Value() = default;
    Value(NodeRef n) : node(std::move(n)) {}
    explicit Value(double v) : node(make_node(Operation::constant, false, {}, {}, {}, v)) {}
    NodeRef node;
};

inline Value make(Operation operation, bool rounded, const Value& left, const Value& right) {
    return make_node(operation, rounded, left.node, right.node);
}

inline Value input(const std::string& name) { return make_node(Operation::input, false, {}, {}, name); }
// A constant the scripts define by name (c1, ln2_high).
inline Value constant(double value, const std::string& name) {
    return make_node(Operation::constant, false, {}, {}, name, value);
}

// The rounded operations of binary64 arithmetic.
inline Value operator+(const Value& a, const Value& b) { return make(Operation::add, true, a, b); }
inline Value operator-(const Value& a, const Value& b) { return make(Operation::subtract, true, a, b); }
inline Value operator*(const Value& a, const Value& b) { return make(Operation::multiply, true, a, b); }
inline Value operator/(const Value& a, const Value& b) { return make(Operation::divide, true, a, b); }
// The routine's separately rounded product: a rounded multiplication.
inline Value product(const Value& a, const Value& b) { return a * b; }
inline Value truncate_to_26_bits(const Value& v) { return make(Operation::truncate, false, v, {}); }

// v under a name. A value that already has one (h = s1 near 1) becomes an
// alias of it, so that it stays one value.
inline Value named(const char* name, const Value& v) {
    if (!v.node->name.empty() || v.node->operation == Operation::input || v.node->operation == Operation::constant)
        return make_node(Operation::alias, false, v.node, {}, name);
    Node copy = *v.node;
    copy.name = name;
    return {std::make_shared<const Node>(std::move(copy))};
}

// Exact operations, for claims, exact values and hints.
inline Value exact_add(const Value& a, const Value& b) { return make(Operation::add, false, a, b); }
inline Value exact_subtract(const Value& a, const Value& b) { return make(Operation::subtract, false, a, b); }
inline Value exact_multiply(const Value& a, const Value& b) { return make(Operation::multiply, false, a, b); }
inline Value exact_divide(const Value& a, const Value& b) { return make(Operation::divide, false, a, b); }
inline Value exact_negate(const Value& a) { return make_node(Operation::negate, false, a.node, {}); }

// The node an alias stands for.
inline const Node& resolved(const Node& node) {
    return node.operation == Operation::alias ? resolved(*node.left) : node;
}

inline bool is_constant(const Node& node, double value) {
    const Node& n = resolved(node);
    return n.operation == Operation::constant && std::bit_cast<std::uint64_t>(n.value) == std::bit_cast<std::uint64_t>(value);
}

// The same operations on the same operands in the same order.
inline bool same_steps(const Node& a_node, const Node& b_node) {
    const Node& a = resolved(a_node);
    const Node& b = resolved(b_node);
    if (&a == &b) return true;
    if (a.operation != b.operation || a.rounded != b.rounded) return false;
    switch (a.operation) {
        case Operation::input: return a.name == b.name;
        case Operation::constant: return std::bit_cast<std::uint64_t>(a.value) == std::bit_cast<std::uint64_t>(b.value);
        case Operation::truncate: case Operation::negate: return same_steps(*a.left, *b.left);
        case Operation::add: case Operation::multiply:
            // Commutative in binary64 too: a + b and b + a round alike.
            return (same_steps(*a.left, *b.left) && same_steps(*a.right, *b.right)) ||
                   (same_steps(*a.left, *b.right) && same_steps(*a.right, *b.left));
        default: return same_steps(*a.left, *b.left) && same_steps(*a.right, *b.right);
    }
}
inline bool same_steps(const Value& a, const Value& b) { return same_steps(*a.node, *b.node); }

// The node with these operands: itself where they are its own, else a copy
// (its name and its place in the order of the steps kept).
inline NodeRef with_operands(const NodeRef& node, const NodeRef& left, const NodeRef& right) {
    if (left == node->left && right == node->right) return node;
    Node copy = *node;
    copy.left = left;
    copy.right = right;
    return std::make_shared<const Node>(std::move(copy));
}

// The tree of a with the two operands of each addition and multiplication
// in the order of the same operation in the tree of b, the same computation
// (same_steps(a, b)); names, aliases and the order of the steps (each node's
// order) are a's. Two trees of the same computation, whatever the order of
// the operands of their commutative operations, are then written alike. (A
// subtree of a that is not the same computation as b's stays as it is.)
class OrderedLike {
public:
    Value operator()(const Value& a, const Value& b) { return Value(ordered(a.node, *b.node)); }

private:
    NodeRef ordered(const NodeRef& a, const Node& b_node) {
        if (!a->left || !same_steps(*a, b_node)) return a;
        if (const auto done = done_.find(a.get()); done != done_.end()) return done->second;
        const Node& b = resolved(b_node);
        NodeRef left = a->left, right = a->right;
        if (a->operation == Operation::alias) {
            left = ordered(left, b);
        } else {
            const bool swapped = (a->operation == Operation::add || a->operation == Operation::multiply) &&
                                 !(same_steps(*left, *b.left) && same_steps(*right, *b.right));
            if (swapped) std::swap(left, right);
            left = ordered(left, *b.left);
            if (right) right = ordered(right, *b.right);
        }
        return done_[a.get()] = with_operands(a, left, right);
    }

    std::map<const Node*, NodeRef> done_;
};

// The tree of v with the two operands of every rounded addition and
// multiplication the other way round, as if the code wrote each one so:
// the same computation in binary64. Names, aliases and the order of the
// steps are v's; a subtree shared in v is shared in the result. A
// deliberate commutation, for the test that the scripts do not depend on
// that order (make_proof_scripts --commuted).
class Commuted {
public:
    Value operator()(const Value& v) { return Value(commuted(v.node)); }

private:
    NodeRef commuted(const NodeRef& node) {
        if (!node || !node->left) return node;
        if (const auto done = done_.find(node.get()); done != done_.end()) return done->second;
        NodeRef left = commuted(node->left), right = commuted(node->right);
        if (node->rounded && (node->operation == Operation::add || node->operation == Operation::multiply))
            std::swap(left, right);
        return done_[node.get()] = with_operands(node, left, right);
    }

    std::map<const Node*, NodeRef> done_;
};

// The binary64 value of a tree of constants (false if it has another leaf),
// each operation rounded as binary64 rounds it.
inline bool constant_value(const Node& node, double& value) {
    const Node& n = resolved(node);
    double a, b;
    switch (n.operation) {
        case Operation::constant: value = n.value; return true;
        case Operation::add: case Operation::subtract: case Operation::multiply: case Operation::divide:
            if (!constant_value(*n.left, a) || !constant_value(*n.right, b)) return false;
            value = n.operation == Operation::add ? a + b
                  : n.operation == Operation::subtract ? a - b
                  : n.operation == Operation::multiply ? a * b
                                                       : a / b;
            return true;
        default: return false;
    }
}

inline std::string number_text(double v) {
    char text[64];
    if (v == std::trunc(v) && std::fabs(v) < 0x1p53)
        std::snprintf(text, sizeof text, "%s%.0f", std::signbit(v) ? "-" : "", std::fabs(v));
    else
        std::snprintf(text, sizeof text, "%a", v);
    return text;
}

// Gappa's text of trees. Named values are written by name, but for the one
// being defined; rounded operations as rnd(a op b); exact ones with the
// parentheses their operands need.
class GappaText {
public:
    // Constants of this value are written by this name.
    void name_constant(double value, const std::string& name) {
        constant_names_[std::bit_cast<std::uint64_t>(value)] = name;
    }
    // Subtrees that are these steps are written by these names (a claim
    // about the literal reference's tree, in the code's names).
    void name_steps(const Value& v, const std::string& name) { step_names_.push_back({v, name}); }

    std::string operator()(const Value& v) const { return text(*v.node, 0, false); }
    // The definition of a named value: its operation, not its name.
    std::string definition(const Value& v) const { return text(*v.node, 0, true); }

private:
    static const char* symbol(Operation operation) {
        switch (operation) {
            case Operation::add: return " + ";
            case Operation::subtract: return " - ";
            case Operation::multiply: return " * ";
            default: return " / ";
        }
    }
    // An exact operation's operand is parenthesised when its own operation
    // binds less tightly than its place needs: 1 for + and -, 2 for * and /,
    // one more on the right, 3 under a negation, so that the text parses back
    // to the same tree (Gappa follows the tree of a hint); and, to be read
    // more easily, a difference added to something, as in the hints' sums of
    // errors (a - b) + (c - d).
    static int binding(Operation operation) {
        return operation == Operation::add || operation == Operation::subtract ? 1 : 2;
    }
    std::string text(const Node& node, int needed, bool defining) const {
        if (!defining) {
            if (!node.name.empty()) return node.name;
            for (const auto& [steps, name] : step_names_)
                if (same_steps(*steps.node, node)) return name;
        }
        switch (node.operation) {
            case Operation::input: return node.name;
            case Operation::alias: return text(*node.left, needed, false);
            case Operation::constant: {
                if (!node.name.empty()) return node.name;
                const auto named = constant_names_.find(std::bit_cast<std::uint64_t>(node.value));
                if (named != constant_names_.end()) return named->second;
                const std::string number = number_text(node.value);
                return std::signbit(node.value) && needed > 0 ? "(" + number + ")" : number;
            }
            case Operation::truncate: return "truncate_to_26_bits(" + text(*node.left, 0, false) + ")";
            case Operation::negate: return "-" + text(*node.left, 3, false);
            default: break;
        }
        const int own = binding(node.operation);
        const bool difference_added = node.operation == Operation::add && node.left->operation == Operation::subtract &&
                                      !node.left->rounded;
        const std::string body = text(*node.left, node.rounded ? 0 : own + difference_added, false) +
                                 symbol(node.operation) + text(*node.right, node.rounded ? 0 : own + 1, false);
        if (node.rounded) return "rnd(" + body + ")";
        return own < needed ? "(" + body + ")" : body;
    }

    std::map<std::uint64_t, std::string> constant_names_;
    std::vector<std::pair<Value, std::string>> step_names_;
};

// The named values a tree depends on, in the order they were made (the
// order of the steps), each once.
inline std::vector<Value> named_values(const std::vector<Value>& outputs) {
    std::map<std::uint64_t, Value> found;
    std::vector<NodeRef> pending;
    for (const Value& v : outputs) pending.push_back(v.node);
    std::map<const Node*, bool> seen;
    while (!pending.empty()) {
        const NodeRef node = pending.back();
        pending.pop_back();
        if (!node || seen[node.get()]) continue;
        seen[node.get()] = true;
        if (!node->name.empty() && node->operation != Operation::input && node->operation != Operation::constant)
            found.emplace(node->order, Value{node});
        pending.push_back(node->left);
        pending.push_back(node->right);
    }
    std::vector<Value> ordered;
    for (const auto& [order, v] : found) ordered.push_back(v);
    return ordered;
}

}  // namespace extlog::symbolic

#endif  // EXTLOG_PROOF_SYMBOLIC_H
