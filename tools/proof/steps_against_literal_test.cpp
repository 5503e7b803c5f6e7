// The routine's rounded steps (math/log_steps.h) are the algorithm's
// (tests/reference/literal_steps.h), node for node, in every band of
// inputs, once the named rewrites of steps_against_literal.h are made: so
// every input of the band gets the algorithm's bits, whatever the sample
// of the other tests. A regrouping or a reordering of any rounded operation
// of the routine fails here.

#include "binary64_guards.h"

#include "log_breakpoint_tables.h"
#include "log_steps.h"
#include "steps_against_literal.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>

namespace {

using extlog::proof::Band;
using extlog::proof::Comparison;
using extlog::symbolic::Value;

// The named values of steps, defined as the scripts write them.
std::string definitions(const extlog::LogParts<Value>& steps) {
    const extlog::symbolic::GappaText text = extlog::proof::routine_names(steps);
    std::string out;
    for (const Value& v : extlog::symbolic::named_values({steps.high, steps.low}))
        out += "  " + v.node->name + " = " + text.definition(v) + "\n";
    return out;
}

// Both trees, written out, for a failure's message.
std::string trees(const Comparison& c) {
    const extlog::symbolic::GappaText text = extlog::proof::routine_names(c.routine);
    return "the routine's steps:\n" + definitions(c.routine) + "the literal reference's, rewritten:\n  high = " +
           text.definition(c.rewritten.high) + "\n  low = " + text.definition(c.rewritten.low) + "\n";
}

// Whether commuted is the tree as_written with the two operands of every
// rounded addition and multiplication, and of nothing else, the other way
// round, node for node.
bool mirrored(const extlog::symbolic::Node& as_written, const extlog::symbolic::Node& commuted) {
    using extlog::symbolic::Operation;
    const extlog::symbolic::Node &a = as_written, &c = commuted;
    if (a.operation != c.operation || a.rounded != c.rounded || a.name != c.name) return false;
    if (a.operation == Operation::constant)
        return std::bit_cast<std::uint64_t>(a.value) == std::bit_cast<std::uint64_t>(c.value);
    if (!a.left) return true;  // an input, by its name
    const bool swapped = a.rounded && (a.operation == Operation::add || a.operation == Operation::multiply);
    const auto& c_left = swapped ? c.right : c.left;
    const auto& c_right = swapped ? c.left : c.right;
    if (!c_left || (a.right != nullptr) != (c_right != nullptr)) return false;
    return mirrored(*a.left, *c_left) && (!a.right || mirrored(*a.right, *c_right));
}

}  // namespace

namespace extlog::proof {
void PrintTo(Band band, std::ostream* out) { *out << band_inputs(band).name; }
}  // namespace extlog::proof

namespace {

class StepsAgainstLiteral : public testing::TestWithParam<Band> {};

TEST_P(StepsAgainstLiteral, SameTreeAfterTheNamedRewrites) {
    const Comparison c = extlog::proof::compare_with_literal(GetParam());
    EXPECT_TRUE(c.same) << c.difference << "\n" << trees(c);
}

// The operands of every rounded addition and multiplication of the routine
// the other way round (symbolic::Commuted, as if log_steps.h wrote each one
// so; every one of them, and nothing else, swapped): the same computation,
// and written in the literal reference's order, the same definitions as the
// steps recorded as written, so the same scripts (proof_scripts_commuted
// compares them whole).
TEST_P(StepsAgainstLiteral, CommutedOperandsAreWrittenAlike) {
    const Comparison as_written = extlog::proof::compare_with_literal(GetParam());
    const Comparison commuted = extlog::proof::compare_with_literal(GetParam(), true);
    ASSERT_TRUE(commuted.same) << commuted.difference << "\n" << trees(commuted);
    EXPECT_NE(definitions(commuted.routine), definitions(as_written.routine)) << "nothing was commuted";
    EXPECT_TRUE(mirrored(*as_written.routine.high.node, *commuted.routine.high.node) &&
                mirrored(*as_written.routine.low.node, *commuted.routine.low.node))
        << "not every rounded addition and multiplication was commuted, or something else was";
    EXPECT_EQ(definitions(commuted.ordered), definitions(as_written.ordered));
}

INSTANTIATE_TEST_SUITE_P(Bands, StepsAgainstLiteral, testing::Values(Band::general, Band::above_one, Band::below_one),
                         [](const testing::TestParamInfo<Band>& band) {
                             return band.param == Band::general     ? std::string("GeneralPath")
                                    : band.param == Band::above_one ? std::string("AboveOne")
                                                                    : std::string("BelowOne");
                         });

// Every rewrite is made somewhere, and the mend only below 1: a rewrite the
// routine no longer needs is a departure that no longer exists.
TEST(StepsAgainstLiteral, EveryRewriteIsUsed) {
    std::set<std::string> used;
    for (const Band band : {Band::general, Band::above_one, Band::below_one})
        for (const extlog::proof::Claim& claim : extlog::proof::compare_with_literal(band).claims) {
            used.insert(claim.rewrite);
            if (claim.rewrite == extlog::proof::rewrites::mend) {
                EXPECT_EQ(band, Band::below_one);
            }
        }
    for (const extlog::proof::rewrites::Rewrite& rewrite : extlog::proof::rewrites::all)
        EXPECT_TRUE(used.count(rewrite.name)) << rewrite.name;
    EXPECT_TRUE(used.count(extlog::proof::rewrites::mend));
}

// The comparison tells apart two Horner steps that differ by a regrouping
// of roundings (which moves low on rare inputs only), or by a constant's
// last bit, but not by the order of the operands of one operation, which
// binary64 rounds alike.
TEST(StepsAgainstLiteral, ARegroupingIsADifferentTree) {
    const Value w = extlog::symbolic::input("w"), c3(0x1.2492307f1519ep-9), c4(0x1.c8034c85dfffp-12);
    const Value horner = (w * c4 + c3) * w;
    EXPECT_FALSE(extlog::symbolic::same_steps(horner, w * c4 * w + c3 * w));
    EXPECT_FALSE(extlog::symbolic::same_steps(horner, (w * Value(0x1.c8034c85dfffp-12 + 0x1p-64) + c3) * w));
    EXPECT_TRUE(extlog::symbolic::same_steps(horner, w * (c3 + c4 * w)));
}

}  // namespace
