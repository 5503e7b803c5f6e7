# 32-bit x86 Linux (g++-i686-linux-gnu). An x86-64 machine runs the programs
# natively, so no emulator. The unit needs SSE2 arithmetic: build with
# -msse2 -mfpmath=sse (x87 arithmetic is refused at compile time).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(EXTLOG_TARGET_TRIPLE i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
