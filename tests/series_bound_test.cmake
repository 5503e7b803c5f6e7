# tools/generators/series_bound.sollya on the series coefficients exactly as
# SOURCE (math/log_steps.h) writes them, held to the figures its error budget
# uses for the series (the comment above the coefficients: "within <abs>
# (2^A) of 2 artanh(s/2), and within 2^R of it relative"): passes only when
# Sollya prints PASS. SOLLYA is the sollya command, SCRIPT the Sollya script.

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/read_series_coefficients.cmake)
read_series_coefficients(${SOURCE} arguments)
file(READ ${SOURCE} source)
string(REGEX REPLACE "\n// " " " comments "${source}")
if(NOT comments MATCHES "within [0-9.e-]+ \\(2\\^(-[0-9.]+)\\) of 2 artanh\\(s/2\\), and within 2\\^(-[0-9.]+) of it relative")
    message(FATAL_ERROR "${SOURCE} states no series bound as 'within <abs> (2^A) of 2 artanh(s/2), and within 2^R of it relative'")
endif()
list(APPEND arguments ${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
execute_process(COMMAND ${SOLLYA} --warnonstderr ${SCRIPT} --args ${arguments}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
list(JOIN arguments " " shown)
message("c1 ... c4 and the budget's A R from the source: ${shown}\n${out}${err}")
if(NOT status EQUAL 0 OR NOT out MATCHES "\nPASS: [^\n]*\n$" OR out MATCHES "FAIL")
    message(FATAL_ERROR "the series bound does not hold (sollya exit status ${status})")
endif()
