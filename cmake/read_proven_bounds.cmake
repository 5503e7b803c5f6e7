# read_proven_bounds(ORACLE ABSOLUTE RELATIVE OUTER OUTER_EXCESS): the proven
# bounds that ORACLE (tools/test_support/log_oracle.h, the contract's one
# home) publishes, as the magnitudes of their exponents of 2 (70.21 for
# 2^-70.21), into the variables named ABSOLUTE, RELATIVE, OUTER (beyond
# |ln x| = 256) and OUTER_EXCESS (69.31 where that bound is 2^-44 + 2^-69.31).
# Used at configure time (the proof's check) and by test scripts (the
# documents' check).
function(read_proven_bounds oracle absolute relative outer outer_excess)
    file(READ ${oracle} text)
    foreach(kind absolute relative outer outer_excess)
        if(NOT text MATCHES "constexpr double proven_${kind}_(bound_)?log2 = -([0-9.]+);")
            message(FATAL_ERROR "${oracle}: no 'constexpr double proven_${kind}[_bound]_log2 = -N;'")
        endif()
        set(${${kind}} ${CMAKE_MATCH_2} PARENT_SCOPE)
    endforeach()
endfunction()
