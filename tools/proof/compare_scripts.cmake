# Fails unless the directory SCRIPTS (tools/proof/scripts) holds exactly the
# files GENERATOR (make_proof_scripts, with the options GENERATOR_OPTIONS if
# any) writes, byte for byte; the generator's output is left in WORK_DIR for
# a diff. To regenerate:
#   build/release/tools/make_proof_scripts tools/proof/scripts
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${GENERATOR} ${GENERATOR_OPTIONS} ${WORK_DIR} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${GENERATOR} failed: ${status}")
endif()
file(GLOB generated RELATIVE ${WORK_DIR} ${WORK_DIR}/*.g)
file(GLOB committed RELATIVE ${SCRIPTS} ${SCRIPTS}/*.g)
set(differences)
foreach(name IN LISTS generated committed)
    if(NOT EXISTS ${SCRIPTS}/${name})
        list(APPEND differences "${name}: written by the generator, not in ${SCRIPTS}")
    elseif(NOT EXISTS ${WORK_DIR}/${name})
        list(APPEND differences "${name}: in ${SCRIPTS}, no longer written by the generator")
    else()
        execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SCRIPTS}/${name} ${WORK_DIR}/${name}
            RESULT_VARIABLE different)
        if(different)
            list(APPEND differences "${name}: differs from the generator's output")
        endif()
    endif()
endforeach()
list(REMOVE_DUPLICATES differences)
if(differences)
    list(JOIN differences "\n  " shown)
    message(FATAL_ERROR "the proof scripts differ from the generator's output (in ${WORK_DIR}):\n  ${shown}")
endif()
list(LENGTH committed count)
message(STATUS "${count} proof scripts match the generator")
