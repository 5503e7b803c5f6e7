#!/usr/bin/env bash
# tools/scripts/portability_matrix.sh [PATTERN]: builds the unit with each compiler,
# flag set and architecture of the table below and checks that it returns
# the golden results bit for bit; runs only the entries whose name contains
# PATTERN when one is given. Installs the Debian packages it needs.
#
# Kinds of entry, each built with the entry's flags (C and C++) and the unit
# without the target's -ffp-contract=off, so that its source alone holds the
# line:
#   bits     x86-64: the tests of the unit's bits (label bits: the literal
#            reference, the golden file, the batch and the scalar variants,
#            the domain, flush and rounding modes, threads), the only tests
#            whose outcome the flags can change; only what they need is built
#   warnings the same tests, with everything built (the unit, the tests and
#            the tools), every warning of the strict set an error
#   suite    x86-64 under a sanitizer: the whole test suite through ctest, but
#            for the tests labelled long, Gappa's proof and its check that
#            gappa is there (no flag touches its scripts; .ci/run's own test
#            run proves them) and the standard accuracy suite (10^7 inputs
#            against MPFR; the command's own test runs it threaded, small)
#   compile  x86-64: the unit's two sources alone compiled (C++20, no link, no
#            test), at each of -O0, -O1, -O2 and -O3, or at the one level the
#            flags name: that a caller's flags build the unit (the sanitizers
#            alone and together), and that GCC splits no kernel operation
#            into narrower pieces when it optimizes (its report of one made
#            an error; at -O0 it splits the steps' selections, and speed does
#            not count there)
#   shared   x86-64, the unit a shared library through the CMake variable the
#            last column names (BUILD_SHARED_LIBS for every library of the
#            tree, extlog_SHARED_LIBS for the unit alone): everything built,
#            then the suite as above less the tests labelled proof too, which
#            link no library of the unit
#   plain    a toolchain of cmake/toolchains/: the tests that need neither
#            GoogleTest nor MPFR (golden replay, flush modes, the batch's
#            promises), run through the toolchain's emulator where it names
#            one (qemu-user, or node for WebAssembly); for i686, the last
#            column names the CPU of qemu-i386 to run them on (pentium2: no
#            SSE, as Debian's i386 baseline), natively without it
#   kernels  the same, with the batch kernels' GoogleTest tests (batch_test,
#            batch_lanes_test, kernel_boundaries_test without the literal
#            reference, which needs MPFR), GoogleTest compiled from its
#            Debian sources (EXTLOG_BUILD_KERNEL_TESTS)
#   fuzz     the libFuzzer harness: its corpus, then EXTLOG_FUZZ_SECONDS
#            (default 60) of fuzzing
#   refused  the unit's source must stop at its own #error, naming the reason
#   baremetal  32-bit ARM without an operating system
#            (cmake/toolchains/arm-none-eabi.cmake), the last column giving
#            the CPU, FPU, float ABI, C library and where qemu runs it (a
#            board of qemu-system-arm, or user:CPU for qemu-arm): the plain
#            tests through semihosting, each stopped after
#            EXTLOG_QEMU_TIMEOUT seconds (120 here), and the check that the
#            unit needs only the compiler's runtime and memcpy
#            (runtime_symbols); the flush test, which holds 5 MB, not on the
#            microbit's 16 KB of RAM
# Trees and logs go to build/port/<entry>/; a failing entry shows its log.
set -euo pipefail
cd "$(dirname "$0")/../.."
pattern=${1:-}
# shellcheck source=tools/scripts/table_rows.sh
. tools/scripts/table_rows.sh

tools/scripts/ensure_packages.sh cmake g++ make pkg-config libmpfr-dev libgtest-dev sollya gnuplot-nox clang libclang-rt-14-dev \
  googletest qemu-user g++-i686-linux-gnu g++-arm-linux-gnueabihf g++-aarch64-linux-gnu libc6-i386 lib32stdc++6 \
  g++-s390x-linux-gnu g++-riscv64-linux-gnu g++-powerpc64le-linux-gnu g++-mips-linux-gnu \
  lld wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32 libclang-rt-14-dev-wasm32 nodejs \
  g++-arm-linux-gnueabi gcc-arm-none-eabi libnewlib-arm-none-eabi libstdc++-arm-none-eabi-newlib \
  picolibc-arm-none-eabi libstdc++-arm-none-eabi-picolibc qemu-system-arm

