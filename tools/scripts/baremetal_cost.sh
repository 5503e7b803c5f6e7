#!/usr/bin/env bash
# tools/scripts/baremetal_cost.sh: what the unit costs on Cortex-M0, M3, M4
# (soft-float and M4F), M7 and M33 (fpv5-sp-d16 and soft-float), with
# picolibc and with newlib, GCC 12:
#   - the instructions a call of __log__D, of __log__D_batch (an element)
#     and of the C library's log executes at -O2, over 4096 log-uniform
#     inputs in [0.01, 11.1] and 4096 near 1: bench/baremetal/cost.cpp under
#     qemu-system-arm with the TCG plugin bench/baremetal/plugin/
#     instruction_count.c, which counts every executed instruction, by
#     routine. A call's count is that of the routine and all it calls, from
#     its first instruction to its return, nothing of the loop around it;
#     exact, and the same on every run (instructions, not cycles: qemu has
#     no caches, wait states or flash latency). Each run first checks that
#     the plugin counts a loop of known length exactly;
#   - where a call's instructions go: the unit's own code, and each routine
#     of the compiler's runtime (binary64 arithmetic without a binary64 FPU)
#     or the C library, with the executions of its first instruction;
#   - the bytes at -O2 and -Os: code (.text) and tables (.rodata) of the
#     unit's two objects, the runtime routines and C library functions they
#     call, and what a link with --gc-sections of __log__D alone, of
#     __log__D and __log__D_batch, and of the C library's log (the members
#     of its libc and libm that log pulls in, whole and as kept) takes in,
#     from each link's map.
# Prints a few lines per target as it goes, then the tables (Markdown) that
# docs/performance.md shows (and the summary of the second, which
# docs/portability.md shows). Trees in build/baremetal-cost/, a target's four
# built at once, two jobs each; about 20 s on 8 cores, 35 s on 2. Installs the
# Debian packages it needs.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=tools/scripts/table_rows.sh
. tools/scripts/table_rows.sh
tools/scripts/ensure_packages.sh cmake gcc gcc-arm-none-eabi libnewlib-arm-none-eabi libstdc++-arm-none-eabi-newlib \
  picolibc-arm-none-eabi libstdc++-arm-none-eabi-picolibc qemu-system-arm

# name | CPU | FPU | float ABI | board
targets='
Cortex-M0, soft-float              | cortex-m0  | none        | soft | microbit
Cortex-M3, soft-float              | cortex-m3  | none        | soft | mps2-an385
Cortex-M4, soft-float              | cortex-m4  | none        | soft | mps2-an386
Cortex-M4F (fpv4-sp-d16)           | cortex-m4  | fpv4-sp-d16 | hard | mps2-an386
Cortex-M7 (fpv5-d16, binary64 FPU) | cortex-m7  | fpv5-d16    | hard | mps2-an500
Cortex-M33 (fpv5-sp-d16)           | cortex-m33 | fpv5-sp-d16 | hard | mps2-an505
Cortex-M33, soft-float             | cortex-m33 | none        | soft | mps2-an505
'
libraries='picolibc newlib'
optimizations='-O2 -Os'
root=build/baremetal-cost
mkdir -p "$root"

