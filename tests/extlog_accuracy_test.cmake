# The extlog-accuracy command: bad arguments, the options --help lists, the
# summary line and CSV of a run, the CSV on standard output, every value of a
# small range, the thread count's default and results that do not depend on
# it but do on --seed, the plot under any file name and without gnuplot's
# warnings, outputs that cannot be written, their permissions, what an
# interrupted run leaves (also while gnuplot runs), and the progress line on
# a terminal, as it shortens and when a signal ends the run. ACCURACY is the command,
# FAULTY_ACCURACY the same linked with a __log__D that breaks the contract,
# VERSION the project's version, WORK_DIR a scratch directory.

include(${CMAKE_CURRENT_LIST_DIR}/run_command.cmake)

# gnuplot's private directories go here, and must be gone after each run.
set(ENV{TMPDIR} ${WORK_DIR}/accuracy_tmp)
file(REMOVE_RECURSE $ENV{TMPDIR})
file(MAKE_DIRECTORY $ENV{TMPDIR} ${WORK_DIR}/accuracy_directory.svg)
file(GLOB earlier_files ${WORK_DIR}/accuracy_refused.csv*)
if(earlier_files)
    file(REMOVE ${earlier_files})
endif()

# Bad arguments: what is wrong in one line on standard error, then a line
# pointing to --help, exit status 2, nothing measured, so nothing on standard
# output. Each case: the arguments joined by '|', then the start of the
# message. A run larger than the documented limit is one, however far beyond
# it; so are an option given twice and two outputs naming one file, however
# spelled.
file(WRITE ${WORK_DIR}/accuracy_same.csv "")
file(REMOVE ${WORK_DIR}/accuracy_same_symbolic.svg ${WORK_DIR}/accuracy_same_hard.svg)
file(CREATE_LINK ${WORK_DIR}/accuracy_same.csv ${WORK_DIR}/accuracy_same_symbolic.svg SYMBOLIC)
file(CREATE_LINK ${WORK_DIR}/accuracy_same.csv ${WORK_DIR}/accuracy_same_hard.svg)
set(same_file "--csv '[^']*' and --plot '[^']*' name the same file\n")
set(limit "the run would measure more than 2\\^36 = 68719476736 inputs, the most one run measures")
string(REPEAT "x" 1000 long_token)
string(SUBSTRING "${long_token}" 0 60 first_sixty)
string(SUBSTRING "--${long_token}" 0 60 option_first_sixty)
set(bad_arguments
    "2|1|10"                  "empty range: LO 2 is above HI 1"
    "-1|2|10"                 "LO must be a positive finite binary64 number, not '-1'"
    "0|2|10"                  "LO must be a positive finite binary64 number, not '0'"
    "1|inf|10"                "HI must be a positive finite binary64 number, not 'inf'"
    "1|abc|10"                "HI: 'abc' is not a number"
    "1|1e999|10"              "HI must be a positive finite binary64 number, not '1e999'"
    "1|2|0"                   "COUNT must be a whole number from 1 to [0-9]+, not '0'"
    "1|2|-5"                  "COUNT must be a whole number from 1 to [0-9]+, not '-5'"
    "1|2|2.5"                 "COUNT must be a whole number from 1 to [0-9]+, not '2.5'"
    "1|2|many"                "COUNT must be a whole number from 1 to [0-9]+, not 'many'"
    "1|2"                     "expected LO HI COUNT or --suite NAME"
    "--suite|nope"            "unknown suite 'nope' \\(known: standard, long, worst\\)"
    "--suite|standard|1|2|3"  "give either LO HI COUNT or --suite NAME, not both"
    "1|2|10|--frobnicate|1"   "unknown option '--frobnicate'"
    "1|2|10|--${long_token}"  "unknown option '${option_first_sixty}'\\.\\.\\. \\(1002 bytes\\)\n"
    "1|2|${long_token}"       "COUNT must be a whole number from 1 to [0-9]+, not '${first_sixty}'\\.\\.\\. \\(1000 bytes\\)\n"
    "1|2|10|--threads|0"      "--threads must be a whole number from 1 to 4096, not '0'"
    "1|2|10|--jobs|0"         "--jobs must be a whole number from 1 to 4096, not '0'"
    "1|2|10|--jobs|-2"        "--jobs must be a whole number from 1 to 4096, not '-2'"
    "1|2|10|--jobs|two"       "--jobs must be a whole number from 1 to 4096, not 'two'"
    "1|2|10|--jobs|1.5"       "--jobs must be a whole number from 1 to 4096, not '1.5'"
    "1|2|10|--jobs|4097"      "--jobs must be a whole number from 1 to 4096, not '4097'"
    "1|2|10|--jobs|1e300"     "--jobs must be a whole number from 1 to 4096, not '1e300'"
    "1|2|10|--jobs"           "--jobs needs a value"
    "1|2|10|--jobs|2|--threads|2" "--threads given after --jobs, the same option\n"
    "1|2|10|--csv|a.csv|--csv|b.csv" "--csv given twice\n"
    "1|2|10|--plot|a.svg|--plot|a.svg" "--plot given twice\n"
    "--suite|worst|--suite|long" "--suite given twice\n"
    "1|2|10|--verbose|--verbose" "--verbose given twice\n"
    "1|2|10|--csv|${WORK_DIR}/same.svg|--plot|${WORK_DIR}/same.svg" "${same_file}"
    "1|2|10|--csv|${WORK_DIR}/same.svg|--plot|${WORK_DIR}//./same.svg" "${same_file}"
    "1|2|10|--csv|${WORK_DIR}/accuracy_directory.svg/../same.svg|--plot|${WORK_DIR}/same.svg" "${same_file}"
    "1|2|10|--csv|${WORK_DIR}/accuracy_same.csv|--plot|${WORK_DIR}/accuracy_same_symbolic.svg" "${same_file}"
    "1|2|10|--csv|${WORK_DIR}/accuracy_same.csv|--plot|${WORK_DIR}/accuracy_same_hard.svg" "${same_file}"
    "1|2|10|--|--verbose"     "expected LO HI COUNT or --suite NAME"
    "1|2|10|--seed|-1"        "--seed must be a whole number from 0 to [0-9]+, not '-1'"
    "1|2|10|--scale|0"        "--scale must be a positive finite binary64 number, not '0'"
    "1|2|10|--plot|errors.pdf" "--plot FILE must end in .svg or .png, not 'errors.pdf'"
    "1|2|10|--seed"           "--seed needs a value"
    "1|2|10|--rounding|sideways" "--rounding must be nearest, upward, downward or toward-zero, not 'sideways'"
    "1e-400|2|10"             "LO: '1e-400' is below the smallest binary64 value, 2\\^-1074, and would round to zero"
    "1|2|1 0"                 "COUNT must be a whole number from 1 to 68719476736, not '1 0'"
    "1|2|68719476737"         "COUNT must be a whole number from 1 to 68719476736, not '68719476737'"
    "1|2|1e300"               "COUNT must be a whole number from 1 to 68719476736, not '1e300'"
    "1|2|1000|--scale|1e300"  "${limit}"
    "1|2|1000|--scale|0x1p37" "${limit}"
    "--suite|standard|--scale|0x1p37" "${limit}"
    "--suite|long|--scale|1e300"      "${limit}")
