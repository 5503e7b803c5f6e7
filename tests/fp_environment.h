// fp_environment.h: the parts of the floating-point environment that the
// plain tests (golden_replay, flush_modes_test, batch_promises_test) set and
// check, written here on their own rather than taken from the unit, so that
// the tests judge it.
//
// Rounding directions: those <cfenv> defines and fesetround accepts, round
// to nearest first (WebAssembly has only that one). Where the C library's
// <cfenv> names no direction (newlib's, and picolibc's on soft-float ARM),
// those of FPSCR on 32-bit ARM with an FPU, set there directly; elsewhere
// round to nearest alone (soft-float ARM, whose binary64 routines round to
// nearest only).
//
// Exception flags: set_flags leaves exactly the given flags set (on x86 in
// MXCSR, where the unit computes). Where <cfenv> has none (newlib's), the
// cumulative flags of FPSCR on 32-bit ARM with an FPU; elsewhere none
// (soft-float ARM, whose binary64 routines raise none).
//
// Control register: where the flush-to-zero modes live, read and written
// directly: MXCSR on x86 with SSE (FTZ bit 15, DAZ bit 6), FPCR on AArch64
// and FPSCR on 32-bit ARM (FZ bit 24, inputs and results), FCSR on MIPS (FS
// bit 24); elsewhere none is known, and flush_modes is empty. With x87
// arithmetic, the x87 control word, which has no flush mode but holds the
// precision the arithmetic rounds to (bits 8-9): its modes are the caller's
// precisions other than Linux's default of 64 bits, 24 and 53, which must
// change no result either, each put in place of the one there
// (control_in_mode), where a flush mode is added to the register's bits.
// control_without_status drops the bits that record what operations did
// (exception flags, and on ARM and MIPS condition codes), so that what
// remains is what a call must leave as it was.

#ifndef EXTLOG_TESTS_FP_ENVIRONMENT_H
#define EXTLOG_TESTS_FP_ENVIRONMENT_H

#include <array>
#include <cfenv>
#include <cstdint>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace fp_environment {

struct FlushMode {
    const char* name;
    std::uint64_t control_bits;
};

