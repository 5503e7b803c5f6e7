// step_mix: the operations a vector's steps make on each path of the batch
// kernels, as tools/scripts/kernel_loop.py checks the loops it cuts against
// them. log_steps (math/log_steps.h) runs on a type that records each
// distinct operation once, as a compiler computes a repeated expression once
// (d + d in steps 6 and 9), away from 1 and near 1, and the operations the
// two results are made of are counted and printed one a line: "general
// multiplications 12", ... Only the steps from d = y - F on are counted: the
// exact steps before them are each kernel's own.
//
// Built and run by tools/scripts/mca_kernels.sh (g++ -std=c++20 -Imath).

#include "binary64_guards.h"

#include "log_breakpoint_tables.h"

#include <cstdio>
#include <initializer_list>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace {

// A value of the steps: a leaf (an input or a constant) or an operation on
// two values, numbered so that the same operation on the same operands is
// the same value (the operands of + and * in either order).
struct Counted {
    int number = 0;
};

struct Operations {
    std::map<std::tuple<char, int, int>, int> made;
    std::map<int, std::tuple<char, int, int>> operation_of;  // by number
    int next = 1;
    Counted leaf() { return {next++}; }
    Counted make(char operation, Counted a, Counted b) {
        if ((operation == '+' || operation == '*') && b.number < a.number) std::swap(a, b);
        const auto [found, inserted] = made.try_emplace({operation, a.number, b.number}, next);
        if (inserted) operation_of[next++] = found->first;
        return {found->second};
    }
    // The operations of each kind the results are made of: those reached from
    // them (the steps compute both sides of a selection on a bool, and a
    // compiler keeps the side chosen).
    std::map<char, int> reached_from(std::initializer_list<Counted> results) const {
        std::set<int> seen;
        std::vector<int> pending;
        for (const Counted& r : results) pending.push_back(r.number);
        std::map<char, int> counts;
        while (!pending.empty()) {
            const int number = pending.back();
            pending.pop_back();
            const auto found = operation_of.find(number);
            if (found == operation_of.end() || !seen.insert(number).second) continue;
            const auto [operation, a, b] = found->second;
            ++counts[operation];
            pending.push_back(a);
            pending.push_back(b);
        }
        return counts;
    }
};
Operations operations;

Counted operator+(Counted a, Counted b) { return operations.make('+', a, b); }
Counted operator-(Counted a, Counted b) { return operations.make('-', a, b); }
Counted operator*(Counted a, Counted b) { return operations.make('*', a, b); }
Counted operator/(Counted a, Counted b) { return operations.make('/', a, b); }
Counted product(Counted a, Counted b) { return a * b; }
Counted truncate_to_26_bits(Counted v) { return operations.make('t', v, v); }

}  // namespace

#include "log_steps.h"

int main() {
    for (const bool near_one : {false, true}) {
        operations = Operations{};
        const extlog::StepConstants<Counted> constants = {operations.leaf(), operations.leaf(), operations.leaf(),
                                                          operations.leaf(), operations.leaf(), operations.leaf(),
                                                          operations.leaf(), operations.leaf()};
        const Counted y = operations.leaf(), F = operations.leaf(), k = operations.leaf();
        const Counted high_j = operations.leaf(), low_j = operations.leaf();
        const extlog::LogParts<Counted> ln_x = extlog::log_steps(y, F, k, high_j, low_j, near_one, constants);
        std::map<char, int> counts = operations.reached_from({ln_x.high, ln_x.low});
        const char* path = near_one ? "near_one" : "general";
        std::printf("%s multiplications %d\n", path, counts['*']);
        std::printf("%s additions %d\n", path, counts['+'] + counts['-']);
        std::printf("%s divisions %d\n", path, counts['/']);
    }
    return 0;
}