# kind   | target                | compiler | flags                                           | refused for, shared by, bare metal on
matrix='
bits    | x86-64                | gcc   | -O0
warnings| x86-64                | gcc   | -O2 -Wall -Wextra -Wpedantic -Wconversion -Wshadow -Werror
bits    | x86-64                | gcc   | -O3 -march=native
bits    | x86-64                | gcc   | -O3 -march=native -ffp-contract=fast
bits    | x86-64                | clang | -O0
warnings| x86-64                | clang | -O2 -Wall -Wextra -Wpedantic -Wconversion -Wshadow -Werror
bits    | x86-64                | clang | -O3 -march=native
bits    | x86-64                | clang | -O3 -march=native -ffp-contract=fast
plain   | x86-64                | clang | -O3 -march=native -ffp-contract=fast -funsafe-math-optimizations
suite   | x86-64                | gcc   | -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=all
suite   | x86-64                | clang | -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=all
suite   | x86-64                | clang | -O1 -g -fsanitize=thread
compile | x86-64                | gcc   | -fsanitize=address,undefined -Wall -Wextra -Wpedantic -Wconversion -Wshadow -Werror
compile | x86-64                | gcc   | -fsanitize=address -Wall -Wextra -Wpedantic -Wconversion -Wshadow -Werror
compile | x86-64                | gcc   | -fsanitize=undefined -Wall -Wextra -Wpedantic -Wconversion -Wshadow -Werror
compile | x86-64                | clang | -fsanitize=address,undefined -Wall -Wextra -Wpedantic -Wconversion -Wshadow -Werror
compile | x86-64                | clang | -fsanitize=address -Wall -Wextra -Wpedantic -Wconversion -Wshadow -Werror
compile | x86-64                | clang | -fsanitize=undefined -Wall -Wextra -Wpedantic -Wconversion -Wshadow -Werror
compile | x86-64                | gcc   | -O2 -Werror=vector-operation-performance
compile | x86-64                | gcc   | -O3 -Werror=vector-operation-performance
compile | x86-64                | gcc   | -O3 -march=native -Werror=vector-operation-performance
shared  | x86-64                | gcc   | -O2                                             | BUILD_SHARED_LIBS
shared  | x86-64                | clang | -O2                                             | extlog_SHARED_LIBS
fuzz    | x86-64                | clang | -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=all -fsanitize=fuzzer-no-link
plain   | i686-linux-gnu        | gcc   | -O2 -msse2 -mfpmath=sse
plain   | i686-linux-gnu        | gcc   | -O3 -march=native -msse2 -mfpmath=sse -ffp-contract=fast
plain   | i686-linux-gnu        | clang | -O3 -march=native -msse2 -mfpmath=sse -ffp-contract=fast
plain   | i686-linux-gnu        | gcc   | -O2 -march=i686 -mfpmath=387 -mno-sse           | pentium2
plain   | i686-linux-gnu        | gcc   | -O3 -march=i686 -mfpmath=387 -mno-sse -ffp-contract=fast | pentium2
plain   | i686-linux-gnu        | clang | -O3 -march=i686 -mfpmath=387 -mno-sse -ffp-contract=fast | pentium2
plain   | i686-linux-gnu        | gcc   | -O0 -march=i686 -mfpmath=387 -mno-sse           | pentium2
plain   | i686-linux-gnu        | gcc   | -O2
plain   | i686-linux-gnu        | gcc   | -O2 -msse2 -mfpmath=387
plain   | arm-linux-gnueabihf   | gcc   | -O2
plain   | arm-linux-gnueabihf   | gcc   | -O3 -mfpu=neon-vfpv4 -ffp-contract=fast
plain   | arm-linux-gnueabihf   | clang | -O3 -mfpu=neon-vfpv4 -ffp-contract=fast
plain   | arm-linux-gnueabihf   | clang | -O3 -mfpu=neon-vfpv4 -ffp-contract=fast -funsafe-math-optimizations
kernels | aarch64-linux-gnu     | gcc   | -O2
plain   | aarch64-linux-gnu     | gcc   | -O3 -ffp-contract=fast
kernels | aarch64-linux-gnu     | clang | -O3 -ffp-contract=fast
plain   | aarch64-linux-gnu     | clang | -O3 -ffp-contract=fast -funsafe-math-optimizations
plain   | s390x-linux-gnu       | gcc   | -O2
plain   | s390x-linux-gnu       | gcc   | -O3 -ffp-contract=fast
plain   | riscv64-linux-gnu     | gcc   | -O2
plain   | riscv64-linux-gnu     | gcc   | -O3 -ffp-contract=fast
plain   | powerpc64le-linux-gnu | gcc   | -O2 -mcpu=power9
plain   | powerpc64le-linux-gnu | gcc   | -O3 -mcpu=power9 -ffp-contract=fast
plain   | mips-linux-gnu        | gcc   | -O2
plain   | mips-linux-gnu        | gcc   | -O3 -ffp-contract=fast
plain   | wasm32-wasi           | clang | -O2 -fno-exceptions
plain   | wasm32-wasi           | clang | -O3 -ffp-contract=fast -fno-exceptions
plain   | wasm32-wasi           | clang | -O3 -ffp-contract=fast -funsafe-math-optimizations -fno-exceptions
refused | x86-64                | gcc   | -O2 -ffast-math                                 | -ffast-math
refused | x86-64                | clang | -O2 -ffast-math                                 | -ffast-math
refused | x86-64                | gcc   | -O2 -funsafe-math-optimizations                 | -fassociative-math
refused | i686-linux-gnu        | gcc   | -O2 -msse2 -mfpmath=sse,387                     | FLT_EVAL_METHOD
refused | x86-64                | gcc   | -O2 -mfpmath=387                                | FLT_EVAL_METHOD
plain   | arm-linux-gnueabi     | gcc   | -O2 -march=armv5te
plain   | arm-linux-gnueabi     | clang | -O3 -march=armv5te -ffp-contract=fast
baremetal| arm-none-eabi        | gcc   | -O2                                             | cortex-m0 none soft picolibc microbit
baremetal| arm-none-eabi        | gcc   | -Os                                             | cortex-m0 none soft newlib-nano microbit
baremetal| arm-none-eabi        | clang | -O3 -ffp-contract=fast                          | cortex-m0 none soft newlib microbit
baremetal| arm-none-eabi        | gcc   | -O2                                             | cortex-m3 none soft picolibc mps2-an385
baremetal| arm-none-eabi        | gcc   | -O2                                             | cortex-m4 none soft newlib mps2-an386
baremetal| arm-none-eabi        | gcc   | -O2                                             | cortex-m4 fpv4-sp-d16 hard picolibc mps2-an386
baremetal| arm-none-eabi        | gcc   | -O3 -ffp-contract=fast                          | cortex-m4 fpv4-sp-d16 hard newlib mps2-an386
baremetal| arm-none-eabi        | clang | -O3 -ffp-contract=fast                          | cortex-m4 fpv4-sp-d16 hard picolibc mps2-an386
baremetal| arm-none-eabi        | gcc   | -O2                                             | cortex-m7 fpv5-d16 hard picolibc mps2-an500
baremetal| arm-none-eabi        | gcc   | -O3 -ffp-contract=fast                          | cortex-m7 fpv5-d16 hard newlib mps2-an500
baremetal| arm-none-eabi        | clang | -O3 -ffp-contract=fast -funsafe-math-optimizations | cortex-m7 fpv5-d16 hard picolibc mps2-an500
baremetal| arm-none-eabi        | gcc   | -O2                                             | cortex-m33 fpv5-sp-d16 hard picolibc mps2-an505
baremetal| arm-none-eabi        | gcc   | -O2                                             | cortex-m33 none soft newlib mps2-an505
baremetal| arm-none-eabi        | gcc   | -O2                                             | cortex-r5 vfpv3-d16 hard newlib user:cortex-r5f
baremetal| arm-none-eabi        | gcc   | -O2                                             | cortex-r5 none soft newlib-nano user:cortex-r5
baremetal| arm-none-eabi        | gcc   | -O2                                             | cortex-a9 neon hard picolibc vexpress-a9
baremetal| arm-none-eabi        | clang | -O3 -ffp-contract=fast                          | cortex-a9 neon hard newlib user:cortex-a9
'

