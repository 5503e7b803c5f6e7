// coq_hints.h: the proof Gappa writes for Coq (gappa -Bcoq), with its
// rewriting hints proved instead of assumed.
//
// Gappa's Coq back-end turns each hint "a -> b;" of a script into a section
// hypothesis "Hypothesis aN : rX = rY." that Coq takes on trust. Here each
// becomes a lemma, proved by ring or, when it divides, by field: a hint that
// is not an identity of real numbers, its variables and roundings taken as
// unknowns, then fails the Coq check. What field needs besides, that the
// divisors of the hints (outside roundings) are nonzero, becomes one named
// hypothesis "nonzero_N : B <> 0" for each.
//
// Where Gappa's proof has a lemma s1 -> BND B [a, b] (s1 the conjunction of
// the final lemma's hypotheses and negated goals, [a, b] excluding 0) that
// rests on no hint that divides, Coq shows B nonzero from it: those
// hypotheses sit in a section of their own, and the lemma "proven" is
// Gappa's final lemma without them. The other nonzero hypotheses, and
// nothing else, are what Coq leaves to Gappa.

#ifndef EXTLOG_PROOF_COQ_HINTS_H
#define EXTLOG_PROOF_COQ_HINTS_H

#include <string>
#include <vector>

struct HintsProved {
    std::string proof;                         // the Coq file to check
    std::vector<std::string> assumed_nonzero;  // divisors of the hints Coq assumes nonzero, in the script's terms
    std::vector<std::string> shown_nonzero;    // divisors Coq shows nonzero from a range
    std::string failure;                       // why Gappa's output could not be rewritten, if it could not
};

HintsProved with_hints_proved(const std::string& gappa_coq_output);

#endif
