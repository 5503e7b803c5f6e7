# The series bounds the Gappa scripts in SCRIPTS assume, certified by Sollya
# (SOLLYA, running SOLLYA_SCRIPT, tools/proof/series_pieces.sollya) on the
# coefficients the code runs: c1 ... c4 of step_constants<double>, as
# GENERATOR (make_proof_scripts --series-coefficients) prints them, having
# checked that every kernel runs the same ones. Fails unless every script's
# coefficients are those and every bound holds. WORK_DIR holds a scratch file.

execute_process(COMMAND ${GENERATOR} --series-coefficients OUTPUT_VARIABLE printed RESULT_VARIABLE status)
string(STRIP "${printed}" shown_source)
string(REPLACE " " ";" coefficients "${shown_source}")
list(LENGTH coefficients count)
if(NOT status EQUAL 0 OR NOT count EQUAL 4)
    message(FATAL_ERROR "${GENERATOR} --series-coefficients failed (${status}): ${printed}")
endif()

# Every bound once, and each script's coefficients: the scripts write them
# as %a prints them; they must be the code's values (Sollya compares the
# numbers, not the spelling).
set(bounds)
set(script_coefficients)
file(GLOB scripts ${SCRIPTS}/*.g)
set(number "-?0x[0-9a-f.]+p[-+][0-9]+")
foreach(script IN LISTS scripts)
    file(READ ${script} text)
    foreach(name c1 c2 c3 c4)
        if(text MATCHES "\n${name} = (${number});")
            list(APPEND script_coefficients "${name} ${CMAKE_MATCH_1}")
        endif()
    endforeach()
    string(REGEX MATCHALL "\\(sx in \\[${number}, ${number}\\] -> [^\n]* in \\[-${number}, ${number}\\]\\)" premises "${text}")
    foreach(premise IN LISTS premises)
        string(REGEX MATCH "sx in \\[(${number}), (${number})\\] -> (.*) in \\[-${number}, (${number})\\]" _ "${premise}")
        # One entry "kind a b E" per bound, split into four arguments below.
        set(bound "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_4}")
        if(CMAKE_MATCH_3 MATCHES "/ Slog")
            list(APPEND bounds "relative ${bound}")
        else()
            list(APPEND bounds "absolute ${bound}")
        endif()
    endforeach()
endforeach()
list(REMOVE_DUPLICATES bounds)
list(REMOVE_DUPLICATES script_coefficients)
if(NOT bounds)
    message(FATAL_ERROR "no series hypothesis '(sx in [a, b] -> ... in [-E, E])' found in ${SCRIPTS}")
endif()
list(LENGTH script_coefficients spellings)
if(NOT spellings EQUAL 4)
    message(FATAL_ERROR "the scripts do not all write the same c1 ... c4: ${script_coefficients}")
endif()

# Each coefficient of the scripts against the code's, compared as numbers by
# Sollya in one run.
set(comparisons)
foreach(entry IN LISTS script_coefficients)
    string(REPLACE " " ";" entry "${entry}")
    list(GET entry 0 name)
    list(GET entry 1 value)
    string(SUBSTRING ${name} 1 1 index)
    math(EXPR index "${index} - 1")
    list(GET coefficients ${index} expected)
    string(APPEND comparisons "print(\"${name} = ${value}:\", parse(\"${value}\") == parse(\"${expected}\"));\n")
endforeach()
file(WRITE ${WORK_DIR}/coefficients.sollya "${comparisons}quit;\n")
execute_process(COMMAND ${SOLLYA} --warnonstderr ${WORK_DIR}/coefficients.sollya OUTPUT_VARIABLE same)
if(NOT same MATCHES "true" OR same MATCHES "false")
    message(FATAL_ERROR "the scripts' coefficients are not the code's (${shown_source}):\n${same}regenerate the scripts")
endif()

set(arguments ${coefficients})
foreach(bound IN LISTS bounds)
    string(REPLACE " " ";" bound "${bound}")
    list(APPEND arguments ${bound})
endforeach()
execute_process(COMMAND ${SOLLYA} --warnonstderr ${SOLLYA_SCRIPT} --args ${arguments}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
message("c1 ... c4 the code runs (step_constants<double>): ${shown_source}\n${out}${err}")
if(NOT status EQUAL 0 OR NOT out MATCHES "\nPASS: [^\n]*\n$" OR out MATCHES "FAIL")
    message(FATAL_ERROR "a series bound the proof assumes does not hold (sollya exit status ${status})")
endif()