split_pairs(bad_arguments joined_arguments messages)
foreach(joined message IN ZIP_LISTS joined_arguments messages)
    string(REPLACE "|" ";" arguments "${joined}")
    run_command(PROGRAM ${ACCURACY} ARGS ${arguments} EXPECT_STATUS 2
        EXPECT_ERR "^extlog-accuracy: ${message}" "^[^\n]*\ntry 'extlog-accuracy --help'\n$" OUTPUT_TO out)
    if(NOT out STREQUAL "")
        message(FATAL_ERROR "extlog-accuracy ${arguments}: printed on standard output:\n${out}")
    endif()
endforeach()
# Output files that cannot be opened, found before the run: the message
# alone, exit status 3, nothing on standard output.
set(cannot_open
    "1|2|10|--csv|${WORK_DIR}/no_such_directory/a.csv" "'[^']*/a.csv': No such file or directory"
    "1|2|10|--plot|${WORK_DIR}/no_such_directory/a.svg" "'[^']*/a.svg': No such file or directory"
    "1|2|10|--plot|${WORK_DIR}/accuracy_directory.svg" "'[^']*/accuracy_directory.svg': Is a directory"
    "1|2|10|--csv|${WORK_DIR}/accuracy_refused.csv|--plot|${WORK_DIR}/no_such_directory/a.svg"
                              "'[^']*/a.svg': No such file or directory")
split_pairs(cannot_open joined_arguments messages)
foreach(joined message IN ZIP_LISTS joined_arguments messages)
    string(REPLACE "|" ";" arguments "${joined}")
    run_command(PROGRAM ${ACCURACY} ARGS ${arguments} EXPECT_STATUS 3
        EXPECT_OUT "^$" EXPECT_ERR "^extlog-accuracy: cannot write ${message}\n$")
