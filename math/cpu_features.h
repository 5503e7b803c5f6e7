// cpu_features.h: what this x86-64 CPU and its operating system let the
// unit's copies use, read with CPUID and XGETBV alone (no run-time library:
// the scalar routine's IFUNC resolver runs before relocation is done, and a
// static link then needs nothing of libgcc).
//
// An instruction set counts only where the operating system saves the
// registers it uses (XCR0, read by XGETBV once CPUID reports OSXSAVE): the
// YMM state (XCR0 bits 1 and 2) for AVX and AVX2, and for AVX-512 the opmask
// and both halves of the ZMM state as well (bits 5, 6 and 7).

#ifndef EXTLOG_CPU_FEATURES_H
#define EXTLOG_CPU_FEATURES_H

#if defined(__x86_64__) && defined(__GNUC__)

#include <cpuid.h>

#include <cstdint>

namespace extlog {

struct CpuFeatures {
    bool avx;     // AVX
    bool avx2;    // AVX2
    bool avx512;  // AVX-512 F and DQ
};

[[gnu::always_inline]] inline CpuFeatures cpu_features() {
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return {false, false, false};
    const bool osxsave = (ecx >> 27) & 1, avx = (ecx >> 28) & 1;
    std::uint32_t xcr0 = 0, xcr0_high = 0;
    if (osxsave) __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0_high) : "c"(0));
    const bool ymm_saved = (xcr0 & 0x06) == 0x06, zmm_saved = (xcr0 & 0xE6) == 0xE6;
    unsigned leaf7_ebx = 0;
    if (__get_cpuid_max(0, nullptr) >= 7) __cpuid_count(7, 0, eax, leaf7_ebx, ecx, edx);
    const bool avx2 = (leaf7_ebx >> 5) & 1, avx512f = (leaf7_ebx >> 16) & 1, avx512dq = (leaf7_ebx >> 17) & 1;
    return {avx && ymm_saved, avx && avx2 && ymm_saved, avx512f && avx512dq && zmm_saved};
}

}  // namespace extlog

#endif

#endif  // EXTLOG_CPU_FEATURES_H
