// proof_facts.h: the figures the Gappa proof assumes of the breakpoint
// tables, in one place. tools/proof/make_proof_scripts.cpp writes them into
// the scripts' hypotheses, and tests/log_tables_test.cpp checks the tables
// against each of them with MPFR, so a table that breaks one fails the
// proof's checks.

#ifndef EXTLOG_PROOF_FACTS_H
#define EXTLOG_PROOF_FACTS_H

namespace extlog::proof {

// Every high[j] is a whole multiple of 2^-45 with at most 39 significant
// bits: k ln2_high + high[j] + s1 then adds without rounding below 256, and
// rounds once at most beyond.
constexpr int high_unit_exponent = -45;
constexpr int high_significant_bits = 39;

// |low[j]| <= 2^-40 in every row.
constexpr int low_magnitude_exponent = -40;

// |high[j] + low[j] - ln(1 + j/128)| <= 2^-93 in every row.
constexpr int split_error_exponent = -93;

// |high[128] + low[128] - ln 2| <= 2^-101: the ln 2 split is multiplied by
// k, up to 1074 in magnitude (2^-90.9 at most).
constexpr int ln2_split_error_exponent = -101;

}  // namespace extlog::proof

#endif  // EXTLOG_PROOF_FACTS_H
