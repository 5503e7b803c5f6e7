# The contract's figures have one home, tools/test_support/log_oracle.h
# (ORACLE): the bounds every test and tool holds each input to, and the
# bounds the proof establishes (which proof_gappa checks it still proves).
# The documents that state the contract (DOCUMENTS: the README, the public
# header, the manual page __log__D(3)) must state those same figures.

file(READ ${ORACLE} oracle)
set(figures)
foreach(name absolute_bound_inner relative_bound_near_one)
    if(NOT oracle MATCHES "constexpr double ${name} = 0x1p-([0-9]+);")
        message(FATAL_ERROR "${ORACLE}: no 'constexpr double ${name} = 0x1p-N;'")
    endif()
    list(APPEND figures "2^-${CMAKE_MATCH_1}")
endforeach()
if(NOT oracle MATCHES "constexpr double absolute_bound_outer = [0-9a-fx.p+-]+;  // 2\\^(-[0-9.]+),")
    message(FATAL_ERROR "${ORACLE}: no absolute_bound_outer with its figure in the comment")
endif()
list(APPEND figures "2^${CMAKE_MATCH_1}")
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/read_proven_bounds.cmake)
read_proven_bounds(${ORACLE} proven_absolute proven_relative proven_outer proven_outer_excess)
# Beyond |ln x| = 256 the bound is 2^-C, C just below a whole number N, and
# more exactly 2^-N + 2^-E: both forms.
string(REGEX REPLACE "\\..*" "" outer_power "${proven_outer}")
math(EXPR outer_power "${outer_power} + 1")
list(APPEND figures "2^-${proven_absolute}" "2^-${proven_relative}" "2^-${proven_outer}"
    "2^-${outer_power} + 2^-${proven_outer_excess}")

foreach(document IN LISTS DOCUMENTS)
    file(READ ${document} text)
    foreach(figure IN LISTS figures)
        if(document MATCHES "\\.[1-9]$")  # a manual page, whose minus sign is \-
            string(REPLACE "-" "\\-" figure "${figure}")
        endif()
        string(FIND "${text}" "${figure}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "${document} does not state ${figure}, a figure of the contract in ${ORACLE}")
        endif()
    endforeach()
endforeach()
list(JOIN figures ", " shown)
message(STATUS "the contract's figures ${shown} are stated where the contract is")
