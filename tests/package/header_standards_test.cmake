# extended_log.h in every language standard: tests/package/header_standards.c
# compiled (-fsyntax-only) by each C compiler of C_COMPILERS as C89, C99, C11,
# C17 and C2x, and by each C++ compiler of CXX_COMPILERS as C++98, C++03,
# C++11, C++14, C++17, C++20 and C++23, all with -pedantic -Wall -Wextra
# -Werror (and Clang's -Weverything), the header found through INCLUDE_DIR. The CTest test passes the
# build's compilers and the GCC and Clang it finds;
# tests/package/check_package.sh passes both, and the installed header.
set(c_standards c89 c99 c11 c17 c2x)
set(cxx_standards c++98 c++03 c++11 c++14 c++17 c++20 c++2b)  # c++2b: C++23, as Clang 14 and GCC 12 both name it
set(source ${CMAKE_CURRENT_LIST_DIR}/header_standards.c)
set(flags -pedantic -Wall -Wextra -Werror -fsyntax-only -I${INCLUDE_DIR})
set(passed)
foreach(language C CXX)
    foreach(compiler IN LISTS ${language}_COMPILERS)
        if(language STREQUAL C)
            set(standards ${c_standards})
            set(as_language -x c)
        else()
            set(standards ${cxx_standards})
            set(as_language -x c++)
        endif()
        set(every_warning)
        execute_process(COMMAND ${compiler} --version OUTPUT_VARIABLE version ERROR_QUIET)
        if(version MATCHES "clang")
            set(every_warning -Weverything)
        endif()
        foreach(standard IN LISTS standards)
            execute_process(COMMAND ${compiler} ${as_language} -std=${standard} ${flags} ${every_warning} ${source}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
            if(NOT status EQUAL 0 OR NOT out STREQUAL "")
                message(FATAL_ERROR "extended_log.h does not build cleanly with ${compiler} -std=${standard} "
                                    "${flags} ${every_warning}:\n${out}")
            endif()
        endforeach()
        get_filename_component(name ${compiler} NAME)
        list(JOIN standards " " shown)
        list(APPEND passed "${name} (${shown})")
    endforeach()
endforeach()
list(JOIN passed ", " passed)
message(STATUS "extended_log.h builds with -pedantic -Werror under ${passed}")
