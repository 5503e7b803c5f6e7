// A literal reference for __log__D: the steps of the algorithm written out
// one rounded binary64 operation at a time, with logb and ldexp from the C
// library, the index by arithmetic, and its own constants and tables, so
// that it shares nothing with the unit but the algorithm. Slow on purpose:
// every operation goes through memory.
//
// Only for positive finite x; call it in round-to-nearest.
#ifndef EXTLOG_TESTS_LITERAL_LOG_H
#define EXTLOG_TESTS_LITERAL_LOG_H

#include "extended_log.h"

namespace literal {

DoublePair log_pair(double x);

// What log_pair computes first: steps 1 to 3 and F as the algorithm states
// them (literal_log.cpp), and d = y - F, the first operation of
// steps_4_to_12 (exact).
struct Reduction {
    int k;
    double y;
    int j;
    double F;
    double d;
};
Reduction reduce(double x);

// Row j of the tables, j from 0 to 128, as log_pair reads it.
struct TableRow {
    double high;
    double low;
};
TableRow table_row(int j);

}  // namespace literal

#endif
