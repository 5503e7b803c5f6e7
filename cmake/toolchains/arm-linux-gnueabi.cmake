# 32-bit ARM Linux, soft-float ABI (g++-arm-linux-gnueabi, Debian's armel:
# ARMv5TE by default, binary64 arithmetic in libgcc's routines, no FPSCR
# read by the unit); programs run under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR armv5tel)
set(EXTLOG_TARGET_TRIPLE arm-linux-gnueabi)
set(EXTLOG_TARGET_EMULATOR qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
