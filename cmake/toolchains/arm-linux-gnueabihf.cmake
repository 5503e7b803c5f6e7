# 32-bit ARM Linux, hard-float ABI (g++-arm-linux-gnueabihf; Debian's default
# target is ARMv7-A with VFPv3-D16, add -mfpu=neon-vfpv4 for fused
# multiply-add); programs run under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(EXTLOG_TARGET_TRIPLE arm-linux-gnueabihf)
set(EXTLOG_TARGET_EMULATOR qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
