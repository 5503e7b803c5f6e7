# tools/series_bound.sollya on the series coefficients exactly as SOURCE
# (math/extended_log.cpp) writes them: passes only when Sollya prints PASS,
# a certified absolute bound below 2^-72. SOLLYA is the sollya command,
# SCRIPT the Sollya script.

if(NOT SOLLYA)
    message(FATAL_ERROR "sollya not found: install the Debian package sollya (tools/quickstart.sh test does)")
endif()
file(READ ${SOURCE} source)
set(coefficients)
foreach(name c1 c2 c3 c4)
    if(NOT source MATCHES "constexpr double ${name} = (-?0x[0-9a-fA-F.]+p[-+]?[0-9]+);")
        message(FATAL_ERROR "${SOURCE} has no 'constexpr double ${name} = <hex float>;' to bound")
    endif()
    list(APPEND coefficients ${CMAKE_MATCH_1})
endforeach()
execute_process(COMMAND ${SOLLYA} --warnonstderr ${SCRIPT} --args ${coefficients}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
list(JOIN coefficients " " shown)
message("c1 ... c4 from the source: ${shown}\n${out}${err}")
if(NOT status EQUAL 0 OR NOT out MATCHES "\nPASS: [^\n]*\n$" OR out MATCHES "FAIL")
    message(FATAL_ERROR "the series bound does not hold (sollya exit status ${status})")
endif()
