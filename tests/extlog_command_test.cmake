# The extlog command: the results the golden file holds, the form of every
# row, the tokens it refuses and those it takes, options, standard input,
# and failed writes and reads. EXTLOG is the command, GOLDEN the golden file
# (tests/data/golden.txt), VERSION the project's version, WORK_DIR a scratch
# directory.

include(${CMAKE_CURRENT_LIST_DIR}/run_command.cmake)

# The text extlog prints for a binary64 encoding of 16 hex digits: %a, with
# subnormals normalised to 0x1.fp-e; a NaN as nan or snan after its sign,
# then its payload (the fraction bits below the quiet bit) in hex unless 0.
function(hex_float_of encoding out)
    string(SUBSTRING ${encoding} 0 3 top)
    string(SUBSTRING ${encoding} 3 13 fraction_digits)
    math(EXPR top "0x${top}")
    math(EXPR exponent "${top} & 0x7ff")
    math(EXPR fraction "0x${fraction_digits}")
    set(sign "")
    if(top GREATER_EQUAL 2048)
        set(sign "-")
    endif()
    if(exponent EQUAL 2047 AND fraction EQUAL 0)
        set(${out} "${sign}inf" PARENT_SCOPE)
    elseif(exponent EQUAL 2047)
        set(kind snan)
        if(fraction GREATER_EQUAL 2251799813685248)  # 2^51, the quiet bit
            set(kind nan)
        endif()
        math(EXPR payload "${fraction} & 0x7ffffffffffff" OUTPUT_FORMAT HEXADECIMAL)
        if(payload STREQUAL "0x0")
            set(${out} "${sign}${kind}" PARENT_SCOPE)
        else()
            set(${out} "${sign}${kind}(${payload})" PARENT_SCOPE)
        endif()
    elseif(exponent EQUAL 0 AND fraction EQUAL 0)
        set(${out} "${sign}0x0p+0" PARENT_SCOPE)
    else()
        if(exponent EQUAL 0)  # subnormal: move the leading bit up to 2^52
            set(exponent 1)
            while(fraction LESS 4503599627370496)  # 2^52
                math(EXPR fraction "${fraction} << 1")
                math(EXPR exponent "${exponent} - 1")
            endwhile()
            math(EXPR fraction "${fraction}" OUTPUT_FORMAT HEXADECIMAL)
            string(SUBSTRING ${fraction} 3 13 fraction_digits)
        endif()
        string(REGEX REPLACE "0+$" "" fraction_digits "${fraction_digits}")
        if(NOT fraction_digits STREQUAL "")
            set(fraction_digits ".${fraction_digits}")
        endif()
        math(EXPR exponent "${exponent} - 1023")
        if(exponent GREATER_EQUAL 0)
            set(exponent "+${exponent}")
        endif()
        set(${out} "${sign}0x1${fraction_digits}p${exponent}" PARENT_SCOPE)
    endif()
endfunction()

# The directed rows of the golden file (those up to its last comment), NaNs
# of either kind among them: each x given as an argument, in one run, prints
# x, high and low as the file has them, one row each in order.
file(STRINGS ${GOLDEN} golden_lines REGEX "^[0-9a-f]")
set(directed_rows)
set(rows_so_far)
foreach(line IN LISTS golden_lines)
    if(NOT line MATCHES "^([0-9a-f]+) ([0-9a-f]+) ([0-9a-f]+)( +#.*)?$")
        message(FATAL_ERROR "${GOLDEN}: not a row: ${line}")
    endif()
    list(APPEND rows_so_far "${CMAKE_MATCH_1}:${CMAKE_MATCH_2}:${CMAKE_MATCH_3}")
    if(CMAKE_MATCH_4)
        set(directed_rows ${rows_so_far})
    endif()
endforeach()
set(xs)
set(expected_rows)
foreach(row IN LISTS directed_rows)
    string(REPLACE ":" ";" row "${row}")
    set(texts)
    foreach(encoding IN LISTS row)
        hex_float_of(${encoding} text)
        list(APPEND texts "${text}")
    endforeach()
    list(GET texts 0 x)
    list(APPEND xs ${x})
    list(JOIN texts " " shown)
    list(APPEND expected_rows "${shown}")
