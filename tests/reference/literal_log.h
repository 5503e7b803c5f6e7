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

}  // namespace literal

#endif
