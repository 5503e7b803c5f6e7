# Bare-metal 32-bit ARM (Cortex-M, Cortex-R, Cortex-A without an operating
# system): the GNU Arm embedded toolchain (gcc-arm-none-eabi) with picolibc
# (picolibc-arm-none-eabi) or newlib (libnewlib-arm-none-eabi, which also
# holds newlib-nano), or Clang (-DCMAKE_C_COMPILER=clang
# -DCMAKE_CXX_COMPILER=clang++) compiling against the same headers, the
# programs then linked by the GNU toolchain's g++ with its libraries and
# libgcc. The system is Generic: static libraries only.
#
# The target, as cache variables:
#   EXTLOG_ARM_CPU        -mcpu (cortex-m0 ... cortex-m85, cortex-r5,
#                         cortex-a9, ...), always Thumb (-mthumb)
#   EXTLOG_ARM_FPU        -mfpu (fpv4-sp-d16, fpv5-d16, vfpv3-d16, neon, ...),
#                         or none
#   EXTLOG_ARM_FLOAT_ABI  -mfloat-abi: soft (no FPU used), softfp or hard
#   EXTLOG_ARM_C_LIBRARY  picolibc, newlib or newlib-nano
# That is all that building and installing the unit needs (the static
# library, the headers, the CMake package and the .pc files): nothing of it
# is board-specific. To run the plain tests (EXTLOG_BUILD_STANDALONE_TESTS)
# under qemu, through semihosting, name where:
#   EXTLOG_ARM_QEMU       a board of qemu-system-arm (microbit, mps2-an385,
#                         mps2-an386, mps2-an500, mps2-an505, vexpress-a9;
#                         its memory map is below), or user:CPU for qemu-arm
#                         (newlib only: its start serves Cortex-R and
#                         Cortex-A programs there)
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(EXTLOG_ARM_CPU cortex-m4 CACHE STRING "-mcpu of the bare-metal ARM target")
set(EXTLOG_ARM_FPU none CACHE STRING "-mfpu of the bare-metal ARM target, or none")
set(EXTLOG_ARM_FLOAT_ABI soft CACHE STRING "-mfloat-abi of the bare-metal ARM target: soft, softfp or hard")
set(EXTLOG_ARM_C_LIBRARY picolibc CACHE STRING "C library of the bare-metal ARM target: picolibc, newlib or newlib-nano")
set(EXTLOG_ARM_QEMU "" CACHE STRING "Where the test programs run: a qemu-system-arm board, user:CPU for qemu-arm, or empty")
set_property(CACHE EXTLOG_ARM_FLOAT_ABI PROPERTY STRINGS soft softfp hard)
set_property(CACHE EXTLOG_ARM_C_LIBRARY PROPERTY STRINGS picolibc newlib newlib-nano)
# try_compile sees the same target.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES EXTLOG_ARM_CPU EXTLOG_ARM_FPU EXTLOG_ARM_FLOAT_ABI
    EXTLOG_ARM_C_LIBRARY EXTLOG_ARM_QEMU)
# (Nothing can run at configure time: CMake's checks build a library.)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

find_program(EXTLOG_ARM_GXX arm-none-eabi-g++)
if(NOT EXTLOG_ARM_GXX)
    message(FATAL_ERROR "arm-none-eabi-g++ not found: install the Debian package gcc-arm-none-eabi")
endif()
if(NOT CMAKE_CXX_COMPILER)
    set(CMAKE_C_COMPILER arm-none-eabi-gcc)
    set(CMAKE_CXX_COMPILER ${EXTLOG_ARM_GXX})
endif()
set(CMAKE_C_COMPILER_TARGET arm-none-eabi)
set(CMAKE_CXX_COMPILER_TARGET arm-none-eabi)
get_filename_component(extlog_arm_tools ${EXTLOG_ARM_GXX} DIRECTORY)
set(CMAKE_AR ${extlog_arm_tools}/arm-none-eabi-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${extlog_arm_tools}/arm-none-eabi-ranlib CACHE FILEPATH "")
set(CMAKE_NM ${extlog_arm_tools}/arm-none-eabi-nm CACHE FILEPATH "")

