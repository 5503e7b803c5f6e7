# tools/scripts/ensure_packages.sh against stand-ins for dpkg-query, apt-get
# and sudo that install nothing: it prints one line per missing package and
# nothing of apt-get's 300 lines, which go to its log; when apt-get fails,
# it exits 1 with the end of the log on standard error. SCRIPT is the
# script, WORK_DIR a scratch directory.

include(${CMAKE_CURRENT_LIST_DIR}/run_command.cmake)

set(fake ${WORK_DIR}/ensure_packages_fake)
file(REMOVE_RECURSE ${fake})
# "missing-..." packages are missing, every other one is installed; apt-get
# prints 300 lines, and fails for a package named "missing-broken".
file(WRITE ${fake}/dpkg-query "#!/bin/sh\ncase \"$*\" in *missing-*) exit 1 ;; *) echo 'install ok installed' ;; esac\n")
file(WRITE ${fake}/apt-get "#!/bin/sh\nfor i in $(seq 300); do echo \"Unpacking $i ...\"; done\n"
                           "case \"$*\" in *missing-broken*) echo 'E: Unable to locate package' >&2; exit 100 ;; esac\n")
file(WRITE ${fake}/sudo "#!/bin/sh\nexec \"$@\"\n")
file(CHMOD ${fake}/dpkg-query ${fake}/apt-get ${fake}/sudo PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(ENV{PATH} "${fake}:$ENV{PATH}")
set(ENV{EXTLOG_PACKAGES_LOG} ${fake}/packages.log)

run_command(PROGRAM ${SCRIPT} ARGS cmake missing-a g++ missing-b EXPECT_STATUS 0 OUTPUT_TO out EXPECT_ERR "^$")
set(line "installing Debian package missing-([ab]) \\(apt-get's output: [^\n]*/packages.log\\)\n")
if(NOT out MATCHES "^${line}${line}$" OR NOT CMAKE_MATCH_1 STREQUAL "a" OR NOT CMAKE_MATCH_2 STREQUAL "b")
    message(FATAL_ERROR "expected one line for each of missing-a and missing-b, and nothing else:\n${out}")
endif()
file(STRINGS ${fake}/packages.log logged REGEX "^Unpacking")
list(LENGTH logged logged_count)
if(NOT logged_count EQUAL 600)  # apt-get update, then apt-get install
    message(FATAL_ERROR "packages.log holds ${logged_count} of apt-get's 600 lines")
endif()

run_command(PROGRAM ${SCRIPT} ARGS cmake EXPECT_STATUS 0 OUTPUT_TO out EXPECT_ERR "^$")
if(NOT out STREQUAL "")
    message(FATAL_ERROR "nothing missing, yet it printed:\n${out}")
endif()

run_command(PROGRAM ${SCRIPT} ARGS missing-broken EXPECT_STATUS 1
    EXPECT_ERR "^apt-get could not install missing-broken; the end of [^\n]*packages.log:\n(Unpacking [0-9]+ ...\n)+E: Unable to locate package\n$")
