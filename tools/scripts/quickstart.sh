#!/usr/bin/env bash
# Builds extlog on a Debian machine, installing the Debian packages it needs
# when they are missing (as root, or through sudo), then
#   tools/scripts/quickstart.sh extlog   runs the extlog command on its built-in inputs
#   tools/scripts/quickstart.sh test     runs the whole test suite
#   tools/scripts/quickstart.sh long [CTEST ARGUMENTS]
#                                        runs the long tier (ctest --preset long, one
#                                        test at a time, each on every core), with Coq
#                                        for the re-check of the proof
set -euo pipefail
cd "$(dirname "$0")/../.."

build_packages=(cmake g++ make pkg-config libmpfr-dev libgtest-dev)
test_packages=("${build_packages[@]}" sollya gappa gnuplot-nox help2man groff-base)
case "${1:-}" in
  extlog) tools/scripts/ensure_packages.sh "${build_packages[@]}" ;;
  test)   tools/scripts/ensure_packages.sh "${test_packages[@]}" ;;
  long)   tools/scripts/ensure_packages.sh "${test_packages[@]}" coq libcoq-gappa ;;
  *) echo "usage: tools/scripts/quickstart.sh extlog|test|long [CTEST ARGUMENTS]" >&2; exit 2 ;;
esac

jobs=$(nproc)
cmake --preset release >/dev/null
case "$1" in
  extlog) cmake --build --preset release -j "$jobs" --target extlog_command
          build/release/tools/extlog ;;
  test)   cmake --build --preset release -j "$jobs"
          ctest --preset release -j "$jobs" ;;
  long)   cmake --build --preset release -j "$jobs"
          ctest --preset long "${@:2}" ;;
esac
