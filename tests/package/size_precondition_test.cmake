# The span form of extlog::log with out one element short of x: stopped by
# its assertion (the consumer is built without NDEBUG), not run past the end
# of out. CONSUMER is tests/package/header_consumer.cpp built.
execute_process(COMMAND ${CONSUMER} --mismatched-sizes RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(status EQUAL 0 OR NOT err MATCHES "extlog::log: x and out must have the same size")
    message(FATAL_ERROR "header_consumer_cxx --mismatched-sizes: status ${status}, not stopped by the assertion:\n${out}${err}")
endif()