endforeach()
# The CSV of the last run, refused for its plot, is not left behind, even under
# its temporary name.
file(GLOB left ${WORK_DIR}/accuracy_refused.csv*)
if(left)
    message(FATAL_ERROR "a run refused before its work left ${left}")
endif()

# An empty file name (which run_command's ARGS would drop) is no file name.
foreach(option --csv --plot)
    execute_process(COMMAND ${ACCURACY} 1 2 10 ${option} "" RESULT_VARIABLE status OUTPUT_VARIABLE out
        ERROR_VARIABLE err)
    if(NOT status EQUAL 2 OR NOT out STREQUAL "" OR NOT err MATCHES "^extlog-accuracy: ${option} needs a file name")
        message(FATAL_ERROR "extlog-accuracy 1 2 10 ${option} '': status ${status}\n${out}${err}")
    endif()
endforeach()

run_command(PROGRAM ${ACCURACY} ARGS 1 2 10 --version EXPECT_STATUS 0 EXPECT_OUT "^extlog-accuracy ${VERSION}\n$"
    EXPECT_ERR "^$")

# --help, on standard output, lists every option the command takes, each
# where a line starts (after the command's name in the synopsis) or after
# another name of it; every option it names is one (none refused as unknown).
set(every_option --suite --jobs --threads --seed --scale --csv --plot --rounding --verbose --help -h --version --)
run_command(PROGRAM ${ACCURACY} ARGS --help EXPECT_STATUS 0 EXPECT_OUT "^usage: extlog-accuracy " EXPECT_ERR "^$"
    OUTPUT_TO help)
foreach(option IN LISTS every_option)
    if(NOT help MATCHES "\n  (-[-a-z]+( N)?, )?${option}[ ,\n]" AND NOT help MATCHES "\n +extlog-accuracy ${option} ")
        message(FATAL_ERROR "extlog-accuracy --help does not list ${option}:\n${help}")
    endif()
