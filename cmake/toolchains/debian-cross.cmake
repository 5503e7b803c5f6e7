# Shared part of the toolchain files beside it: Debian's cross compilers for
# the triple EXTLOG_TARGET_TRIPLE (packages g++-<triple>), or Clang targeting
# it (-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) with the same
# libraries. Programs of the build run under EXTLOG_TARGET_EMULATOR when the
# toolchain file names one (qemu-user), so ctest runs the tests on the target.
set(CMAKE_SYSTEM_NAME Linux)
if(NOT CMAKE_CXX_COMPILER)
    set(CMAKE_C_COMPILER ${EXTLOG_TARGET_TRIPLE}-gcc)
    set(CMAKE_CXX_COMPILER ${EXTLOG_TARGET_TRIPLE}-g++)
endif()
# Read by Clang only: GCC cross compilers know their target.
set(CMAKE_C_COMPILER_TARGET ${EXTLOG_TARGET_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${EXTLOG_TARGET_TRIPLE})

set(CMAKE_FIND_ROOT_PATH /usr/${EXTLOG_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(EXTLOG_TARGET_EMULATOR)
    # -L: the target's dynamic loader and libraries, as Debian installs them.
    set(CMAKE_CROSSCOMPILING_EMULATOR ${EXTLOG_TARGET_EMULATOR} -L /usr/${EXTLOG_TARGET_TRIPLE})
endif()