jobs=$(nproc)
export EXTLOG_QEMU_TIMEOUT=120
# What the sanitizer entries leave out of the suite (see suite above).
suite_leaves_out='^(tool_gappa|proof_gappa|extlog_accuracy_standard)$'
fuzz_seconds=${EXTLOG_FUZZ_SECONDS:-60}
export UBSAN_OPTIONS=print_stacktrace=1 TSAN_OPTIONS=halt_on_error=1
passed=0
failed=0

# The compiler driver for a target: Debian's cross GCC, or Clang told the target.
compiler_command() {  # target compiler
  case "$1,$2" in
    x86-64,gcc) echo g++ ;;
    x86-64,clang) echo clang++ ;;
    *,gcc) echo "$1-g++" ;;
    *,clang) echo "clang++ --target=$1" ;;
  esac
}

# Configures and builds a tree; the CMake arguments follow the tree.
build_tree() {  # tree target compiler flags kind detail
  local tree=$1 target=$2 compiler=$3 flags=$4 kind=$5 detail=$6
  local args=(-DCMAKE_BUILD_TYPE= "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_C_FLAGS=$flags" -DEXTLOG_FP_CONTRACT_OFF_FLAG=OFF
    -DEXTLOG_INSTALL=OFF)
  [ "$compiler" = clang ] && args+=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
  [ "$compiler" = gcc ] && [ "$target" = x86-64 ] && args+=(-DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++)
  [ "$target" != x86-64 ] && args+=("-DCMAKE_TOOLCHAIN_FILE=$PWD/cmake/toolchains/$target.cmake")
  case "$kind" in
    plain|baremetal|kernels) args+=(-DEXTLOG_BUILD_TESTS=OFF -DEXTLOG_BUILD_TOOLS=OFF -DEXTLOG_BUILD_STANDALONE_TESTS=ON) ;;&
    kernels) args+=(-DEXTLOG_BUILD_KERNEL_TESTS=ON) ;;
    baremetal)
      local cpu fpu float_abi c_library qemu
      read -r cpu fpu float_abi c_library qemu <<<"$detail"
      args+=("-DEXTLOG_ARM_CPU=$cpu" "-DEXTLOG_ARM_FPU=$fpu" "-DEXTLOG_ARM_FLOAT_ABI=$float_abi"
        "-DEXTLOG_ARM_C_LIBRARY=$c_library" "-DEXTLOG_ARM_QEMU=$qemu") ;;
    fuzz) args+=(-DEXTLOG_BUILD_FUZZER=ON) ;;
    shared) args+=("-D$detail=ON") ;;
    plain) if [ -n "$detail" ]; then args+=("-DEXTLOG_I686_QEMU_CPU=$detail"); fi ;;
  esac
  local build_target=all
  [ "$kind" = fuzz ] && build_target=log_fuzzer
  [ "$kind" = bits ] && build_target=bit_tests
  cmake -S . -B "$tree" "${args[@]}" && cmake --build "$tree" -j "$jobs" --target "$build_target"
}

