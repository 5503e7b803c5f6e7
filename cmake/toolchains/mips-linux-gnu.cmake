# 32-bit big-endian MIPS Linux, MIPS32r2 hard-float with the legacy NaN
# encoding (g++-mips-linux-gnu); programs run under qemu-mips.
set(CMAKE_SYSTEM_PROCESSOR mips)
set(EXTLOG_TARGET_TRIPLE mips-linux-gnu)
set(EXTLOG_TARGET_EMULATOR qemu-mips)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