endforeach()
run_command(PROGRAM ${EXTLOG} ARGS ${xs} EXPECT_STATUS 0 OUTPUT_TO out)
string(REGEX REPLACE "\n$" "" out "${out}")
string(REPLACE "\n" ";" printed_rows "${out}")
list(POP_FRONT printed_rows header)
list(LENGTH expected_rows expected_count)
list(LENGTH printed_rows printed_count)
if(NOT printed_count EQUAL expected_count OR expected_count LESS 20 OR NOT xs MATCHES "snan\\(0x1\\)")
    message(FATAL_ERROR "extlog printed ${printed_count} rows for ${expected_count} golden inputs:\n${out}")
endif()
foreach(expected printed IN ZIP_LISTS expected_rows printed_rows)
    string(REGEX REPLACE " +" " " printed "${printed}")
    string(FIND "${printed} " "${expected} " at)
    if(NOT at EQUAL 0)
        message(FATAL_ERROR "extlog printed\n  ${printed}\nwhere the golden file has\n  ${expected}")
    endif()
endforeach()

# The built-in inputs: a header, then twelve rows of x, high with at most 26
# significant bits, low, the exact sum to 36 digits, log2 of the error (or
# "exact"), and what the input shows.
set(hex "-?0x[0-9a-f.]+p[-+][0-9]+")
# 26 significant bits: 1 and at most 25 fraction bits, that is at most six
# hex digits and then 8.
string(REPEAT "[0-9a-f]?" 5 up_to_five_digits)
string(REPEAT "[0-9a-f]" 6 six_digits)
set(high_26_bits "(-?0x1(\\.(${up_to_five_digits}[0-9a-f]|${six_digits}8))?p[-+][0-9]+|0x0p\\+0)")
set(sum "-?[0-9]\\.[0-9]+e[-+][0-9]+")
set(row "${hex} +${high_26_bits} +${hex} +${sum} +(-[0-9]+\\.[0-9][0-9]|exact) +\\([^)]+\\)")
run_command(PROGRAM ${EXTLOG} EXPECT_STATUS 0 OUTPUT_TO out)
string(REGEX REPLACE "\n$" "" out "${out}")
string(REPLACE "\n" ";" lines "${out}")
list(POP_FRONT lines header)
list(LENGTH lines count)
if(NOT header MATCHES "^x +high +low +high \\+ low" OR NOT count EQUAL 12)
    message(FATAL_ERROR "extlog: expected a header and 12 rows:\n${out}")
endif()
foreach(line IN LISTS lines)
    if(NOT line MATCHES "^${row}$")
        message(FATAL_ERROR "extlog: a row not of the form x, high (26 bits), low, sum, error, what:\n${line}")
    endif()
endforeach()
if(NOT out MATCHES "\n0x1p-1074 ")
    message(FATAL_ERROR "extlog: the smallest subnormal not shown normalised as 0x1p-1074:\n${out}")
endif()

# Tokens that are not binary64 numbers, each with what the message says of
# it: refused as an argument among good ones and as a line of standard
# input, where the message names the line, named as it came (bytes that do
# not print escaped; a long one cut after 60 characters), exit status 2, the
# good ones still printed.
set(payload "has no valid NaN payload \\(expected nan\\(P\\) or snan\\(P\\)")
string(CONCAT signalling_zero "is not a NaN: a signalling NaN needs a nonzero payload, snan\\(P\\) with P from 1 "
                             "to 2\\^51 - 1 \\(its encoding with payload 0 is infinity's\\)\n")
string(REPEAT "7" 50000 long_number)
string(REPEAT "7" 60 first_sixty)
set(refused
    "abc"        "'abc' is not a number"
    "2 3"        "'2 3' is not a number"
    "2\r3"       "'2\\\\x0d3' is not a number"
    "1e999"      "'1e999' is beyond the largest binary64 value"
    "-1e999"     "'-1e999' is beyond the largest binary64 value"
    "1e-400"     "'1e-400' is below the smallest binary64 value, 2\\^-1074, and would round to zero"
    "-1e-400"    "'-1e-400' is below the smallest binary64 value"
    "0x1p-1075"  "'0x1p-1075' is below the smallest binary64 value"
    "nan(0x8000000000000)" "'nan\\(0x8000000000000\\)' ${payload}"
    "snan"       "'snan' ${signalling_zero}"
    "-snan(0)"   "'-snan\\(0\\)' ${signalling_zero}"
    "snan(0x0)"  "'snan\\(0x0\\)' ${signalling_zero}"
    "snan(0x8000000000000)" "'snan\\(0x8000000000000\\)' ${payload}"
    "nan(hello)" "'nan\\(hello\\)' ${payload}"
    "nano"       "'nano' is not a number"
    "${long_number}" "'${first_sixty}'\\.\\.\\. \\(50000 bytes\\) is beyond the largest binary64 value\n")