# Runs one entry, its output in $log; prints what it showed on success.
run_entry() {  # kind target compiler flags detail (refused: the reason; shared: the CMake variable)
  local kind=$1 target=$2 compiler=$3 flags=$4 detail=$5
  if [ "$kind" = refused ]; then
    # shellcheck disable=SC2046,SC2086  # the driver and the flags are word lists
    if $(compiler_command "$target" "$compiler") -std=c++20 $flags -fsyntax-only math/extended_log.cpp >"$log" 2>&1; then
      echo "compiled, and should have been refused" >>"$log"; return 1
    fi
    grep -E 'error: (#error )?"extlog: ' "$log" | grep -F -e "$detail" | head -1 | sed 's/.*error: /refused: /' | grep . ||
      { echo "refused, but not by the unit's own #error naming $detail" >>"$log"; return 1; }
    return 0
  fi
  if [ "$kind" = compile ]; then
    local levels=(-O0 -O1 -O2 -O3) level source driver
    : >"$log"
    [[ " $flags" == *" -O"* ]] && levels=("")
    driver=$(compiler_command "$target" "$compiler")
    # Every source at every level, as many at once as there are CPUs, each
    # into an object and a log of its own, the logs then gathered in order.
    for level in "${levels[@]}"; do
      for source in math/extended_log.cpp math/extended_log_batch.cpp; do
        printf '%s\0%s\0' "$level" "$source"
      done
    done | DRIVER=$driver FLAGS=$flags TREE=$tree xargs -0 -n 2 -P "$jobs" sh -c '
      out="$TREE/$(basename "$2" .cpp)${1:-default}"
      # shellcheck disable=SC2086  # the driver and the flags are word lists
      $DRIVER -std=c++20 $1 $FLAGS -c "$2" -o "$out.o" >"$out.log" 2>&1 || { echo "failed: $2 $1" >>"$out.log"; exit 1; }
    ' sh || { cat "$tree"/*.log >>"$log"; return 1; }
    cat "$tree"/*.log >>"$log"
    echo "math/extended_log.cpp and math/extended_log_batch.cpp compiled${levels[*]:+ at ${levels[*]}}"
    return 0
  fi
  build_tree "$tree" "$target" "$compiler" "$flags" "$kind" "$detail" >"$log" 2>&1 || return 1
  case "$kind" in
    suite|shared|bits|warnings|plain|baremetal|kernels)
      local select=(-LE long)
      case "$kind" in
        baremetal) [[ "$detail" == *microbit ]] && select+=(-E flush_modes) ;;
        suite) select+=(-E "$suite_leaves_out") ;;
        shared) select=(-LE 'long|proof' -E "$suite_leaves_out") ;;
        bits|warnings) select+=(-L bits) ;;
      esac
      ctest --test-dir "$tree" -j "$jobs" "${select[@]}" --output-on-failure -V >>"$log" 2>&1 || return 1
      if [ "$kind" = shared ]; then
        # (grep reads the whole listing: see tests/package/check_package.sh.)
        readelf -d "$tree/tests/golden_replay" | grep 'NEEDED.*libextlog' >/dev/null ||
          { echo "$detail=ON, and the tests did not link the shared library" >>"$log"; return 1; }
      fi
      local runner
      runner=$(awk '/Test command: .*golden_replay/ { print $4; exit }' "$log")
      runner=$(basename "$runner")
      [ "$runner" = golden_replay ] && runner=natively || runner="under $runner"
      [ "$kind" = baremetal ] && runner="under qemu (${detail##* })"
      echo "$(grep -E 'tests passed, [0-9]+ tests failed' "$log"), run $runner"
      sed -n 's/^[0-9]*: \(\[.*\] .*\(golden lines replayed\|inputs compared\).*\)/      \1/p
              s/^[0-9]*: \(runtime_symbols: .*\)/      \1/p' "$log" | sort ;;
    fuzz)
      ctest --test-dir "$tree" -R log_fuzzer_corpus --output-on-failure >>"$log" 2>&1 || return 1
      mkdir -p "$tree/new-corpus"
      "$tree/tests/log_fuzzer" -max_total_time="$fuzz_seconds" -print_final_stats=1 -artifact_prefix="$tree/" \
        "$tree/new-corpus" tests/fuzz/corpus >>"$log" 2>&1 || return 1
      echo "$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs in ${fuzz_seconds} s, no finding" ;;
  esac
}

while IFS='|' read -r kind target compiler flags detail; do
  [ -n "$kind" ] || continue
  kind=$(trim "$kind") target=$(trim "$target") compiler=$(trim "$compiler") flags=$(trim "$flags") detail=$(trim "$detail")
  name="$target $compiler $flags"
  [ "$kind" = fuzz ] && name="$name (fuzz)"
  [ "$kind" = compile ] && name="$name (compile)"
  [ "$kind" = shared ] && name="$name ($detail=ON)"
  [ "$kind" = baremetal ] && name="$name ($detail)"
  [ "$kind" = plain ] && [ -n "$detail" ] && name="$name (qemu-i386 -cpu $detail)"
  [[ "$name" == *"$pattern"* ]] || continue
  # No comma in the name: a linker reads -Wl,-rpath,<tree> as a list.
  tree=build/port/$(echo "$kind $name" | tr -cs 'a-zA-Z0-9=.' '-' | sed 's/-$//')
  mkdir -p "$tree"
  log=$tree/matrix.log
  if shown=$(run_entry "$kind" "$target" "$compiler" "$flags" "$detail"); then
    passed=$((passed + 1))
    printf 'PASS  %-8s %s\n      %s\n' "$kind" "$name" "$shown"
  else
    failed=$((failed + 1))
    printf 'FAIL  %-8s %s (log: %s)\n' "$kind" "$name" "$log"
    sed 's/^[0-9]*: //' "$log" | grep -E 'MISMATCH|DIFFERENT|Failed|FAILED|error|ERROR|SUMMARY|log_fuzzer:' |
      awk '!seen[$0]++' | head -40 | sed 's/^/      /' || true
    tail -15 "$log" | sed 's/^/      | /'
  fi
done <<<"$matrix"

echo "portability: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
