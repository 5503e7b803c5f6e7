// What the plain tests (golden_replay, flush_modes_test, batch_promises_test)
// print, in a form every C library of the matrix formats: newlib-nano's
// printf has no 64-bit and no %zu conversions, and neither newlib's nor
// newlib-nano's has %a.
#ifndef EXTLOG_TESTS_PLAIN_TEST_OUTPUT_H
#define EXTLOG_TESTS_PLAIN_TEST_OUTPUT_H

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>

namespace plain_test_output {

// The build's name: the arguments from `first` on, joined by spaces, since
// a semihosting command line (bare-metal ARM under qemu) splits every
// argument at its spaces; "this build" when there are none.
inline std::string build_name(int argc, char** argv, int first) {
    if (argc <= first) return "this build";
    std::string name = argv[first];
    for (int i = first + 1; i < argc; ++i) name.append(" ").append(argv[i]);
    return name;
}

// An encoding as 16 hex digits (printed with %s).
struct Hex {
    char text[17];
};
inline Hex hex(std::uint64_t bits) {
    Hex h;
    for (int i = 15; i >= 0; --i, bits >>= 4) h.text[i] = "0123456789abcdef"[bits & 0xF];
    h.text[16] = '\0';
    return h;
}

// " (x as a hex float)" where printf has %a, and nothing elsewhere.
struct HexFloat {
    char text[40];
};
inline HexFloat hex_float(std::uint64_t bits) {
    HexFloat h{};
#if !(defined(_NEWLIB_VERSION) && !defined(__PICOLIBC__))
    std::snprintf(h.text, sizeof h.text, " (%a)", std::bit_cast<double>(bits));
#else
    (void)bits;
#endif
    return h;
}

}  // namespace plain_test_output

#endif
