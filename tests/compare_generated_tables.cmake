# Fails unless TABLES (math/log_breakpoint_tables.h) is exactly what
# GENERATOR prints; the generator's output is left in WORK_DIR for a diff.
execute_process(COMMAND ${GENERATOR} OUTPUT_FILE ${WORK_DIR}/log_breakpoint_tables.h RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${GENERATOR} failed: ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${TABLES} ${WORK_DIR}/log_breakpoint_tables.h
    RESULT_VARIABLE different)
if(different)
    message(FATAL_ERROR "${TABLES} differs from the generator's output, written to ${WORK_DIR}/log_breakpoint_tables.h")
endif()
message(STATUS "tables match the generator")
