# run_command(PROGRAM path [ARGS ...] [INPUT text] EXPECT_STATUS n
#             [EXPECT_OUT regex ...] [EXPECT_ERR regex ...] [OUTPUT_TO variable])
# Runs a command of the project from a cmake -P test script and fails the
# test unless it exits with EXPECT_STATUS and its standard output and error
# match every regex given. INPUT is fed to standard input (through a file in
# WORK_DIR); OUTPUT_TO receives the standard output.
function(run_command)
    cmake_parse_arguments(RUN "" "PROGRAM;INPUT;EXPECT_STATUS;OUTPUT_TO" "ARGS;EXPECT_OUT;EXPECT_ERR" ${ARGN})
    get_filename_component(name ${RUN_PROGRAM} NAME)
    set(input_option)
    if(DEFINED RUN_INPUT)
        file(WRITE ${WORK_DIR}/${name}_input.txt "${RUN_INPUT}")
        set(input_option INPUT_FILE ${WORK_DIR}/${name}_input.txt)
    endif()
    execute_process(COMMAND ${RUN_PROGRAM} ${RUN_ARGS} ${input_option}
        OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
    if(NOT status EQUAL RUN_EXPECT_STATUS)
        message(FATAL_ERROR "${name} ${RUN_ARGS}: exit status ${status}, expected ${RUN_EXPECT_STATUS}\n${out}${err}")
    endif()
    foreach(pattern IN LISTS RUN_EXPECT_OUT)
        if(NOT out MATCHES "${pattern}")
            message(FATAL_ERROR "${name} ${RUN_ARGS}: output lacks '${pattern}':\n${out}")
        endif()
    endforeach()
    foreach(pattern IN LISTS RUN_EXPECT_ERR)
        if(NOT err MATCHES "${pattern}")
            message(FATAL_ERROR "${name} ${RUN_ARGS}: standard error lacks '${pattern}':\n${err}")
        endif()
    endforeach()
    if(DEFINED RUN_OUTPUT_TO)
        set(${RUN_OUTPUT_TO} "${out}" PARENT_SCOPE)
    endif()
endfunction()
