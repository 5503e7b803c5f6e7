#!/usr/bin/env bash
# tools/scripts/mca_kernels.sh [LIBRARY]: llvm-mca's prediction of the batch
# kernels' speed, in cycles an element of each path of each kernel's
# pipelined loops: the general one (vectors away from 1) and the one near 1.
# It builds the library in Release as the project does (-O3 -DNDEBUG, and
# the unit's own flags), or reads the static LIBRARY given, disassembles it
# (objdump), counts the operations a vector's steps make on each path
# (tools/scripts/step_mix.cpp, log_steps run on a counting type), cuts each
# kernel's two loops out with tools/scripts/kernel_loop.py, which checks
# each cut against those counts and says how it cuts, then runs llvm-mca
# over each loop as one iteration (-iterations=100) and divides the cycles
# an iteration by the elements an iteration (the lanes times the vectors
# the loop takes in turn). The port bound is llvm-mca's block reciprocal
# throughput, by the elements too: the speed if no dependency held the loop
# back. llvm-mca-14 (Debian's llvm-14) for the cores it knows, znver3 and
# skylake-avx512; llvm-mca-19 (llvm-19) for znver4 and znver5, which
# llvm-mca-14 does not know. The loops, as llvm-mca reads them, are left in
# BUILD_DIR/loops/KERNEL/.
#   EXTLOG_MCA_BUILD_DIR  build directory (default build/mca)
set -euo pipefail
cd "$(dirname "$0")/../.."

tools/scripts/ensure_packages.sh cmake g++ make binutils llvm-14 llvm-19 python3
build_dir=${EXTLOG_MCA_BUILD_DIR:-build/mca}
if [ $# -ge 1 ]; then
  library=$1
else
  cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DEXTLOG_BUILD_TESTS=OFF -DEXTLOG_BUILD_TOOLS=OFF \
    -DEXTLOG_INSTALL=OFF >/dev/null
  cmake --build "$build_dir" -j "$(nproc)" --target extlog >/dev/null
  library=$build_dir/libextlog.a
fi
mkdir -p "$build_dir/loops"
disassembly=$build_dir/loops/kernels.dis
objdump -d --no-show-raw-insn -C "$library" >"$disassembly"
mix=$build_dir/loops/step_mix.txt
g++ -std=c++20 -O1 -Imath tools/scripts/step_mix.cpp -o "$build_dir/loops/step_mix"
"$build_dir/loops/step_mix" >"$mix"

cores=(llvm-mca-14:znver3 llvm-mca-14:skylake-avx512 llvm-mca-19:znver4 llvm-mca-19:znver5)
known_cores_14=$(llvm-mca-14 -mtriple=x86_64-unknown-linux-gnu -mcpu=help 2>&1 </dev/null || true)
known_cores_19=$(llvm-mca-19 -mtriple=x86_64-unknown-linux-gnu -mcpu=help 2>&1 </dev/null || true)
echo "| kernel | path | elements a loop | instructions a loop | llvm-mca | core | cycles a loop | cycles an element | port bound an element |"
echo "|---|---|---|---|---|---|---|---|---|"
for kernel_lanes in avx512:8 avx2:4 sse2:2; do
  kernel=${kernel_lanes%:*} lanes=${kernel_lanes#*:}
  # The SSE2 kernel may be inlined into the batch of that width.
  function="extlog::(anonymous namespace)::log_vectors_$kernel"
  grep -qF "<$function(" "$disassembly" ||
    function="void extlog::(anonymous namespace)::log_all<2ul, &extlog::(anonymous namespace)::log_vectors_$kernel>"
  mkdir -p "$build_dir/loops/$kernel"
  paths=$(python3 tools/scripts/kernel_loop.py "$function" "$lanes" "$mix" "$build_dir/loops/$kernel" <"$disassembly")
  while read -r path vectors instructions; do
    loop=$build_dir/loops/$kernel/$path.s
    elements=$((lanes * vectors))
    for mca_core in "${cores[@]}"; do
      mca=${mca_core%:*} core=${mca_core#*:}
      row="| $kernel | $path | $elements | $instructions | $mca | $core"
      known_cores=$known_cores_14
      [ "$mca" = llvm-mca-19 ] && known_cores=$known_cores_19
      if ! grep -qE "^ +$core +- " <<<"$known_cores"; then
        echo "$row | not known | | |"
      elif ! report=$("$mca" -mtriple=x86_64-unknown-linux-gnu -mcpu="$core" -iterations=100 "$loop" 2>&1 </dev/null); then
        echo "$row | not run: $(grep -m1 -o 'error: .*' <<<"$report") | | |"
      else
        awk -v row="$row" -v elements="$elements" '
          /^Iterations:/ { iterations = $2 }
          /^Total Cycles:/ { cycles = $3 }
          /^Block RThroughput:/ { bound = $3 }
          END { printf "%s | %.1f | %.2f | %.2f |\n", row, cycles / iterations, cycles / iterations / elements,
                bound / elements }' <<<"$report"
      fi
    done
  done <<<"$paths"
done
