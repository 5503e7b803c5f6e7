# The extlog command: its built-in inputs, a bad token among good ones, and
# standard input. EXTLOG is the command, WORK_DIR a scratch directory.

include(${CMAKE_CURRENT_LIST_DIR}/run_command.cmake)

function(run_extlog)
    run_command(PROGRAM ${EXTLOG} ${ARGN})
endfunction()

# Built-in inputs: ln 2 split and summed, the smallest subnormal, the error column.
run_extlog(EXPECT_STATUS 0 EXPECT_OUT
    "0x1p\\+1 +0x1\\.62e42f8p-1 +0x1\\.be8e7bcd5e4f2p-27 +6\\.93147180559945309417232368339890762e-01 +-81\\.74"
    "0x1p-1074 +-0x1\\.743854p\\+9"
    "0x1p\\+0 +0x0p\\+0 +0x0p\\+0 +0\\.0+e\\+00 +exact")

# A token that is not a number is named, the others are still printed.
run_extlog(ARGS 0x1.8p+0 abc 10 EXPECT_STATUS 2
    EXPECT_OUT "0x1\\.8p\\+0 +0x1\\.9f323e8p-2" "0x1\\.4p\\+3 +0x1\\.26bb1b8p\\+1"
    EXPECT_ERR "'abc' is not a number")
run_extlog(ARGS 1e999 EXPECT_STATUS 2 EXPECT_ERR "'1e999' is beyond the largest binary64 value")

# Outside the domain is printed, not refused.
run_extlog(ARGS -0 -1 EXPECT_STATUS 0 EXPECT_OUT "-0x0p\\+0 +-inf +0x0p\\+0" "-0x1p\\+0 +nan +nan")

# Standard input, one number a line; blank lines are skipped.
run_extlog(ARGS - INPUT "2\n\n  0x1p-1074  \nnope\n" EXPECT_STATUS 2
    EXPECT_OUT "0x1p\\+1 +0x1\\.62e42f8p-1" "0x1p-1074 +-0x1\\.743854p\\+9"
    EXPECT_ERR "'nope' is not a number")
