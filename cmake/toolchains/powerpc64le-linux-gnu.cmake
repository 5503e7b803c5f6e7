# 64-bit little-endian POWER Linux (g++-powerpc64le-linux-gnu; Debian's default
# is POWER8, add -mcpu=power9 for the ISA 3.0 instructions); programs run
# under qemu-ppc64le.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(EXTLOG_TARGET_TRIPLE powerpc64le-linux-gnu)
set(EXTLOG_TARGET_EMULATOR qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