split_pairs(refused tokens messages)
foreach(token message IN ZIP_LISTS tokens messages)
    run_command(PROGRAM ${EXTLOG} ARGS 2 "${token}" 0.5 EXPECT_STATUS 2
        EXPECT_OUT "\n0x1p\\+1 " "\n0x1p-1 " EXPECT_ERR "^extlog: ${message}")
    run_command(PROGRAM ${EXTLOG} ARGS - INPUT "2\n${token}\n0.5\n" EXPECT_STATUS 2
        EXPECT_OUT "\n0x1p\\+1 " "\n0x1p-1 " EXPECT_ERR "^extlog: standard input, line 2: ${message}")
endforeach()
# Blank lines count.
run_command(PROGRAM ${EXTLOG} ARGS - INPUT "2\n\n \nabc\n" EXPECT_STATUS 2
    EXPECT_ERR "^extlog: standard input, line 4: 'abc' is not a number")
# A NUL inside a line is part of the token, not its end.
execute_process(COMMAND printf "1\\0009\\n" OUTPUT_FILE ${WORK_DIR}/extlog_nul_line.txt)
run_command(PROGRAM ${EXTLOG} ARGS - INPUT_FILE ${WORK_DIR}/extlog_nul_line.txt EXPECT_STATUS 2
    EXPECT_ERR "^extlog: standard input, line 1: '1\\\\x009' is not a number")

# Taken: blanks on either side alike, tokens that round to a subnormal, and
# outside the domain (printed, not refused), NaNs among them, in either case,
# the payload in decimal or hex; blank lines are skipped.
run_command(PROGRAM ${EXTLOG} ARGS " 2" "2 " "\t2\r" 4e-324 0x1.0000001p-1075 -0 -1 inf EXPECT_STATUS 0
    EXPECT_OUT "(\n0x1p\\+1 [^\n]*)(\n0x1p\\+1 [^\n]*)(\n0x1p\\+1 [^\n]*)\n0x1p-1074 [^\n]*\n0x1p-1074 "
               "\n-0x0p\\+0 +-inf +0x0p\\+0 [^\n]*outside the domain\n-0x1p\\+0 +nan +nan [^\n]*\ninf +inf ")
run_command(PROGRAM ${EXTLOG} ARGS "NaN(291)" "-SNAN(0X7FFFFFFFFFFFF)" "snan(0x10)" EXPECT_STATUS 0
    EXPECT_OUT "\nnan\\(0x123\\) +nan\\(0x123\\) +nan\\(0x123\\) [^\n]*\n-snan\\(0x7ffffffffffff\\) +-nan\\(0x7ffffffffffff\\) "
               "\nsnan\\(0x10\\) +nan\\(0x10\\) +nan\\(0x10\\) ")
run_command(PROGRAM ${EXTLOG} ARGS - INPUT "2\n\n \t\n  0x1p-1074  \r\n" EXPECT_STATUS 0
    EXPECT_OUT "\n0x1p\\+1 [^\n]*\n0x1p-1074 [^\n]*\n$")

# Options: an argument before "--" that starts with "--", or with "-" and a
# letter, and is not a number. --help and --version wherever they are; an
# unknown option refused before anything is printed, in one line and a
# pointer to --help, exit status 2. A minus sign before a number, -inf and
# -nan included, makes no option.
foreach(case "--help;0;^usage: extlog" "-h;0;^usage: extlog" "--version;0;^extlog ${VERSION}\n$"
             "--bogus;2;^$" "-x;2;^$" "--5;2;^$" "-infinite;2;^$")
    list(GET case 0 option)
    list(GET case 1 status)
    list(GET case 2 printed)
    set(expected_err "^$")
    if(status EQUAL 2)
        set(expected_err "^extlog: unknown option '${option}'\ntry 'extlog --help'\n$")
    endif()
    run_command(PROGRAM ${EXTLOG} ARGS 2 ${option} abc EXPECT_STATUS ${status} EXPECT_OUT "${printed}"
        EXPECT_ERR "${expected_err}")