endforeach()
string(REGEX MATCHALL " --[a-z]+" named "${help}")
list(TRANSFORM named STRIP)
list(REMOVE_DUPLICATES named)
foreach(option IN LISTS named)
    execute_process(COMMAND ${ACCURACY} ${option} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
    if(err MATCHES "unknown option")
        message(FATAL_ERROR "extlog-accuracy --help names ${option}, which it refuses:\n${err}")
    endif()
endforeach()

# --help names every column of the report's table as the table heads it
# (max abs, max rel, high, ulps, ...), where it says what each holds.
run_command(PROGRAM ${ACCURACY} ARGS 1 2 10 EXPECT_STATUS 0 OUTPUT_TO table)
string(REGEX MATCH "^[^\n]*" table_head "${table}")
string(REGEX REPLACE "  +" ";" columns "${table_head}")
foreach(column IN LISTS columns)
    string(FIND "${help}" "${column}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "extlog-accuracy --help does not explain the column '${column}':\n${help}")
    endif()
endforeach()

# A run over two binades: the table row, the summary as the last line, and
# one CSV row for the range. Blanks around the arguments are ignored on
# either side alike.
set(hex "0x[0-9a-f.]+p[-+][0-9]+")
run_command(PROGRAM ${ACCURACY} ARGS " 0x1p-3" "8 " " 3000 " --threads 3 --csv ${WORK_DIR}/accuracy_one.csv
    EXPECT_STATUS 0
    EXPECT_OUT "\n\\[0x1p-3, 8\\] +3000 +2\\^-[0-9.]+ +${hex} +2\\^-[0-9.]+ +${hex} +[0-9.e+]+ +${hex}\n"
               "\nmax abs error 2\\^-[0-9.]+ at ${hex}, max rel error 2\\^-[0-9.]+ at ${hex}, 3000 inputs\n$")
file(STRINGS ${WORK_DIR}/accuracy_one.csv rows)
list(LENGTH rows row_count)
list(GET rows 1 row)
if(NOT row_count EQUAL 2 OR NOT row MATCHES "^\"\\[0x1p-3, 8\\]\",encoding,0x1p-3,0x1p\\+3,3000,")
    message(FATAL_ERROR "accuracy_one.csv: expected a header and one row for [0x1p-3, 8]:\n${rows}")
endif()

# --csv -: the CSV, and nothing else, on standard output; the report, its
# summary last, on standard error.
run_command(PROGRAM ${ACCURACY} ARGS --csv - 1 2 1000 EXPECT_STATUS 0
    EXPECT_OUT "^range,sampling,[^\n]*\n\"\\[1, 2\\]\",encoding,0x1p\\+0,0x1p\\+1,1000,[^\n]*\n$"
    EXPECT_ERR "^range +inputs [^\n]*\n\\[1, 2\\] +1000 [^\n]*\nmax abs error [^\n]*, 1000 inputs\n$")

# A count beyond the values in the range measures each of them once: 1 exact
# gives no error at all, and 1 + 16 ulps is the last.
run_command(PROGRAM ${ACCURACY} ARGS 1 0x1.0000000000010p+0 1000 EXPECT_STATUS 0
    EXPECT_OUT "\n\\[1, 0x1\\.0000000000010p\\+0\\] +17 "
               "\nmax abs error 2\\^-[0-9.]+ at 0x1\\.0+[1-9a-f]p\\+0, max rel error [^\n]*, 17 inputs\n$")

# --rounding: __log__D called rounding upward, downward or toward zero errs
# beyond the round-to-nearest bound of 2^-70 on (1/2, 2), a bound not checked
# there (exit status 0); nearest is the default.
foreach(direction upward downward toward-zero)
    run_command(PROGRAM ${ACCURACY} ARGS 0.5 2 20000 --rounding ${direction} EXPECT_STATUS 0
        EXPECT_OUT "\nmax abs error 2\\^-69\\.[0-9]+ at ${hex}, max rel error [^\n]*, 20000 inputs\n$")
endforeach()
run_command(PROGRAM ${ACCURACY} ARGS 0.5 2 20000 EXPECT_STATUS 0 OUTPUT_TO nearest_by_default)
run_command(PROGRAM ${ACCURACY} ARGS 0.5 2 20000 --rounding nearest EXPECT_STATUS 0 OUTPUT_TO nearest_by_name)
if(NOT nearest_by_default STREQUAL nearest_by_name OR NOT nearest_by_name MATCHES "max abs error 2\\^-7[0-9]\\.")
    message(FATAL_ERROR "--rounding nearest:\n${nearest_by_name}\n--- without --rounding:\n${nearest_by_default}")
endif()

# The number of threads, as --verbose tells it: by default one per CPU the
# command may run on, as nproc counts them (without OMP_NUM_THREADS, which it
# would obey) under the same taskset, if there is one; --jobs N or
# --threads N whatever the CPUs. Each case: the taskset prefix, if any, and
# the arguments joined by '|', then the expected count (nproc: nproc's). A
# taskset of CPUs this test may not use is skipped.
unset(ENV{OMP_NUM_THREADS})
unset(ENV{OMP_THREAD_LIMIT})
set(thread_counts "1|2|10" nproc "1|2|10|--jobs|3" 3 "1|2|10|--threads|2" 2)
find_program(TASKSET taskset)
if(TASKSET)
    list(APPEND thread_counts "${TASKSET}|-c|0|1|2|10" nproc "${TASKSET}|-c|0-1|1|2|10" nproc
                              "${TASKSET}|-c|0|1|2|10|--jobs|5" 5)
endif()
split_pairs(thread_counts joined_cases expected_counts)
foreach(joined expected IN ZIP_LISTS joined_cases expected_counts)
    string(REPLACE "|" ";" arguments "${joined}")
    set(prefix)
    if(joined MATCHES "taskset")
        list(SUBLIST arguments 0 3 prefix)
        list(REMOVE_AT arguments 0 1 2)
    endif()
    execute_process(COMMAND ${prefix} nproc RESULT_VARIABLE nproc_status OUTPUT_VARIABLE cpus
        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT nproc_status EQUAL 0)
        continue()
    endif()
    if(expected STREQUAL "nproc")
        set(expected ${cpus})
    endif()
    execute_process(COMMAND ${prefix} ${ACCURACY} ${arguments} --verbose RESULT_VARIABLE status
        OUTPUT_QUIET ERROR_VARIABLE err)
    if(NOT status EQUAL 0 OR NOT expected MATCHES "^[1-9][0-9]*$"
       OR NOT err MATCHES "^extlog-accuracy: 10 inputs in 1 range on ${expected} threads?\n$")
        message(FATAL_ERROR "${prefix} extlog-accuracy ${arguments}: expected ${expected} threads, "
                            "status ${status}:\n${err}")
    endif()
endforeach()

# The standard suite at a small scale, and a range of several chunks: the
# same table and CSV on 1 thread and on 7, another for another --seed.
foreach(case "--threads;1;1" "--jobs;7;1" "--jobs;7;2")
    list(GET case 0 option)
    list(GET case 1 threads)
    list(GET case 2 key)
    run_command(PROGRAM ${ACCURACY} ARGS --suite standard --scale 0.01 ${option} ${threads} --seed ${key}
                      --csv ${WORK_DIR}/accuracy_suite_${threads}_${key}.csv
        EXPECT_STATUS 0 OUTPUT_TO suite_out_${threads}_${key})
    run_command(PROGRAM ${ACCURACY} ARGS 0.5 2 150000 ${option} ${threads} --seed ${key}
        EXPECT_STATUS 0 OUTPUT_TO range_out_${threads}_${key})
    file(READ ${WORK_DIR}/accuracy_suite_${threads}_${key}.csv suite_csv_${threads}_${key})
endforeach()
foreach(result suite_out range_out suite_csv)
    if(NOT ${result}_1_1 STREQUAL ${result}_7_1)
        message(FATAL_ERROR
            "${result} differs between 1 and 7 threads:\n${${result}_1_1}\n--- 7 threads:\n${${result}_7_1}")
    endif()
    if(${result}_7_1 STREQUAL ${result}_7_2)
        message(FATAL_ERROR "${result} is the same for --seed 1 and --seed 2")
    endif()
endforeach()

# The plot, drawn by gnuplot, names both panels and the bounds.
file(REMOVE ${WORK_DIR}/accuracy_plot.svg)
run_command(PROGRAM ${ACCURACY} ARGS 0.25 4 2000 --plot ${WORK_DIR}/accuracy_plot.svg EXPECT_STATUS 0
    EXPECT_ERR "^$")
file(READ ${WORK_DIR}/accuracy_plot.svg svg)
foreach(text "<svg" "over all of x" "on \\(1/2, 2\\)" "absolute bound" "relative bound")
    if(NOT svg MATCHES "${text}")
        message(FATAL_ERROR "accuracy_plot.svg lacks '${text}'")
    endif()
endforeach()

# Plot file names that gnuplot would read as syntax: each one, and nothing
# else (no temporary file), is written, run from an empty directory where a
# command slipped in through the name would leave its mark; no private
# directory is left over. A run this small leaves curves empty (nothing below
# 1), which gnuplot must not be asked to draw: it would warn.
set(plot_dir ${WORK_DIR}/accuracy_plots)
foreach(name "x'; system('touch pwned'); set output 'y.svg" "it's.svg" "a\"quote\".svg" "new\nline.svg"
             "\$(touch pwned).svg" "a plot.png")
    file(REMOVE_RECURSE ${plot_dir})
    file(MAKE_DIRECTORY ${plot_dir})
    run_command(PROGRAM ${ACCURACY} ARGS 1 2 100 --plot "${plot_dir}/${name}" WORKING_DIRECTORY ${plot_dir}
        EXPECT_STATUS 0 EXPECT_ERR "^$")
    file(GLOB written RELATIVE ${plot_dir} ${plot_dir}/*)
    file(GLOB left_over $ENV{TMPDIR}/*)
    if(NOT written STREQUAL name OR left_over)
        message(FATAL_ERROR "--plot '${name}' left '${written}' in its directory and '${left_over}' in TMPDIR")
    endif()
    file(READ "${plot_dir}/${name}" image HEX LIMIT 4)
    if(NOT image MATCHES "^(3c3f786d|3c737667|89504e47)")  # <?xm, <svg, or PNG's signature
        message(FATAL_ERROR "--plot '${name}': not an SVG or a PNG: ${image}")
    endif()
endforeach()

# Outputs that cannot be written: the message names which and why, exit
# status 3, also over the contract's 1.
set(full "No space left on device\n")
run_command(PROGRAM ${ACCURACY} ARGS 1 2 100 --csv /dev/full EXPECT_STATUS 3
    EXPECT_ERR "^extlog-accuracy: cannot write '/dev/full': ${full}$")
run_command(PROGRAM ${ACCURACY} ARGS 1 2 100 OUTPUT_FILE /dev/full EXPECT_STATUS 3
    EXPECT_ERR "^extlog-accuracy: cannot write standard output: ${full}$")
run_command(PROGRAM ${ACCURACY} ARGS --help OUTPUT_FILE /dev/full EXPECT_STATUS 3
    EXPECT_ERR "^extlog-accuracy: cannot write standard output: ${full}$")
run_command(PROGRAM ${FAULTY_ACCURACY} ARGS 1 2 100 OUTPUT_FILE /dev/full EXPECT_STATUS 3
    EXPECT_ERR "^extlog-accuracy: cannot write standard output: ${full}$")

# A new output file gets the permissions a plain creation gives it (under
# umask 027 here, those of the file touch makes), a replaced one keeps its
# own.
set(permissions_dir ${WORK_DIR}/accuracy_permissions)
file(REMOVE_RECURSE ${permissions_dir})
file(MAKE_DIRECTORY ${permissions_dir})
file(WRITE ${permissions_dir}/replaced.csv "")
file(CHMOD ${permissions_dir}/replaced.csv PERMISSIONS OWNER_READ OWNER_WRITE WORLD_READ)
execute_process(COMMAND sh -c "umask 027 && touch touched && exec \"$0\" \"$@\"" ${ACCURACY} 1 2 10
                        --csv new.csv --plot replaced.csv.svg
    WORKING_DIRECTORY ${permissions_dir} RESULT_VARIABLE status OUTPUT_QUIET)
execute_process(COMMAND sh -c "umask 027 && exec \"$0\" \"$@\"" ${ACCURACY} 1 2 10 --csv replaced.csv
    WORKING_DIRECTORY ${permissions_dir} RESULT_VARIABLE replaced_status OUTPUT_QUIET)
execute_process(COMMAND stat -c "%n %a" touched new.csv replaced.csv.svg replaced.csv
    WORKING_DIRECTORY ${permissions_dir} OUTPUT_VARIABLE modes)
file(READ ${permissions_dir}/replaced.csv replaced)
if(NOT status EQUAL 0 OR NOT replaced_status EQUAL 0 OR NOT replaced MATCHES "^range,"
   OR NOT modes STREQUAL "touched 640\nnew.csv 640\nreplaced.csv.svg 640\nreplaced.csv 604\n")
    message(FATAL_ERROR "output permissions (statuses ${status}, ${replaced_status}), expected 640 as touched's "
                        "and 604 kept:\n${modes}")
endif()

# A run ended by SIGTERM or SIGKILL leaves its outputs' names as they were:
# no CSV or plot where there was none, the old CSV where there was one, and
# no other file. Where the directory takes no unnamed file (as --verbose
# says; ext4, XFS, Btrfs and tmpfs all do), a SIGKILL may leave a temporary
# file under its .partial-XXXXXX name, and nothing else. (timeout exits 124
# when it sent SIGTERM, and ends by SIGKILL, 137 to the shell, when it sent
# that; it kills the command 10 s later if SIGTERM did not end it.)
set(interrupted_dir ${WORK_DIR}/accuracy_interrupted)
execute_process(COMMAND stat -f -c %T ${WORK_DIR} OUTPUT_VARIABLE file_system OUTPUT_STRIP_TRAILING_WHITESPACE)
foreach(case "TERM;124;new" "TERM;124;old" "KILL;137;new" "KILL;137;old")
    list(GET case 0 signal)
    list(GET case 1 expected_status)
    list(GET case 2 age)
    set(old_csv "")
    if(age STREQUAL "old")
        set(old_csv "an earlier run's CSV\n")
    endif()
    file(REMOVE_RECURSE ${interrupted_dir})
    file(MAKE_DIRECTORY ${interrupted_dir})
    set(before "")
    if(old_csv)
        file(WRITE ${interrupted_dir}/errors.csv "${old_csv}")
        set(before errors.csv)
    endif()
    execute_process(COMMAND sh -c "\"$0\" \"$@\"; echo \"status $?\"" timeout -k 10 -s ${signal} 1
                            ${ACCURACY} 1 2 1e9 --threads 1 --verbose
                            --csv ${interrupted_dir}/errors.csv --plot ${interrupted_dir}/errors.svg
        OUTPUT_VARIABLE status ERROR_VARIABLE err)
    file(GLOB left RELATIVE ${interrupted_dir} ${interrupted_dir}/*)
    if(signal STREQUAL "KILL" AND err MATCHES "renamed once complete")
        list(FILTER left EXCLUDE REGEX "^errors\\.(csv|svg)\\.partial-[A-Za-z0-9]{6}$")
    endif()
    set(csv_now "")
    if(old_csv AND EXISTS ${interrupted_dir}/errors.csv)
        file(READ ${interrupted_dir}/errors.csv csv_now)
    endif()
    if(NOT status STREQUAL "status ${expected_status}\n" OR NOT left STREQUAL before OR NOT csv_now STREQUAL old_csv
       OR NOT err MATCHES "errors.csv' written (unnamed|as '[^']*errors.csv.partial-[A-Za-z0-9]+')"
       OR (file_system MATCHES "^(ext2/ext3|xfs|btrfs|tmpfs)$" AND NOT err MATCHES "errors.csv' written unnamed"))
        message(FATAL_ERROR "extlog-accuracy ended by SIG${signal} (timeout's ${status}) left '${left}', "
                            "the CSV now '${csv_now}', in a directory on ${file_system}:\n${err}")
    endif()
endforeach()

# A signal that ends the command while gnuplot runs (here a stand-in found
# first on PATH, that starts an image, then signals the command alone and
# waits): gnuplot ended with it, its private directory gone from TMPDIR, no
# plot, and the command ended by that signal (its status, as the shell sees
# it, 128 + the signal's number).
set(slow_dir ${WORK_DIR}/accuracy_slow_gnuplot)
file(REMOVE_RECURSE ${slow_dir})
file(MAKE_DIRECTORY ${slow_dir}/bin ${slow_dir}/tmp ${slow_dir}/plots)
file(WRITE ${slow_dir}/bin/gnuplot "#!/bin/sh\necho $$ > '${slow_dir}/pid'\necho '<svg' > plot.svg\n"
                                   "kill -s \"$EXTLOG_TEST_SIGNAL\" $PPID\nexec sleep 60\n")
file(CHMOD ${slow_dir}/bin/gnuplot PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(path $ENV{PATH})
set(tmpdir $ENV{TMPDIR})
set(ENV{PATH} "${slow_dir}/bin:${path}")
set(ENV{TMPDIR} ${slow_dir}/tmp)
foreach(case "INT;130" "TERM;143")
    list(GET case 0 signal)
    list(GET case 1 expected_status)
    file(REMOVE ${slow_dir}/pid)
    set(ENV{EXTLOG_TEST_SIGNAL} ${signal})
    execute_process(COMMAND sh -c "\"$0\" \"$@\"; echo \"status $?\"" ${ACCURACY} 1 2 100
                            --plot ${slow_dir}/plots/errors.svg
        OUTPUT_VARIABLE out ERROR_VARIABLE err)
    file(GLOB left ${slow_dir}/tmp/* ${slow_dir}/plots/*)
    set(gnuplot_pid 0)
    if(EXISTS ${slow_dir}/pid)
        file(STRINGS ${slow_dir}/pid gnuplot_pid)
    endif()
    execute_process(COMMAND kill -0 ${gnuplot_pid} RESULT_VARIABLE gnuplot_gone OUTPUT_QUIET ERROR_QUIET)
    if(NOT out MATCHES "status ${expected_status}\n$" OR left OR gnuplot_pid EQUAL 0 OR gnuplot_gone EQUAL 0)
        message(FATAL_ERROR "SIG${signal} while gnuplot (pid ${gnuplot_pid}, gone: ${gnuplot_gone}) ran: "
                            "left '${left}'\n${out}${err}")
    endif()
endforeach()
set(ENV{PATH} "${path}")
set(ENV{TMPDIR} ${tmpdir})
unset(ENV{EXTLOG_TEST_SIGNAL})

# The progress line, on a terminal: script(1) runs the command on a
# pseudo-terminal (stty -onlcr keeps its newlines as written, -echo and an
# empty standard input keep anything but the command's output off it). The line up to
# the first newline, read as a terminal shows it (\r back to the start of the
# line, ESC [K erasing from the cursor to its end, any other character
# written over the one under the cursor): after each rewrite the line shows
# that rewrite's text and no character of an earlier one, although some are
# shorter than the one before (999.9k inputs to 1.0M, the last line of the
# run's time). Then a run ended by SIGINT and by SIGTERM while the line is
# open: the line ended by a newline before the command ends.
find_program(SCRIPT script REQUIRED)  # (Debian's bsdutils, which every system has)
string(ASCII 27 escape)
execute_process(COMMAND ${SCRIPT} -qec "stty -onlcr -echo; exec '${ACCURACY}' 1 2 1100000 --threads 2" /dev/null
    INPUT_FILE /dev/null RESULT_VARIABLE status OUTPUT_VARIABLE shown)
string(FIND "${shown}" "\n" line_end)
string(SUBSTRING "${shown}" 0 ${line_end} first_line)
# (As lists: each erasure marked by a tab first, and the brackets of the bar
# made parentheses, since a CMake list does not split within brackets.)
string(REPLACE "${escape}[K" "\t" marked "${first_line}")
string(FIND "${marked}" "${escape}" other_control)
if(NOT other_control EQUAL -1)
    message(FATAL_ERROR "the progress line holds another control sequence than ESC [K:\n${first_line}")
endif()
string(REPLACE "[" "(" marked "${marked}")
string(REPLACE "]" ")" marked "${marked}")
string(REPLACE "\r" ";" rewrites "${marked}")
list(REMOVE_ITEM rewrites "")
set(line "")
set(longer_before 0)
set(shortened 0)
foreach(rewrite IN LISTS rewrites)
    set(cursor 0)
    set(text "")
    set(rest "${rewrite}")
    while(NOT rest STREQUAL "")
        # The text up to the next erasure (or the end), written at the cursor.
        string(FIND "${rest}" "\t" erasure)
        if(erasure EQUAL -1)
            set(piece "${rest}")
            set(rest "")
        else()
            string(SUBSTRING "${rest}" 0 ${erasure} piece)
            math(EXPR after_erasure "${erasure} + 1")
            string(SUBSTRING "${rest}" ${after_erasure} -1 rest)
        endif()
        string(LENGTH "${piece}" width)
        string(SUBSTRING "${line}" 0 ${cursor} before)
        math(EXPR cursor "${cursor} + ${width}")
        string(LENGTH "${line}" line_width)
        set(after "")
        if(cursor LESS line_width)
            string(SUBSTRING "${line}" ${cursor} -1 after)
        endif()
        set(line "${before}${piece}${after}")
        string(APPEND text "${piece}")
        if(NOT erasure EQUAL -1)
            string(SUBSTRING "${line}" 0 ${cursor} line)
        endif()
    endwhile()
    if(NOT line STREQUAL text)
        message(FATAL_ERROR "the progress line shows '${line}' after '${text}' was written over an earlier line")
    endif()
    string(LENGTH "${text}" width)
    if(width LESS longer_before)
        math(EXPR shortened "${shortened} + 1")
    endif()
    set(longer_before ${width})
endforeach()
list(LENGTH rewrites rewrite_count)
if(NOT status EQUAL 0 OR rewrite_count LESS 3 OR shortened EQUAL 0
   OR NOT line MATCHES "^1\\.1M inputs in [0-9]+m[0-9][0-9]s, [0-9.]+[kM]?/s$")
    message(FATAL_ERROR "on a terminal (status ${status}): ${rewrite_count} rewrites of the progress line, "
                        "${shortened} shorter than the one before, the last showing '${line}':\n${shown}")
endif()
foreach(case "INT;130" "TERM;143")
    list(GET case 0 signal)
    list(GET case 1 expected_status)
    execute_process(COMMAND ${SCRIPT} -qec "stty -onlcr -echo; timeout --preserve-status -s ${signal} 1 '${ACCURACY}' 1 2 1e9 --threads 1; echo \"status $?\"" /dev/null
        INPUT_FILE /dev/null OUTPUT_VARIABLE shown)
    if(NOT shown MATCHES "^\r\\[[^\n]*\r\\[[^\r\n]* left${escape}\\[K\nstatus ${expected_status}\n$")
        message(FATAL_ERROR "SIG${signal} while the progress line was shown: the line not ended by a newline "
                            "before the command ended with ${expected_status}:\n${shown}")
    endif()
endforeach()

# Against a __log__D that breaks the contract: the failures named before the
# summary, which stays the last line, and exit status 1.
run_command(PROGRAM ${FAULTY_ACCURACY} ARGS 1 2 1000 EXPECT_STATUS 1
    EXPECT_OUT "\nFAIL \\[1, 2\\]: [0-9]+ of 1000 inputs break the accuracy contract, the first at x = ${hex}\n"
               "\nmax abs error 2\\^-[0-9.]+ at ${hex}, max rel error 2\\^-[0-9.]+ at ${hex}, 1000 inputs\n$")

# The worst-case suite, small: every range, then the gaps to the proven
# bounds, before the summary.
run_command(PROGRAM ${ACCURACY} ARGS --suite worst --scale 0.001 EXPECT_STATUS 0
    EXPECT_OUT "\nj = 0, 185 <= \\|k\\| <= 369, d just below 2\\^-8 +20000 "
               "\nworst absolute error 2\\^-[0-9.]+ at ${hex}: [0-9.]+ bits below the proven 2\\^-70\\.21\n"
               "\nworst relative error 2\\^-[0-9.]+ at ${hex}: [0-9.]+ bits below the proven 2\\^-62\\.36\n"
               "\nworst absolute error beyond \\|ln x\\| = 256 2\\^-44 \\+ 2\\^-[0-9.]+ at ${hex}: -?[0-9.]+ bits below "
               "the proven 2\\^-44 \\+ 2\\^-69\\.31 in what lies above 2\\^-44\n"
               "\nmax abs error [^\n]*, 156049 inputs\n$")
