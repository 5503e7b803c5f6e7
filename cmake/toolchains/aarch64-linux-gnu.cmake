# AArch64 Linux (g++-aarch64-linux-gnu); programs run under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(EXTLOG_TARGET_TRIPLE aarch64-linux-gnu)
set(EXTLOG_TARGET_EMULATOR qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
