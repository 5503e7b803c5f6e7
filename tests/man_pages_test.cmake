# The manual pages of docs/man (MAN_DIR). extlog.1 and extlog-accuracy.1 are
# what help2man (HELP2MAN) makes of each command's --help and --version and
# of the sections in docs/man/<command>.h2m, dated by the first entry of
# debian/changelog (CHANGELOG), the version's date: regenerated here and
# compared byte for byte, so that a page cannot fall behind its --help. The
# commands are COMMANDS, WORK_DIR a scratch directory. Every page, those
# written by hand too, renders with groff (GROFF) -man -ww -z, every warning
# on, without a word on standard error; is headed by that date and VERSION;
# and a page that is a .so link names a page beside it.

# The version's date, as dpkg-parsechangelog gives it: the trailer of the
# first entry, " -- NAME <EMAIL>  DATE".
file(STRINGS ${CHANGELOG} trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT trailer MATCHES "^ -- .*>  (.+)$")
    message(FATAL_ERROR "${CHANGELOG}: no trailer line in its first entry")
endif()
execute_process(COMMAND date -d "${CMAKE_MATCH_1}" +%s OUTPUT_VARIABLE date_epoch OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status)
execute_process(COMMAND date -u -d @${date_epoch} "+%B %Y" OUTPUT_VARIABLE month OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0 OR NOT month MATCHES "^[A-Z][a-z]+ [0-9]+$")
    message(FATAL_ERROR "${CHANGELOG}: cannot read the date '${CMAKE_MATCH_1}'")
endif()

set(ENV{SOURCE_DATE_EPOCH} ${date_epoch})
set(ENV{LC_ALL} C)
set(ENV{TZ} UTC)
foreach(command IN LISTS COMMANDS)
    get_filename_component(name ${command} NAME)
    execute_process(COMMAND ${HELP2MAN} --no-info --include=${MAN_DIR}/${name}.h2m --output=${WORK_DIR}/${name}.1
                            ${command}
        RESULT_VARIABLE status ERROR_VARIABLE err)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${MAN_DIR}/${name}.1 ${WORK_DIR}/${name}.1
        RESULT_VARIABLE different)
    if(NOT status EQUAL 0 OR different)
        message(FATAL_ERROR "${MAN_DIR}/${name}.1 is not what help2man makes of ${name} --help (status "
            "${status}, ${err}), written to ${WORK_DIR}/${name}.1; from the tree's root, with the commands built:\n"
            "  SOURCE_DATE_EPOCH=${date_epoch} LC_ALL=C TZ=UTC help2man --no-info --include=docs/man/${name}.h2m "
            "--output=docs/man/${name}.1 build/release/tools/${name}")
    endif()
endforeach()

file(GLOB pages ${MAN_DIR}/*.[1-9])
set(rendered)
foreach(page IN LISTS pages)
    get_filename_component(name ${page} NAME)
    file(READ ${page} text)
    if(text MATCHES "^\\.so man[1-9]/([^\n/]+)\n$")
        if(NOT EXISTS ${MAN_DIR}/${CMAKE_MATCH_1})
            message(FATAL_ERROR "${name} links to ${CMAKE_MATCH_1}, which is not in ${MAN_DIR}")
        endif()
        continue()
    endif()
    if(NOT text MATCHES "\n\\.TH [^\n]* \"?${month}\"? \"?[a-z-]+ ${VERSION}\"? ")
        message(FATAL_ERROR "${name}: its .TH line does not give the date ${month} and the version ${VERSION}")
    endif()
    execute_process(COMMAND ${GROFF} -man -ww -z ${page} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT status EQUAL 0 OR NOT out STREQUAL "")
        message(FATAL_ERROR "groff -man -ww -z ${name}: status ${status}\n${out}")
    endif()
    list(APPEND rendered ${name})
endforeach()
list(JOIN rendered ", " rendered)
message(STATUS "rendered without a warning: ${rendered}; extlog.1 and extlog-accuracy.1 are help2man's of --help")
