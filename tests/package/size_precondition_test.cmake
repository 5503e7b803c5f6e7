# The span form of extlog::log with spans of different sizes, out one element
# shorter than x and one longer: the program ends by SIGABRT with the sizes on
# standard error, before the batch runs (which would write past the end of
# the shorter out). CONSUMER is tests/package/header_consumer.cpp built with
# NDEBUG defined, as a release build is: the check is no assertion.
foreach(case shorter:1 longer:3)
    string(REPLACE ":" ";" case "${case}")
    list(GET case 0 which)
    list(GET case 1 out_size)
    execute_process(COMMAND ${CONSUMER} --out-${which} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status STREQUAL "Subprocess aborted"
       OR NOT err STREQUAL "extlog::log: x has 2 elements and out ${out_size}: the spans must have the same size\n")
        message(FATAL_ERROR "header_consumer_cxx --out-${which}: status '${status}', not ended by abort() "
                            "with the sizes on standard error:\n${out}${err}")
    endif()
endforeach()
