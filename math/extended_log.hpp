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

#include <cstdio>
#include <cstdlib>
#include <span>

namespace extlog {

// ln x as high + low: __log__D(x).
[[nodiscard]] inline DoublePair log(double x) noexcept { return __log__D(x); }

// Spans of different sizes: a bug of the caller, which no result can answer
// (out too short would be written past its end, too long left partly
// unwritten). The program ends there, in every build, NDEBUG or not, as a
// hardened standard library ends it on a bad index: the sizes on standard
// error, then std::abort (SIGABRT). Out of line and cold, so that a call of
// the right sizes pays one comparison.
[[noreturn, gnu::cold, gnu::noinline]] inline void sizes_differ(std::size_t x_size, std::size_t out_size) noexcept {
    std::fprintf(stderr, "extlog::log: x has %zu elements and out %zu: the spans must have the same size\n", x_size,
                 out_size);
    std::abort();
}

// out[i] = log(x[i]) for every i: __log__D_batch. out must have as many
// elements as x; otherwise the program ends (sizes_differ).
inline void log(std::span<const double> x, std::span<DoublePair> out) noexcept {
    if (x.size() != out.size()) [[unlikely]] sizes_differ(x.size(), out.size());
    __log__D_batch(x.data(), out.data(), x.size());
}

}  // namespace extlog

#endif  // C++20
#endif  // EXTLOG_EXTENDED_LOG_HPP