#if defined(__i386__) && !defined(__SSE2_MATH__)
constexpr FlushMode flush_modes[] = {{"x87 precision 24 bits", 0x0000}, {"x87 precision 53 bits", 0x0200}};
constexpr std::uint64_t precision_bits = 0x0300;
constexpr std::uint64_t status_bits = 0;  // they live in the status word
inline std::uint64_t control_register() {
    std::uint16_t control;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    return control;
}
inline void set_control_register(std::uint64_t control) {
    const auto word = static_cast<std::uint16_t>(control);
    __asm__ volatile("fldcw %0" : : "m"(word) : "memory");
}
inline std::uint64_t control_in_mode(std::uint64_t control, const FlushMode& mode) {
    return (control & ~precision_bits) | mode.control_bits;
}
// Whether the precision is the one set (1 + 2^-30 less 1 loses 2^-30 at 24
// bits alone, and 1 + 2^-60 less 1 loses 2^-60 at 24 and 53), and a double
// loaded into an x87 register and stored back keeps its bits, as the x87
// keeps them at any precision: qemu 7.2 rounds such a copy to the precision,
// which would round the test's own copies of the results at 24 bits.
inline bool mode_takes_effect(const FlushMode& mode) {
    const std::uint64_t control = control_register();
    set_control_register(control_in_mode(control, mode));
    // Volatile, so that all is done before the word is reset; the copy's
    // bits as integers, which no x87 instruction touches.
    volatile double one = 1, bit_30 = 0x1p-30, bit_60 = 0x1p-60;
    volatile double kept_30 = (one + bit_30) - one, kept_60 = (one + bit_60) - one;
    const std::uint64_t fifty_three_bits = 0x3FF123456789ABCD;
    std::uint64_t copied;
    __asm__ volatile("fldl %1\n\tfstpl %0" : "=m"(copied) : "m"(fifty_three_bits));
    set_control_register(control);
    const bool precision_set = mode.control_bits == 0 ? kept_30 == 0 : kept_30 != 0 && kept_60 == 0;
    return precision_set && copied == fifty_three_bits;
}
#elif defined(__SSE__)
constexpr FlushMode flush_modes[] = {{"FTZ", 0x8000}, {"DAZ", 0x0040}, {"FTZ+DAZ", 0x8040}};
constexpr std::uint64_t status_bits = 0x3F;
inline std::uint64_t control_register() { return _mm_getcsr(); }
inline void set_control_register(std::uint64_t control) { _mm_setcsr(static_cast<unsigned>(control)); }
#elif defined(__aarch64__) || (defined(__arm__) && defined(__ARM_FP)) || (defined(__mips__) && defined(__mips_hard_float))
#if defined(__aarch64__)
constexpr FlushMode flush_modes[] = {{"FZ", std::uint64_t{1} << 24}};
constexpr std::uint64_t status_bits = 0;  // they live in FPSR
using ControlRegister = std::uint64_t;
#define READ_CONTROL_REGISTER "mrs %0, fpcr"
#define WRITE_CONTROL_REGISTER "msr fpcr, %0"
#elif defined(__arm__)
constexpr FlushMode flush_modes[] = {{"FZ", std::uint64_t{1} << 24}};
constexpr std::uint64_t status_bits = 0xF800009F;  // condition flags, QC, cumulative exception flags
using ControlRegister = std::uint32_t;
#define READ_CONTROL_REGISTER "vmrs %0, fpscr"
#define WRITE_CONTROL_REGISTER "vmsr fpscr, %0"
#else
constexpr FlushMode flush_modes[] = {{"FS", std::uint64_t{1} << 24}};
constexpr std::uint64_t status_bits = 0xFE83F07C;  // condition codes, causes, flags
using ControlRegister = std::uint32_t;
#define READ_CONTROL_REGISTER "cfc1 %0, $31"
#define WRITE_CONTROL_REGISTER "ctc1 %0, $31"
#endif
inline std::uint64_t control_register() {
    ControlRegister control;
    __asm__ volatile(READ_CONTROL_REGISTER : "=r"(control));
    return control;
}
inline void set_control_register(std::uint64_t control) {
    __asm__ volatile(WRITE_CONTROL_REGISTER : : "r"(static_cast<ControlRegister>(control)));
}
#undef READ_CONTROL_REGISTER
#undef WRITE_CONTROL_REGISTER
#else
constexpr std::array<FlushMode, 0> flush_modes{};
constexpr std::uint64_t status_bits = 0;
inline std::uint64_t control_register() { return 0; }
inline void set_control_register(std::uint64_t) {}
#endif

#if !(defined(__i386__) && !defined(__SSE2_MATH__))
inline std::uint64_t control_in_mode(std::uint64_t control, const FlushMode& mode) {
    return control | mode.control_bits;
}
// Whether the flush mode flushes anything here: a subnormal result or operand
// of a multiplication comes out as zero. A mode that the machine (or its
// emulator) ignored would make the comparison say nothing.
inline bool mode_takes_effect(const FlushMode& mode) {
    const std::uint64_t control = control_register();
    set_control_register(control_in_mode(control, mode));
    // Volatile, so that both products are made before the register is reset.
    volatile double smallest_normal = 0x1p-1022, subnormal = 0x1p-1073, factor = 0.5;
    volatile double result = smallest_normal * factor, from_subnormal = subnormal * factor;
    set_control_register(control);
    return result == 0 || from_subnormal == 0;
}
#endif

struct RoundingMode {
    const char* name;
    int direction;
};

