# 64-bit RISC-V Linux, RV64GC with fused multiply-add (g++-riscv64-linux-gnu);
# programs run under qemu-riscv64.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(EXTLOG_TARGET_TRIPLE riscv64-linux-gnu)
set(EXTLOG_TARGET_EMULATOR qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
