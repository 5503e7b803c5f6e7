# On bare-metal ARM, the unit needs nothing beyond the compiler's runtime
# and the C library's memory copies: no libm, no <cfenv>, no stdio, no
# allocation, no C++ runtime. Lists with NM (the target's nm) the symbols
# that LIBRARY's objects reference and do not define, and fails naming any
# that is not below. Those allowed:
#   binary64 arithmetic, comparisons and conversions of the ARM run-time ABI
#   (libgcc; software routines without a double-precision FPU):
set(allowed_runtime __aeabi_dadd __aeabi_dsub __aeabi_drsub __aeabi_dmul __aeabi_ddiv
    __aeabi_cdcmpeq __aeabi_cdcmple __aeabi_cdrcmple __aeabi_dcmpeq __aeabi_dcmplt __aeabi_dcmple
    __aeabi_dcmpge __aeabi_dcmpgt __aeabi_dcmpun
    __aeabi_i2d __aeabi_ui2d __aeabi_l2d __aeabi_ul2d __aeabi_d2iz __aeabi_d2uiz __aeabi_d2lz __aeabi_d2ulz
#   64-bit shifts of the same ABI, and libgcc's count of leading zeros (ARMv6-M
#   has no clz instruction):
    __aeabi_llsl __aeabi_llsr __aeabi_lasr __clzsi2 __clzdi2)
#   the C library's copies, under their C names (GCC) or those of the run-time
#   ABI (Clang):
set(allowed_memory memcpy memmove memset __aeabi_memcpy __aeabi_memcpy4 __aeabi_memcpy8
    __aeabi_memmove __aeabi_memmove4 __aeabi_memmove8 __aeabi_memset __aeabi_memset4 __aeabi_memset8
    __aeabi_memclr __aeabi_memclr4 __aeabi_memclr8)

foreach(listing undefined defined)
    if(listing STREQUAL undefined)
        set(option --undefined-only)
    else()
        set(option --defined-only)
    endif()
    execute_process(COMMAND ${NM} ${option} --format=posix ${LIBRARY}
        OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${NM} ${option} ${LIBRARY} failed: ${errors}")
    endif()
    # "name type [value size]" lines; the archive's "member:" lines have no type.
    string(REGEX MATCHALL "(^|\n)[^ \n]+ [A-Za-z]" symbols "${output}")
    list(TRANSFORM symbols REPLACE "^\n?([^ ]+) .$" "\\1")
    list(REMOVE_DUPLICATES symbols)
    set(${listing} ${symbols})
endforeach()
list(REMOVE_ITEM undefined ${defined})
if(NOT undefined)
    message(FATAL_ERROR "${LIBRARY}: no undefined symbol at all; the listing was not read (${NM})")
endif()
set(refused ${undefined})
list(REMOVE_ITEM refused ${allowed_runtime} ${allowed_memory})
list(JOIN undefined " " needed)
if(refused)
    list(JOIN refused " " refused)
    message(FATAL_ERROR "${LIBRARY} needs ${refused}, beyond the compiler's runtime and the C library's memory copies (all it needs: ${needed})")
endif()
message("runtime_symbols: the unit needs ${needed}")