# The target's flags, for compiling and linking.
set(extlog_arm_target -mcpu=${EXTLOG_ARM_CPU} -mthumb -mfloat-abi=${EXTLOG_ARM_FLOAT_ABI})
if(NOT EXTLOG_ARM_FPU STREQUAL none)
    list(APPEND extlog_arm_target -mfpu=${EXTLOG_ARM_FPU})
endif()
if(EXTLOG_ARM_C_LIBRARY STREQUAL picolibc)
    set(extlog_arm_specs --specs=picolibc.specs)
    set(extlog_arm_package picolibc-arm-none-eabi)
    set(extlog_arm_libc_header /usr/lib/picolibc/arm-none-eabi/include/picolibc.h)
elseif(EXTLOG_ARM_C_LIBRARY STREQUAL newlib-nano)
    set(extlog_arm_specs --specs=nano.specs)
    set(extlog_arm_package libnewlib-arm-none-eabi)
    set(extlog_arm_libc_header /usr/include/newlib/nano/newlib.h)
elseif(EXTLOG_ARM_C_LIBRARY STREQUAL newlib)
    set(extlog_arm_specs "")
    set(extlog_arm_package libnewlib-arm-none-eabi)
    set(extlog_arm_libc_header /usr/include/newlib/newlib.h)
else()
    message(FATAL_ERROR "EXTLOG_ARM_C_LIBRARY is ${EXTLOG_ARM_C_LIBRARY}: picolibc, newlib or newlib-nano")
endif()
if(NOT EXISTS ${extlog_arm_libc_header})
    message(FATAL_ERROR "${EXTLOG_ARM_C_LIBRARY} not found (${extlog_arm_libc_header}): install the Debian package ${extlog_arm_package}")
endif()

# Clang compiles with the headers the GNU toolchain's g++ uses for this
# target and C library (the C library's, then libstdc++'s for the target's
# multilib), but its own built-in ones (stddef.h, float.h, arm_acle.h) in
# place of GCC's; g++ links, with its start files, libraries and libgcc.
if(CMAKE_CXX_COMPILER MATCHES "clang")
    execute_process(COMMAND ${EXTLOG_ARM_GXX} ${extlog_arm_target} ${extlog_arm_specs} -E -x c++ - -v
        INPUT_FILE /dev/null OUTPUT_QUIET ERROR_VARIABLE extlog_arm_search RESULT_VARIABLE extlog_arm_result)
    if(NOT extlog_arm_result EQUAL 0)
        message(FATAL_ERROR "${EXTLOG_ARM_GXX} ${extlog_arm_target} ${extlog_arm_specs} failed:\n${extlog_arm_search}")
    endif()
    string(REGEX REPLACE ".*#include <\\.\\.\\.> search starts here:\n(.*)End of search list.*" "\\1"
        extlog_arm_search "${extlog_arm_search}")
    string(REGEX REPLACE "\n" ";" extlog_arm_search "${extlog_arm_search}")
    # -fshort-enums: the enums of GCC's arm-none-eabi ABI, which its
    # libraries follow (Clang's default, int-sized enums, makes the linker
    # warn that objects disagree).
    set(extlog_arm_compile ${extlog_arm_target} -fshort-enums -nostdlibinc)
    foreach(directory IN LISTS extlog_arm_search)
        string(STRIP "${directory}" directory)
        if(directory AND NOT directory MATCHES "/lib/gcc/arm-none-eabi/[^/]+/include(-fixed)?$")
            list(APPEND extlog_arm_compile -isystem${directory})
        endif()
    endforeach()
    # (-z noexecstack: Clang's objects say the stack is not executable and
    # the C library's assembly files say nothing, over which the linker
    # warns; a bare-metal stack is what the board makes it anyway.)
    add_link_options(-Wl,-z,noexecstack)
    set(CMAKE_C_LINK_EXECUTABLE "${EXTLOG_ARM_GXX} <FLAGS> <CMAKE_C_LINK_FLAGS> <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")
    set(CMAKE_CXX_LINK_EXECUTABLE "${EXTLOG_ARM_GXX} <FLAGS> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")
else()
    set(extlog_arm_compile ${extlog_arm_target} ${extlog_arm_specs})
endif()
add_compile_options(${extlog_arm_compile})
add_link_options(${extlog_arm_target} ${extlog_arm_specs})

