# cmake --install --component tools puts the two commands, and only them, in
# bin/ under the prefix, where they run, and their manual pages in
# share/man/man1/ (a shared libextlog from the build
# tree: it is not of the component). BUILD_DIR is the build tree,
# LIBRARY_DIR where its libextlog is, PREFIX a scratch prefix, VERSION the
# project's version.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --component tools --prefix ${PREFIX}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(GLOB_RECURSE installed RELATIVE ${PREFIX} ${PREFIX}/*)
list(SORT installed)
if(NOT status EQUAL 0 OR NOT installed STREQUAL
   "bin/extlog;bin/extlog-accuracy;share/man/man1/extlog-accuracy.1;share/man/man1/extlog.1")
    message(FATAL_ERROR "cmake --install --component tools: status ${status}, installed '${installed}'\n${out}")
endif()
foreach(command extlog extlog-accuracy)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${LIBRARY_DIR} ${PREFIX}/bin/${command} --version
        OUTPUT_VARIABLE printed RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT printed STREQUAL "${command} ${VERSION}\n")
        message(FATAL_ERROR "the installed ${command} --version: status ${status}, printed '${printed}'")
    endif()
endforeach()
