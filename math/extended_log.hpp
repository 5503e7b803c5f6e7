// extended_log.hpp: the C++ interface to extended_log.h (C++20).
//
//   DoublePair r = extlog::log(x);   // ln x = r.high + r.low
//   extlog::log(xs, out);            // out[i] = extlog::log(xs[i]) for every i
//
// The same routines as __log__D and __log__D_batch, with the same results bit
// for bit and the contract extended_log.h states. Call them qualified:
// extlog::log(double) has the signature of the C library's log(double), so
// with a using-directive an unqualified log(x) would be ambiguous.
#ifndef EXTLOG_EXTENDED_LOG_HPP
#define EXTLOG_EXTENDED_LOG_HPP

// C++20 for std::span; before it, the C header's functions serve C++ as
// well, and nothing but the #error is compiled. (MSVC reports the standard
// in _MSVC_LANG; GCC 10 and Clang 10 report a C++20 draft, 201709L or
// 201707L, which is enough.)
#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) <= 201703L
#error "extlog: extended_log.hpp needs C++20 (std::span); C++17 and earlier code can include extended_log.h and call extlog_log and extlog_log_batch (or __log__D and __log__D_batch)"
#else

#include "extended_log.h"

#include <cassert>
#include <span>

namespace extlog {

// ln x as high + low: __log__D(x).
[[nodiscard]] inline DoublePair log(double x) noexcept { return __log__D(x); }

// out[i] = log(x[i]) for every i: __log__D_batch. Precondition: out has as
// many elements as x, which an assertion checks unless NDEBUG is defined.
inline void log(std::span<const double> x, std::span<DoublePair> out) noexcept {
    assert(x.size() == out.size() && "extlog::log: x and out must have the same size");
    __log__D_batch(x.data(), out.data(), x.size());
}

}  // namespace extlog

#endif  // C++20
#endif  // EXTLOG_EXTENDED_LOG_HPP