# The test programs, for the board EXTLOG_ARM_QEMU names: started by the C
# library's semihosting start (picolibc's crt0-semihost; newlib's
# rdimon-crt0 under qemu-arm, or on a Cortex-M board the vector table and
# start of arm-none-eabi/newlib_start.c, which the tests' CMake file adds
# to each program as EXTLOG_ARM_STARTUP), laid out in the board's memory:
# code memory (origin, size), then RAM (origin, size).
#   microbit     nRF51822, Cortex-M0: 256 KB of flash, 16 KB of RAM
#   mps2-an385   Cortex-M3, and mps2-an386, Cortex-M4: 4 MB of SSRAM for
#                code, the 16 MB of PSRAM at 0x21000000 (the flush test
#                holds 5 MB of results)
#   mps2-an500   Cortex-M7: the same, its PSRAM at 0x60000000
#   mps2-an505   Cortex-M33 (secure state): the secure alias of the SSRAM,
#                the PSRAM at 0x80000000
#   vexpress-a9  Cortex-A9: 4 MB of its RAM at 0x60000000, 16 MB after them
#                (picolibc only)
set(extlog_arm_board_microbit 0x00000000 0x40000 0x20000000 0x4000)
set(extlog_arm_board_mps2-an385 0x00000000 0x400000 0x21000000 0x1000000)
set(extlog_arm_board_mps2-an386 ${extlog_arm_board_mps2-an385})
set(extlog_arm_board_mps2-an500 0x00000000 0x400000 0x60000000 0x1000000)
set(extlog_arm_board_mps2-an505 0x10000000 0x400000 0x80000000 0x1000000)
set(extlog_arm_board_vexpress-a9 0x60000000 0x400000 0x60400000 0x1000000)
if(EXTLOG_ARM_QEMU MATCHES "^user:")
    if(EXTLOG_ARM_C_LIBRARY STREQUAL picolibc)
        message(FATAL_ERROR "EXTLOG_ARM_QEMU=${EXTLOG_ARM_QEMU}: picolibc's start needs a whole machine (its Cortex-A and Cortex-R start is privileged): name a board of qemu-system-arm")
    endif()
    set(EXTLOG_ARM_STARTUP ${CMAKE_CURRENT_LIST_DIR}/arm-none-eabi/newlib_start.c)
    add_link_options(--specs=rdimon.specs)
elseif(EXTLOG_ARM_QEMU)
    if(NOT DEFINED extlog_arm_board_${EXTLOG_ARM_QEMU})
        message(FATAL_ERROR "EXTLOG_ARM_QEMU=${EXTLOG_ARM_QEMU}: no memory map here for that board")
    endif()
    list(GET extlog_arm_board_${EXTLOG_ARM_QEMU} 0 1 2 3 extlog_arm_memory)
    set(extlog_arm_symbols __flash __flash_size __ram __ram_size)
    foreach(symbol value IN ZIP_LISTS extlog_arm_symbols extlog_arm_memory)
        add_link_options(-Wl,--defsym=${symbol}=${value})
    endforeach()
    if(EXTLOG_ARM_C_LIBRARY STREQUAL picolibc)
        # (picolibcpp.ld: picolibc.ld with the C++ unwinding tables.)
        add_link_options(--oslib=semihost --crt0=semihost -Tpicolibcpp.ld)
    elseif(EXTLOG_ARM_QEMU STREQUAL vexpress-a9)
        message(FATAL_ERROR "EXTLOG_ARM_QEMU=vexpress-a9 with newlib: use user:cortex-a9 (qemu-arm)")
    else()
        set(EXTLOG_ARM_STARTUP ${CMAKE_CURRENT_LIST_DIR}/arm-none-eabi/newlib_start.c)
        # (rdimon-crt0 is linked too, with the C++ start files, but the
        # program starts at the startup's reset handler.)
        add_link_options(--specs=rdimon.specs -T ${CMAKE_CURRENT_LIST_DIR}/arm-none-eabi/newlib_cortex_m.ld)
    endif()
endif()
if(EXTLOG_ARM_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/arm-none-eabi/qemu-semihosting.sh ${EXTLOG_ARM_QEMU})
endif()
