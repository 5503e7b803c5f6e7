# read_series_coefficients(SOURCE VARIABLE): the series coefficients c1 ... c4
# exactly as SOURCE (math/log_steps.h) writes them, hex floats, as a list in
# VARIABLE, so that Sollya bounds the polynomial the code evaluates. Used by
# the series bound of the error budget (tests/series_bound_test.cmake); the
# proof's takes them from the generator, which prints those the code runs.
function(read_series_coefficients source variable)
    file(READ ${source} text)
    set(coefficients)
    foreach(name c1 c2 c3 c4)
        if(NOT text MATCHES "constexpr double ${name} = (-?0x[0-9a-fA-F.]+p[-+]?[0-9]+);")
            message(FATAL_ERROR "${source} has no 'constexpr double ${name} = <hex float>;' to bound")
        endif()
        list(APPEND coefficients ${CMAKE_MATCH_1})
    endforeach()
    set(${variable} ${coefficients} PARENT_SCOPE)
endfunction()