#if defined(FE_TONEAREST)
constexpr int to_nearest = FE_TONEAREST;
inline int rounding_direction() { return std::fegetround(); }
inline bool set_rounding_direction(int direction) { return std::fesetround(direction) == 0; }
inline std::vector<RoundingMode> candidate_rounding_modes() {
    std::vector<RoundingMode> modes = {{"to nearest", FE_TONEAREST}};
#if defined(FE_UPWARD)
    modes.push_back({"upward", FE_UPWARD});
#endif
#if defined(FE_DOWNWARD)
    modes.push_back({"downward", FE_DOWNWARD});
#endif
#if defined(FE_TOWARDZERO)
    modes.push_back({"toward zero", FE_TOWARDZERO});
#endif
    return modes;
}
#elif defined(__arm__) && defined(__ARM_FP)
// FPSCR bits 22-23 (RMode).
constexpr int to_nearest = 0;
constexpr std::uint64_t rounding_bits = 0xC00000;
inline int rounding_direction() { return static_cast<int>(control_register() & rounding_bits); }
inline bool set_rounding_direction(int direction) {
    set_control_register((control_register() & ~rounding_bits) | static_cast<std::uint64_t>(direction));
    return rounding_direction() == direction;
}
inline std::vector<RoundingMode> candidate_rounding_modes() {
    return {{"to nearest", 0}, {"upward", 0x400000}, {"downward", 0x800000}, {"toward zero", 0xC00000}};
}
#else
constexpr int to_nearest = 0;
inline int rounding_direction() { return to_nearest; }
inline bool set_rounding_direction(int direction) { return direction == to_nearest; }
inline std::vector<RoundingMode> candidate_rounding_modes() { return {{"to nearest", to_nearest}}; }
#endif

// The directions the platform has, round to nearest first.
inline std::vector<RoundingMode> rounding_modes() {
    std::vector<RoundingMode> modes = candidate_rounding_modes();
    std::erase_if(modes, [](const RoundingMode& mode) { return !set_rounding_direction(mode.direction); });
    set_rounding_direction(to_nearest);
    return modes;
}

// Clears every flag, then sets those of `flags`; the flags raised since.
#if defined(FE_ALL_EXCEPT) && FE_ALL_EXCEPT != 0
constexpr int all_flags = FE_ALL_EXCEPT;
inline void set_flags(int flags) {
#if defined(__SSE2_MATH__)
    // In MXCSR alone, where the arithmetic of the unit runs: fetestexcept
    // reads the x87 status word too, which must stay clear for it to see
    // flags that MXCSR lost. MXCSR has each flag at the bit of its FE_ macro.
    std::feclearexcept(FE_ALL_EXCEPT);
    _mm_setcsr(_mm_getcsr() | static_cast<unsigned>(flags));
#else
    static const std::fexcept_t all = [] {
        std::feraiseexcept(FE_ALL_EXCEPT);
        std::fexcept_t raised;
        std::fegetexceptflag(&raised, FE_ALL_EXCEPT);
        return raised;
    }();
    std::feclearexcept(FE_ALL_EXCEPT);
    std::fesetexceptflag(&all, flags);
#endif
}
inline int raised_flags() { return std::fetestexcept(FE_ALL_EXCEPT); }
#elif defined(__arm__) && defined(__ARM_FP)
// FPSCR's cumulative flags: IOC (bit 0), DZC, OFC, UFC, IXC (bit 4), IDC (bit 7).
constexpr int all_flags = 0x9F;
inline void set_flags(int flags) {
    set_control_register((control_register() & ~std::uint64_t{all_flags}) | static_cast<std::uint64_t>(flags));
}
inline int raised_flags() { return static_cast<int>(control_register() & all_flags); }
#else
constexpr int all_flags = 0;
inline void set_flags(int) {}
inline int raised_flags() { return 0; }
#endif

inline std::uint64_t control_without_status() { return control_register() & ~status_bits; }

// What a call of the unit must leave as it found it.
struct Modes {
    int direction;
    std::uint64_t control;
    bool operator==(const Modes&) const = default;
};

inline Modes current_modes() { return {rounding_direction(), control_without_status()}; }

}  // namespace fp_environment

#endif  // EXTLOG_TESTS_FP_ENVIRONMENT_H