fail() { echo "baremetal_cost: $*" >&2; exit 1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# A Markdown table: the array of its rows, its header (cells split at '|').
table() {  # rows header
  local -n rows=$1
  local rule=${2//[^|]/}
  printf '\n| %s |\n|---|%s\n' "${2//|/ | }" "${rule//|/---|}"
  for row in "${rows[@]}"; do echo "| ${row//|/ | } |"; done
}

# The plugin, for the host's qemu.
plugin=$root/instruction_count.so
gcc -std=c11 -O2 -Wall -Wextra -Werror -shared -fPIC -o "$plugin" bench/baremetal/plugin/instruction_count.c

# Bytes of the sections of objects whose names match a pattern.
section_bytes() {  # pattern object...
  local pattern=$1
  shift
  arm-none-eabi-size -A "$@" | awk -v pattern="$pattern" '$1 ~ pattern { total += $2 } END { print total + 0 }'
}

# The input sections of a linker map, summed by origin (unit, runtime, library,
# other) and kind (code, tables, data), kept in the image and discarded by
# --gc-sections: lines "origin kind kept discarded". (A section whose name
# is too long for its column has its address, size and file on the next
# line.)
map_sections() {  # map
  awk '
    function value(hex,   digits, i, v) {
      digits = "0123456789abcdef"; v = 0; hex = tolower(substr(hex, 3))
      for (i = 1; i <= length(hex); ++i) v = 16 * v + index(digits, substr(hex, i, 1)) - 1
      return v
    }
    function add(name, size, file,   origin, kind) {
      if (name ~ /^\.text/) kind = "code"; else if (name ~ /^\.rodata/) kind = "tables"
      else if (name ~ /^\.(data|bss|ARM\.ex)/) kind = "data"; else return
      if (file ~ /libextlog\.a\(/) origin = "unit"; else if (file ~ /libgcc\.a\(/) origin = "runtime"
      else if (file ~ /lib[cm]\.a\(/) origin = "library"; else origin = "other"
      bytes[origin " " kind " " part] += value(size)
    }
    /^Discarded input sections/ { part = "discarded"; next }
    /^Memory Configuration/ { part = ""; next }
    /^Linker script and memory map/ { part = "kept"; next }
    part == "" { next }
    pending != "" { if (NF == 3 && $1 ~ /^0x/ && $2 ~ /^0x/) add(pending, $2, $3); pending = ""; next }
    /^ \.[^ ]+$/ { pending = $1; next }
    /^ \./ && NF == 4 && $2 ~ /^0x/ && $3 ~ /^0x/ { add($1, $3, $4) }
    END {
      split("unit runtime library other", origins, " "); split("code tables data", kinds, " ")
      for (o = 1; o <= 4; ++o) for (k = 1; k <= 3; ++k)
        print origins[o], kinds[k], bytes[origins[o] " " kinds[k] " kept"] + 0, bytes[origins[o] " " kinds[k] " discarded"] + 0
    }' "$1"
}

# The bytes of an origin and kinds in map_sections' lines: kept, or whole
# (kept and discarded: the members' objects).
map_bytes() {  # sections origin kinds kept|whole
  awk -v origin="$2" -v kinds="$3" -v which="$4" '
    $1 == origin && index(" " kinds " ", " " $2 " ") { total += $3 + (which == "whole" ? $4 : 0) }
    END { print total + 0 }' <<<"$1"
}

# The archive members a link took from the libraries whose paths match.
map_members() {  # map pattern
  awk -v pattern="$2" '/^Archive member included/ { p = 1; next } /^Discarded input sections/ { p = 0 }
    p && /^[^ ]/ && $1 ~ pattern { sub(/.*\(/, "", $1); sub(/\)$/, "", $1); print $1 }' "$1" | sort -u | paste -sd' '
}

# The libraries the cost program links (its map's LOAD lines): libm, libc, libgcc.
linked_libraries() {  # tree
  sed -n 's/^LOAD \(.*\/lib\(m\|c\|gcc\)\.a\)$/\1/p' "$1/cost.map" | awk '!seen[$0]++'
}

# A link of the given symbols alone with --gc-sections, from the unit's
# archive and the libraries the cost program links: writes NAME.map and
# NAME.elf in the tree.
link_roots() {  # tree name symbol...
  local tree=$1 name=$2 archives undefined=()
  shift 2
  mapfile -t archives < <(linked_libraries "$tree")
  for symbol in "$@"; do undefined+=(-u "$symbol"); done
  arm-none-eabi-ld --gc-sections -e "$1" "${undefined[@]}" -Map "$tree/$name.map" -o "$tree/$name.elf" \
    --start-group "$tree/extlog/libextlog.a" "${archives[@]}" --end-group
}

# The unit's routines and tables in an image, largest first: "name bytes, ...".
unit_routines() {  # tree elf
  arm-none-eabi-nm -P -S --defined-only "$2" | awk 'NR == FNR { unit[$1] = 1; next } ($1 in unit) && NF == 4 { print $4, $1 }' \
    "$1/unit.symbols" - | while read -r size symbol; do
      printf '%s %d\n' "$(arm-none-eabi-c++filt "$symbol" | sed -e 's/(anonymous namespace):://g' -e 's/extlog:://g' \
        -e 's/(.*) \[clone \(.*\)\]$/\1/' -e 's/(.*//')" "$((16#$size))"
    done | sort -k2,2nr | awk '{ list = list (NR > 1 ? ", " : "") "`" $1 "` " $2 } END { print list }'
}

# The plugin's counts of a run of cost, paired with the program's lines
# naming each mark: for each mark, "what|calls|instructions a call|where
# they go". A call's instructions are those of every routine but main and the
# measuring loops (measured_*); where they go, "routine instructions
# (entries)" a call, largest first (none below 0.05), the unit's routines
# (the names of the file unit-symbols) as one, "own code", a routine by its
# run-time ABI name if it has one.
read_counts() {  # program-output plugin-log unit-symbols
  awk -v unit_symbols="$3" '
    BEGIN { while ((getline name < unit_symbols) > 0) unit[name] = 1 }
    FNR == NR {
      if (match($0, /^mark [0-9]+: /)) {
        mark = substr($2, 1, length($2) - 1); rest = substr($0, RLENGTH + 1)
        separator = 0; for (i = length(rest); i > 0 && !separator; --i) if (substr(rest, i, 2) == ": ") separator = i
        what[mark] = substr(rest, 1, separator - 1); split(substr(rest, separator + 2), count, " ")
        calls[mark] = count[1]; order[++marks] = mark
      }
      next
    }
    $1 == "mark" { current = $2; next }
    !(current in calls) || $1 == "main" || $1 ~ /measured_/ { next }
    {
      net[current] += $2
      n = split($1, names, "/"); shown = names[1]
      for (i = 1; i <= n; ++i) if (names[i] ~ /^__aeabi_/) shown = names[i]
      shown = "`" shown "`"
      for (i = 1; i <= n; ++i) if (names[i] in unit) shown = "own code"
      key = current SUBSEP shown
      if (!(key in instructions)) routines[current, ++routine_count[current]] = shown
      instructions[key] += $2; entries[key] += $3
    }
    END {
      for (m = 1; m <= marks; ++m) {
        mark = order[m]; n = routine_count[mark]
        for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j)
          if (instructions[mark, routines[mark, j]] > instructions[mark, routines[mark, i]]) {
            swap = routines[mark, i]; routines[mark, i] = routines[mark, j]; routines[mark, j] = swap
          }
        where = ""
        for (i = 1; i <= n; ++i) {
          key = mark SUBSEP routines[mark, i]
          if (instructions[key] / calls[mark] < 0.05) continue
          where = where sprintf("%s%s %.1f", where != "" ? ", " : "", routines[mark, i], instructions[key] / calls[mark])
          if (routines[mark, i] != "own code") where = where sprintf(" (%.1f)", entries[key] / calls[mark])
        }
        printf "%s|%s|%.1f|%s\n", what[mark], calls[mark], net[mark] / calls[mark], where
      }
    }' "$1" "$2"
}

# Configures and builds a tree of bench/baremetal.
build_tree() {  # tree cpu fpu float-abi library board optimization
  { cmake -S bench/baremetal -B "$1" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/arm-none-eabi.cmake" \
      -DEXTLOG_ARM_CPU="$2" -DEXTLOG_ARM_FPU="$3" -DEXTLOG_ARM_FLOAT_ABI="$4" -DEXTLOG_ARM_C_LIBRARY="$5" \
      -DEXTLOG_ARM_QEMU="$6" -DCMAKE_BUILD_TYPE= -DCMAKE_CXX_FLAGS="$7" -DCMAKE_C_FLAGS="$7" &&
    cmake --build "$1" -j 2 &&
    arm-none-eabi-nm -P --defined-only "$1/extlog/libextlog.a" | awk 'NF >= 2 { print $1 }' | sort -u >"$1/unit.symbols"
  } >"$1.log" 2>&1 || { echo "baremetal_cost: the build of $1 failed; its end:" >&2; tail -20 "$1.log" >&2; return 1; }
}

counts=() summaries=() breakdowns=() objects=() images=() routines=() library_logs=()
while IFS='|' read -r name cpu fpu float_abi board; do
  [ -n "$name" ] || continue
  name=$(trim "$name") cpu=$(trim "$cpu") fpu=$(trim "$fpu") float_abi=$(trim "$float_abi") board=$(trim "$board")
  # The target's four trees, built at once.
  builds=()
  for optimization in $optimizations; do
    for library in $libraries; do
      tree=$root/$cpu-$fpu-$float_abi-$library$optimization
      build_tree "$tree" "$cpu" "$fpu" "$float_abi" "$library" "$board" "$optimization" &
      builds+=($!)
    done
  done
  for build in "${builds[@]}"; do wait "$build" || exit 1; done
  echo "$name, on $board:"

  # The instructions, at -O2.
  summary_row=""
  for library in $libraries; do
    tree=$root/$cpu-$fpu-$float_abi-$library-O2
    arm-none-eabi-nm -P -S --defined-only "$tree/cost" >"$tree/cost.symbols"
    EXTLOG_QEMU_OPTIONS="-plugin $plugin,symbols=$tree/cost.symbols,marks=cost_marks -d plugin -D $tree/plugin.log" \
      EXTLOG_QEMU_TIMEOUT=300 cmake/toolchains/arm-none-eabi/qemu-semihosting.sh "$board" "$tree/cost" >"$tree/cost.out" ||
      fail "$tree/cost failed: $(cat "$tree/cost.out")"
    result=$(read_counts "$tree/cost.out" "$tree/plugin.log" "$tree/unit.symbols")
    # The known loop first: exactly the instructions it has, all in it, and
    # one entry.
    IFS='|' read -r what _ counted where <<<"$(head -1 <<<"$result")"
    expected=$(sed -n 's/^cost_known_loop of \([0-9]*\) instructions$/\1/p' <<<"$what")
    if [ -z "$expected" ] || [ "$counted|$where" != "$expected.0|\`cost_known_loop\` $expected.0 (1.0)" ]; then
      fail "the plugin counted $counted instructions in $what, $where ($tree)"
    fi
    echo "  $library (the plugin counted the known loop's $expected instructions exactly):"
    values=()
    while IFS='|' read -r what _ per_call where; do
      echo "    $what: $per_call instructions a call: $where"
      values+=("$per_call")
      case "$library $what" in
        "picolibc __log__D, log-uniform"*) breakdowns+=("$name|\`__log__D\`|$where") ;;
        "picolibc log, log-uniform"*) breakdowns+=("$name|picolibc's \`log\`|$where") ;;
      esac
    done < <(tail -n +2 <<<"$result")
    # __log__D, the batch, log; the same near 1.
    [ "${#values[@]}" -eq 6 ] || fail "$tree/cost made ${#values[@]} measurements, not 6"
    set -- "${values[@]}"
    counts+=("$name|$library|$1|$2|$3|$(ratio "$1" "$3")|$4|$5|$6|$(ratio "$4" "$6")")
    summary_row+="|$(ratio "$1" "$3")"
    scalar_count=$1
  done

  # The bytes of the unit's objects, picolibc's (the same with newlib, or
  # the script says so), and of links of the routines alone.
  object_row=$name image_row=$name memcpy_row=()
  for optimization in $optimizations; do
    tree=$root/$cpu-$fpu-$float_abi-picolibc$optimization
    cmp -s "$tree/extlog/libextlog.a" "$root/$cpu-$fpu-$float_abi-newlib$optimization/extlog/libextlog.a" ||
      echo "  note: the unit's archive differs between picolibc and newlib at $optimization; its bytes are picolibc's"
    unit_objects=("$tree"/extlog/CMakeFiles/extlog.dir/math/*.obj)
    data=$(section_bytes '^\.(data|bss)' "${unit_objects[@]}")
    [ "$data" -eq 0 ] || fail "the unit has $data bytes of .data or .bss ($tree)"
    object_row+="|$(section_bytes '^\.text' "${unit_objects[@]}") + $(section_bytes '^\.rodata' "${unit_objects[@]}")"
    for library in $libraries; do
      tree=$root/$cpu-$fpu-$float_abi-$library$optimization
      link_roots "$tree" scalar __log__D
      link_roots "$tree" both __log__D __log__D_batch
      scalar=$(map_sections "$tree/scalar.map") both=$(map_sections "$tree/both.map")
      [ "$library" = picolibc ] && image_row+="|$(map_bytes "$scalar" unit "code tables" kept)|$(map_bytes "$both" unit "code tables" kept)"
      memcpy_row+=("$(map_bytes "$both" library "code tables" kept)")
      echo "  $optimization, $library: a link of __log__D alone keeps $(map_bytes "$scalar" unit "code tables" kept) bytes of the" \
        "unit, one of both $(map_bytes "$both" unit "code tables" kept) ($(unit_routines "$tree" "$tree/both.elf"))," \
        "$(map_bytes "$both" runtime "code tables" kept) of the runtime ($(map_members "$tree/both.map" 'libgcc\.a'))," \
        "$(map_bytes "$both" library "code tables" kept) of the C library ($(map_members "$tree/both.map" 'lib[cm]\.a'))"
    done
  done
  # What the unit calls (at -O2), split between the runtime and the C library.
  tree=$root/$cpu-$fpu-$float_abi-picolibc-O2
  libgcc=$(linked_libraries "$tree" | grep 'libgcc\.a$')
  called=$(arm-none-eabi-nm -u "$tree/extlog/libextlog.a" | awk 'NF == 2 { print $2 }' | sort -u | comm -23 - "$tree/unit.symbols")
  runtime_calls=$(comm -12 <(echo "$called") <(arm-none-eabi-nm -P --defined-only "$libgcc" | awk 'NF >= 2 { print $1 }' | sort -u))
  library_calls=$(comm -23 <(echo "$called") <(echo "$runtime_calls"))
  runtime_bytes=$(map_bytes "$(map_sections "$tree/both.map")" runtime "code tables" kept)
  objects+=("$object_row|$(echo "$runtime_calls" | awk 'NF { printf "%s`%s`", n++ ? " " : "", $1 }')|$runtime_bytes|$(echo "$library_calls" | awk 'NF { printf "%s`%s`", n++ ? " " : "", $1 }')")
  images+=("$image_row|${memcpy_row[0]}|${memcpy_row[1]}")
  IFS='|' read -r _ o2_bytes _ <<<"$object_row"
  summaries+=("$name|$o2_bytes|$scalar_count$summary_row")
  routines+=("$name|$(unit_routines "$tree" "$tree/both.elf")")

  # The C library's log: the members it takes in, whole and as kept.
  for library in $libraries; do
    tree=$root/$cpu-$fpu-$float_abi-$library-O2
    link_roots "$tree" log log
    log=$(map_sections "$tree/log.map")
    members=$(map_members "$tree/log.map" 'lib[cm]\.a')
    library_logs+=("$name|$library|$(map_bytes "$log" library code whole) + $(map_bytes "$log" library tables whole)|$(map_bytes "$log" library "code tables" kept)|$(map_bytes "$log" library data kept)|$(map_bytes "$log" runtime "code tables" kept)|$(wc -w <<<"$members")")
    echo "  $library's log takes in $members; of the runtime, $(map_members "$tree/log.map" 'libgcc\.a')"
  done
done <<<"$targets"

table counts "target|C library|log-uniform: \`__log__D\`|batch, an element|\`log\`|ratio|near 1: \`__log__D\`|batch|\`log\`|ratio"
table summaries "target|-O2: code + tables|\`__log__D\`, log-uniform|/ picolibc's \`log\`|/ newlib's \`log\`"
table breakdowns "target|routine|where a call's instructions go, log-uniform (executions of a routine's first instruction a call)"
table objects "target|-O2: code + tables|-Os: code + tables|runtime routines it calls|their bytes in a link, -O2|C library"
table images "target|-O2: \`__log__D\` alone|both|-Os: \`__log__D\` alone|both|\`memcpy\` in a link, -O2: picolibc|newlib"
table routines "target|the unit's routines and tables in a link of both, -O2 (bytes)"
table library_logs "target|C library|\`log\`: code + tables of the members it takes in|in a link|its data there|runtime routines there|members"