endforeach()
# --help lists every option the command takes, each where a line starts or
# after another name of it.
run_command(PROGRAM ${EXTLOG} ARGS --help EXPECT_STATUS 0 OUTPUT_TO help)
foreach(option --help -h --version --)
    if(NOT help MATCHES "\n  (-[-a-z]+, )?${option}[ ,]")
        message(FATAL_ERROR "extlog --help does not list ${option}:\n${help}")
    endif()
endforeach()
# "--" ends the options: every argument after it is an input, "-" still
# standard input, an option's spelling and a second "--" tokens refused as
# any other; before it, an option is still one; alone, it leaves the built-in
# inputs.
set(no_number "is not a number \\(expected a decimal[^\n]*\n")
run_command(PROGRAM ${EXTLOG} ARGS -- 2 EXPECT_STATUS 0 EXPECT_OUT "^x [^\n]*\n0x1p\\+1 [^\n]*\n$" EXPECT_ERR "^$")
run_command(PROGRAM ${EXTLOG} ARGS -- --help -x --version EXPECT_STATUS 2 EXPECT_OUT "^x [^\n]*\n$"
    EXPECT_ERR "^extlog: '--help' ${no_number}extlog: '-x' ${no_number}extlog: '--version' ${no_number}$")
run_command(PROGRAM ${EXTLOG} ARGS 2 -- -- - 0.5 INPUT "3\n" EXPECT_STATUS 2
    EXPECT_OUT "^x [^\n]*\n0x1p\\+1 [^\n]*\n0x1\\.8p\\+1 [^\n]*\n0x1p-1 [^\n]*\n$" EXPECT_ERR "^extlog: '--' ${no_number}$")
run_command(PROGRAM ${EXTLOG} ARGS --bogus -- 2 EXPECT_STATUS 2 EXPECT_OUT "^$"
    EXPECT_ERR "^extlog: unknown option '--bogus'\n")
run_command(PROGRAM ${EXTLOG} ARGS -- EXPECT_STATUS 0 EXPECT_OUT "\n0x1p-1074 [^\n]*smallest subnormal" EXPECT_ERR "^$")
run_command(PROGRAM ${EXTLOG} ARGS -2 -inf -Infinity -nan "-snan(1)" -0x1p-3 -.5 EXPECT_STATUS 0 EXPECT_ERR "^$"
    EXPECT_OUT "\n-0x1p\\+1 [^\n]*\n-inf [^\n]*\n-inf [^\n]*\n-nan [^\n]*\n-snan\\(0x1\\) +-nan\\(0x1\\) [^\n]*"
               "\n-0x1p-3 [^\n]*\n-0x1p-1 ")

# Output that cannot be written and input that cannot be read: the message
# names which and why, exit status 3, also over a refused token's 2. A
# thousand lines overflow the output's buffer before the end.
string(REPEAT "2\n" 1000 thousand_lines)
foreach(case "ARGS;2" "ARGS;-;INPUT;${thousand_lines}" "ARGS;abc;2" "ARGS;--help" "")
    run_command(PROGRAM ${EXTLOG} ${case} OUTPUT_FILE /dev/full EXPECT_STATUS 3 EXPECT_ERR
        "^(extlog: 'abc' is not a number[^\n]*\n)?extlog: cannot write standard output: No space left on device\n$")
endforeach()
run_command(PROGRAM ${EXTLOG} ARGS - INPUT_FILE / EXPECT_STATUS 3
    EXPECT_ERR "^extlog: cannot read standard input: Is a directory\n$")
# After a failed read nothing more is printed: the 2 after the "-" gets no
# row, only the header stands.
run_command(PROGRAM ${EXTLOG} ARGS - 2 INPUT_FILE / EXPECT_STATUS 3 EXPECT_OUT "^[^\n]*\n$"
    EXPECT_ERR "^extlog: cannot read standard input: Is a directory\n$")
