# read_proven_bounds(ORACLE ABSOLUTE RELATIVE): the proven bounds that ORACLE
# (tools/test_support/log_oracle.h, the contract's one home) publishes, as the
# magnitudes of their exponents of 2 (70.21 for 2^-70.21), into the variables
# named ABSOLUTE and RELATIVE. Used at configure time (the proof's check) and
# by test scripts (the documents' check).
function(read_proven_bounds oracle absolute relative)
    file(READ ${oracle} text)
    foreach(kind absolute relative)
        if(NOT text MATCHES "constexpr double proven_${kind}_bound_log2 = -([0-9.]+);")
            message(FATAL_ERROR "${oracle}: no 'constexpr double proven_${kind}_bound_log2 = -N;'")
        endif()
        set(${${kind}} ${CMAKE_MATCH_1} PARENT_SCOPE)
    endforeach()
endfunction()
