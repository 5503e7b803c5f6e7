# 32-bit x86 Linux (g++-i686-linux-gnu). An x86-64 machine runs the programs
# natively, so no emulator, unless EXTLOG_I686_QEMU_CPU names a CPU for
# qemu-i386 to run them on: pentium2, an i686 with no SSE, as Debian's i386
# baseline is, for builds with x87 arithmetic (-march=i686 -mfpmath=387
# -mno-sse, or Debian's default flags), which such a CPU runs and which run
# nothing of SSE (glibc takes its i686 routines there). The unit computes
# with SSE2 (-msse2 -mfpmath=sse) or with the x87, whose precision it sets
# to 53 bits around its arithmetic (math/binary64_guards.h).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(EXTLOG_TARGET_TRIPLE i686-linux-gnu)
set(EXTLOG_I686_QEMU_CPU "" CACHE STRING "The CPU of qemu-i386 to run the programs on (pentium2: no SSE); empty: natively")
if(EXTLOG_I686_QEMU_CPU)
    set(EXTLOG_TARGET_EMULATOR qemu-i386 -cpu ${EXTLOG_I686_QEMU_CPU})
endif()
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
