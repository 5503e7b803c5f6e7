// encodings.h: binary64 values as their encodings, for every test and for
// the proof's scripts run in binary64: the bits of a double and of a
// DoublePair, and their text in messages. Plain C++ (no test framework), so
// that the plain tests (golden_replay, flush_modes_test, batch_promises_test)
// use it on every target of the portability matrix, bare-metal ARM with
// 16 KB of RAM among them: the digits are written here, since newlib-nano's
// printf has no 64-bit and no %zu conversions, and a hex float only where
// printf has %a (neither newlib's nor newlib-nano's has it).
#ifndef EXTLOG_TESTS_ENCODINGS_H
#define EXTLOG_TESTS_ENCODINGS_H

#include "extended_log.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>

namespace encodings {

constexpr std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }
constexpr double from_bits(std::uint64_t b) { return std::bit_cast<double>(b); }
constexpr bool same_bits(double a, double b) { return bits(a) == bits(b); }

// A DoublePair's two encodings.
struct PairBits {
    std::uint64_t high;
    std::uint64_t low;
    bool operator==(const PairBits&) const = default;
};
constexpr PairBits bits(DoublePair p) { return {bits(p.high), bits(p.low)}; }
constexpr bool same_bits(DoublePair a, DoublePair b) { return bits(a) == bits(b); }
static_assert(bits(1.0) == 0x3FF0000000000000 && bits(-0.0) == 0x8000000000000000 &&
                  bits(from_bits(0x7FF0000000000001)) == 0x7FF0000000000001,
              "bits and from_bits are the encoding, both ways");
static_assert(same_bits(DoublePair{1.0, 0x1p-60}, DoublePair{1.0, 0x1p-60}) &&
                  !same_bits(DoublePair{1.0, 0.0}, DoublePair{1.0, -0.0}) &&
                  !same_bits(DoublePair{0.0, 1.0}, DoublePair{-0.0, 1.0}),
              "two pairs are the same bits when both parts are, zeros told apart by their signs");

// An encoding as its 16 hex digits, leading zeros included (printed with %s).
struct Hex {
    char text[17];
};
constexpr Hex hex(std::uint64_t b) {
    Hex h{};
    for (int i = 15; i >= 0; --i, b >>= 4) h.text[i] = "0123456789abcdef"[b & 0xF];
    return h;
}
constexpr bool same_text(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}
static_assert(same_text(hex(0x0123456789ABCDEF).text, "0123456789abcdef") &&
                  same_text(hex(0xFEDCBA9876543210).text, "fedcba9876543210") &&
                  same_text(hex(0x1).text, "0000000000000001"),
              "hex writes every one of the 16 digits of an encoding, in order");

// " (v as a hex float)" where printf has %a, and nothing elsewhere.
struct HexFloat {
    char text[40];
};
inline HexFloat hex_float(std::uint64_t b) {
    HexFloat h{};
#if !(defined(_NEWLIB_VERSION) && !defined(__PICOLIBC__))
    std::snprintf(h.text, sizeof h.text, " (%a)", from_bits(b));
#else
    (void)b;
#endif
    return h;
}

// How a message names an encoding, "0x" and its 16 digits; a value, its
// encoding and its hex float; a pair, both parts.
inline std::string hex_text(std::uint64_t b) { return std::string("0x") + hex(b).text; }
inline std::string value_text(double v) { return hex_text(bits(v)) + hex_float(bits(v)).text; }
inline std::string pair_text(DoublePair p) { return "high " + value_text(p.high) + " low " + value_text(p.low); }

}  // namespace encodings

#endif  // EXTLOG_TESTS_ENCODINGS_H
