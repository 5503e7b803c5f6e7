# Gappa's Coq back-end and coqc on a one-goal script, as proof_coq runs them
# on every script of the proof: coqc (COQC, as configured, found by the
# fixture tool_coqc) must load Gappa's Coq library. Fails at once otherwise,
# naming the Debian package, rather than after the minutes proof_coq spends
# before its first coqc. GAPPA is the gappa command, WORK_DIR a scratch
# directory.

file(MAKE_DIRECTORY ${WORK_DIR})
file(WRITE ${WORK_DIR}/one_goal.g "{ 1 in [1, 1] }\n")
execute_process(COMMAND ${GAPPA} -Bcoq ${WORK_DIR}/one_goal.g OUTPUT_FILE ${WORK_DIR}/one_goal.v
    ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "gappa -Bcoq failed on a one-goal script (exit status ${status}):\n${err}")
endif()
execute_process(COMMAND ${COQC} -q one_goal.v WORKING_DIRECTORY ${WORK_DIR}
    OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "coqc cannot check the proof Gappa writes for a one-goal script; where the error "
        "below is about Gappa.Gappa_library, install the Debian package libcoq-gappa "
        "(tools/scripts/quickstart.sh long installs it):\n${out}")
endif()
message("coqc: ${COQC}, with Gappa's Coq library")
