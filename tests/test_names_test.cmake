# Every CTest name is readable and stable: none ends with GoogleTest's dump
# of a parameter as raw bytes ("40-byte object <19-5E ...>"), which holds
# pointers and so changes each time the tests are discovered. A
# parameterised suite needs a name generator and a PrintTo for its cases.
# CTEST is the ctest command, BUILD_DIR the build tree.

execute_process(COMMAND ${CTEST} -N --test-dir ${BUILD_DIR} OUTPUT_VARIABLE listed RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT listed MATCHES "Total Tests: [1-9]")
    message(FATAL_ERROR "ctest -N failed (status ${status}):\n${listed}")
endif()
string(REGEX MATCHALL "[^\n]*[0-9]+-byte object <[^\n]*" unreadable "${listed}")
if(unreadable)
    string(REPLACE ";" "\n" unreadable "${unreadable}")
    message(FATAL_ERROR "test names with a parameter's bytes in them:\n${unreadable}")
endif()
