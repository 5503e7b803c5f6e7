# The program a test runs is there: PROGRAM, as find_program found it when
# the tree was configured (NAME-NOTFOUND when it did not), must exist. Fails
# at once otherwise, naming PACKAGE, the Debian package that has it, and
# QUICKSTART, the mode of tools/scripts/quickstart.sh that installs it.

if(NOT PROGRAM OR NOT EXISTS "${PROGRAM}")
    message(FATAL_ERROR "${NAME} not found: install the Debian package ${PACKAGE} "
        "(tools/scripts/quickstart.sh ${QUICKSTART} installs it), then configure this tree again")
endif()
message("${NAME}: ${PROGRAM}")
