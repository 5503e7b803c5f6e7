#!/usr/bin/env bash
# tools/scripts/baremetal_cost.sh: what the unit costs on Cortex-M0, M4
# (soft-float and M4F) and M7, with picolibc and with newlib, GCC -O2:
#   - its code and table bytes, arm-none-eabi-size of its two objects
#     (.text, .rodata; it has no other section with bytes), and those of the
#     libgcc routines it calls (binary64 arithmetic without a
#     double-precision FPU, which a program shares with its own arithmetic);
#   - the instructions a call of __log__D, of __log__D_batch (an element)
#     and of the C library's log executes, on 2048 calls over log-uniform
#     inputs in [0.01, 11.1] and 2048 near 1, counted by the board's SysTick
#     under qemu-system-arm -icount shift=0 (bench/baremetal/cost.cpp): every
#     count is the same on every run, and counts instructions, not cycles
#     (qemu has no caches, wait states or flash latency).
# Prints one line per build as it goes, then the tables (Markdown) that
# docs/performance.md and docs/portability.md show. Trees in
# build/baremetal-cost/. Installs the Debian packages it needs.
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/scripts/ensure_packages.sh cmake gcc-arm-none-eabi libnewlib-arm-none-eabi libstdc++-arm-none-eabi-newlib \
  picolibc-arm-none-eabi libstdc++-arm-none-eabi-picolibc qemu-system-arm

# name | CPU | FPU | float ABI | board
targets='
Cortex-M0, soft-float             | cortex-m0 | none        | soft | microbit
Cortex-M4, soft-float             | cortex-m4 | none        | soft | mps2-an386
Cortex-M4F (fpv4-sp-d16)          | cortex-m4 | fpv4-sp-d16 | hard | mps2-an386
Cortex-M7 (fpv5-d16, binary64 FPU) | cortex-m7 | fpv5-d16    | hard | mps2-an500
'
libraries='picolibc newlib'
root=build/baremetal-cost
mkdir -p "$root"
jobs=$(nproc)
sizes=() counts=()

trim() { local v=$1; v=${v#"${v%%[![:space:]]*}"}; printf '%s' "${v%"${v##*[![:space:]]}"}"; }

# Bytes of the sections of an object whose names match a pattern.
section_bytes() {  # pattern object...
  local pattern=$1
  shift
  arm-none-eabi-size -A "$@" | awk -v pattern="$pattern" '$1 ~ pattern { total += $2 } END { print total + 0 }'
}

while IFS='|' read -r name cpu fpu float_abi board; do
  [ -n "$name" ] || continue
  name=$(trim "$name") cpu=$(trim "$cpu") fpu=$(trim "$fpu") float_abi=$(trim "$float_abi") board=$(trim "$board")
  for library in $libraries; do
    tree=$root/$cpu-$fpu-$float_abi-$library
    if ! { cmake -S bench/baremetal -B "$tree" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/arm-none-eabi.cmake" \
             -DEXTLOG_ARM_CPU="$cpu" -DEXTLOG_ARM_FPU="$fpu" -DEXTLOG_ARM_FLOAT_ABI="$float_abi" \
             -DEXTLOG_ARM_C_LIBRARY="$library" -DEXTLOG_ARM_QEMU="$board" -DCMAKE_BUILD_TYPE= \
             -DCMAKE_CXX_FLAGS=-O2 -DCMAKE_C_FLAGS=-O2 && cmake --build "$tree" -j "$jobs"; } >"$tree.log" 2>&1; then
      echo "baremetal_cost: the build of $tree failed; its end:" >&2
      tail -20 "$tree.log" >&2
      exit 1
    fi
    output=$(EXTLOG_QEMU_OPTIONS="-icount shift=0" EXTLOG_QEMU_TIMEOUT=300 \
      cmake/toolchains/arm-none-eabi/qemu-semihosting.sh "$board" "$tree/cost") ||
      { echo "baremetal_cost: $tree/cost failed: $output" >&2; exit 1; }
    echo "$name, $library, on $board:"
    echo "${output//$'\n'/$'\n'  }" | sed '1s/^/  /'
    # The instructions a call: log-uniform, then near 1.
    values=$(echo "$output" | sed -n 's/.*__log__D \([0-9.]*\), __log__D_batch \([0-9.]*\) an element, log \([0-9.]*\); __log__D \/ log \([0-9.]*\)$/\1 \2 \3 \4/p')
    counts+=("$name|$library|${values//$'\n'/ }")
  done
  # The unit's objects are the same with either C library: sized once.
  objects=("$tree"/extlog/CMakeFiles/extlog.dir/math/*.obj)
  text=$(section_bytes '^\.text' "${objects[@]}")
  rodata=$(section_bytes '^\.rodata' "${objects[@]}")
  other=$(section_bytes '^\.(data|bss)' "${objects[@]}")
  [ "$other" -eq 0 ] || { echo "baremetal_cost: the unit has $other bytes of .data or .bss" >&2; exit 1; }
  # The libgcc members that define what the unit calls of it.
  target_flags=("-mcpu=$cpu" -mthumb "-mfloat-abi=$float_abi")
  [ "$fpu" = none ] || target_flags+=("-mfpu=$fpu")
  libgcc=$(arm-none-eabi-gcc "${target_flags[@]}" -print-libgcc-file-name)
  members=$(join <(arm-none-eabi-nm --undefined-only --format=posix "$tree/extlog/libextlog.a" | awk 'NF == 2 { print $1 }' | sort -u) \
    <(arm-none-eabi-nm -A --defined-only --format=posix "$libgcc" | sed -n 's/^[^[]*\[\([^]]*\)\]: \([^ ]*\) [TW] .*/\2 \1/p' | sort -k1,1) |
    awk '{ print $2 }' | sort -u)
  runtime=0
  if [ -n "$members" ]; then
    scratch=$(mktemp -d)
    # shellcheck disable=SC2086  # member names
    (cd "$scratch" && arm-none-eabi-ar x "$libgcc" $members)
    runtime=$(section_bytes '^\.(text|rodata)' "$scratch"/*.o)
    rm -rf "$scratch"
  fi
  sizes+=("$name|$text|$rodata|$((text + rodata))|$runtime${members:+ (${members//$'\n'/, })}")
done <<<"$targets"

echo
echo "| target | .text | .rodata | the unit | libgcc routines it calls |"
echo "|---|---|---|---|---|"
for row in "${sizes[@]}"; do
  IFS='|' read -r name text rodata total runtime <<<"$row"
  echo "| $name | $text | $rodata | $total | $runtime |"
done
echo
echo "| target | C library | log-uniform: __log__D | batch, an element | log | ratio | near 1: __log__D | batch | log | ratio |"
echo "|---|---|---|---|---|---|---|---|---|---|"
for row in "${counts[@]}"; do
  IFS='|' read -r name library values <<<"$row"
  # shellcheck disable=SC2086  # eight numbers
  set -- $values
  echo "| $name | $library | $1 | $2 | $3 | $4 | $5 | $6 | $7 | $8 |"
done
