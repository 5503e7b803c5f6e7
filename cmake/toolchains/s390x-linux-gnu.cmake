# IBM Z Linux, 64-bit big-endian (g++-s390x-linux-gnu); programs run under
# qemu-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(EXTLOG_TARGET_TRIPLE s390x-linux-gnu)
set(EXTLOG_TARGET_EMULATOR qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
