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

#include <ostream>
#include <set>
#include <string>

namespace {

using extlog::proof::Band;
using extlog::proof::Comparison;
using extlog::symbolic::Value;

// Both trees, written out, for a failure's message.
std::string trees(const Comparison& c) {
    const extlog::symbolic::GappaText text = extlog::proof::routine_names(c.routine);
    std::string out = "the routine's steps:\n";
    for (const Value& v : extlog::symbolic::named_values({c.routine.high, c.routine.low}))
        out += "  " + v.node->name + " = " + text.definition(v) + "\n";
    out += "the literal reference's, rewritten:\n  high = " + text.definition(c.rewritten.high) +
           "\n  low = " + text.definition(c.rewritten.low) + "\n";
    return out;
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
