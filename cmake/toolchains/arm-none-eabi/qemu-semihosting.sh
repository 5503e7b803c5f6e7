#!/bin/sh
# qemu-semihosting.sh MACHINE PROGRAM [ARGUMENT...]: runs a bare-metal ARM
# program of arm-none-eabi.cmake under qemu, its output, file reads (the
# golden file, by path) and exit status through semihosting. It stops the
# program after EXTLOG_QEMU_TIMEOUT seconds (default 600), and then fails,
# so that a hang cannot hold a test run.
#   MACHINE   a board of qemu-system-arm (microbit, mps2-an385, vexpress-a9,
#             ...): the arguments go to the program through
#             -semihosting-config (a comma doubled, as qemu reads it);
#   user:CPU  qemu-arm with -cpu CPU, which serves semihosting calls from
#             the host (for Cortex-R and Cortex-A programs with newlib).
# EXTLOG_QEMU_OPTIONS, words added to qemu's own options (the plugin that
# counts instructions, for tools/scripts/baremetal_cost.sh). A semihosting
# command line splits at spaces: an argument with spaces reaches the program
# as several.
set -u
machine=$1 program=$2
shift 2
limit=${EXTLOG_QEMU_TIMEOUT:-600}
options=${EXTLOG_QEMU_OPTIONS:-}
case "$machine" in
  user:*)
    # shellcheck disable=SC2086  # the options are a list of words
    timeout -k 5 "$limit" qemu-arm $options -cpu "${machine#user:}" "$program" "$@" ;;
  *)
    config=enable=on,target=native,chardev=console
    for argument in "$@"; do
      config="$config,arg=$(printf '%s' "$argument" | sed 's/,/,,/g')"
    done
    # No sound (vexpress-a9 has a PL041), display, monitor or serial port:
    # semihosting is the program's console, on standard output (qemu's own
    # default is standard error).
    # shellcheck disable=SC2086
    timeout -k 5 "$limit" qemu-system-arm $options -M "$machine" -audiodev none,id=silence -global pl041.audiodev=silence \
      -display none -monitor none -serial null -chardev stdio,id=console,signal=off -semihosting-config "$config" \
      -kernel "$program" </dev/null ;;
esac
status=$?
[ "$status" -eq 124 ] && echo "qemu-semihosting.sh: $program stopped after $limit s" >&2
exit "$status"
