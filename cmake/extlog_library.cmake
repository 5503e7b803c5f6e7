# The public headers, the unit's interface: installed into include/extlog/,
# and copied into the build tree's include/ (again whenever one changes, the
# copy being part of the configuration), which is the include directory a
# project building the unit with it (add_subdirectory, FetchContent) gets,
# so that it sees these and not the unit's private headers beside them.
set(extlog_public_headers ${extlog_SOURCE_DIR}/math/extended_log.h ${extlog_SOURCE_DIR}/math/extended_log.hpp)
set(extlog_public_include_dir ${extlog_BINARY_DIR}/include)
foreach(header IN LISTS extlog_public_headers)
    get_filename_component(name ${header} NAME)
    configure_file(${header} ${extlog_public_include_dir}/${name} COPYONLY)
endforeach()

# What a link of the unit needs: on x86-64, nothing at all; on i686, ARMv7,
# AArch64 and WebAssembly, nothing beyond the C library (memcpy); on
# bare-metal ARM, that and the compiler's runtime
# (tests/runtime_symbols_test.cmake); where the batch reads and sets the
# rounding direction through <cfenv> (s390x, RISC-V, POWER, MIPS:
# binary64_guards.h), fegetround and fesetround, which glibc keeps in libm. The static library passes libm on to what links it (the
# CMake package, extlog-static.pc).
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(s390x|riscv64|ppc64le|ppc64|powerpc64le|powerpc64|mips.*)$")
    set(extlog_math_library m)
else()
    set(extlog_math_library "")
endif()

# extlog_add_library(TARGET KIND): the unit as a library target, KIND STATIC,
# SHARED, or empty for BUILD_SHARED_LIBS to choose. Whatever TARGET is
# called, the file is libextlog and the installed target extlog::extlog, so
# that a static and a shared build of the same unit can be installed side by
# side (their CMake packages in separate files, extlogConfig.cmake picking
# one). It needs the C++ standard headers and, on some targets, libm
# (extlog_math_library).
function(extlog_add_library target kind)
    add_library(${target} ${kind} ${extlog_SOURCE_DIR}/math/extended_log.cpp
        ${extlog_SOURCE_DIR}/math/extended_log_batch.cpp)
    target_include_directories(${target} PUBLIC
        $<BUILD_INTERFACE:${extlog_public_include_dir}>
        $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/extlog>)
    target_compile_features(${target} PRIVATE cxx_std_20)
    if(extlog_math_library)
        target_link_libraries(${target} PRIVATE ${extlog_math_library})
    endif()
    # The unit throws nothing and uses nothing that throws. Without
    # exceptions, its noexcept entry points need no path to std::terminate,
    # which would make the shared library need libstdc++.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU,Clang,AppleClang>:-fno-exceptions>)
    # The source turns contraction off itself; the flag says so once more to
    # the compiler driver for every file of the target.
    if(EXTLOG_FP_CONTRACT_OFF_FLAG)
        target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU,Clang,AppleClang>:-ffp-contract=off>)
    endif()
    set_target_properties(${target} PROPERTIES
        OUTPUT_NAME extlog
        EXPORT_NAME extlog
        CXX_EXTENSIONS OFF
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        VERSION ${extlog_VERSION}
        SOVERSION ${extlog_VERSION_MAJOR}
        PUBLIC_HEADER "${extlog_public_headers}")
endfunction()
