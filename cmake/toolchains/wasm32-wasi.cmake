# WebAssembly with WASI: Clang 14 with Debian's wasi-libc, libc++-14-dev-wasm32
# and libclang-rt-14-dev-wasm32, which Debian's Clang finds on its own
# (headers in /usr/include/wasm32-wasi, libraries in /usr/lib/wasm32-wasi: no
# --sysroot). No threads, and no exceptions: Debian's libc++abi for wasm32
# has no __cxa_throw, so C++ builds with -fno-exceptions (keep it in any
# CMAKE_CXX_FLAGS of your own). Programs run under node's WASI (wasi-run.mjs
# beside this file), which opens the whole file system to them, so that tests
# read their data by path. CMake 3.25 has no WASI platform: the system is
# Generic, static libraries only.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_FLAGS_INIT -fno-exceptions)
set(CMAKE_CROSSCOMPILING_EMULATOR node --experimental-wasi-unstable-preview1 --no-warnings
    ${CMAKE_CURRENT_LIST_DIR}/wasi-run.mjs)
