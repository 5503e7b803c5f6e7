#!/usr/bin/env bash
# tools/scripts/mca_kernels.sh [LIBRARY]: llvm-mca-14's prediction of the
# batch kernels' speed, in cycles an element of the pipelined loop's general
# path, on each core model below that llvm-mca-14 knows. It builds the
# library in Release as the project does (-O3 -DNDEBUG, and the unit's own
# flags), or reads the static LIBRARY given, disassembles it (objdump), cuts
# each kernel's loop out with tools/scripts/kernel_loop.py (which says how),
# runs llvm-mca-14 over it as one iteration (-iterations=100) and divides
# the cycles an iteration by the elements an iteration (the lanes times the
# vectors the loop takes in turn). The port bound is llvm-mca's block
# reciprocal throughput, by the elements too: the speed if no dependency
# held the loop back. The loops, as llvm-mca reads them, are left in
# BUILD_DIR/loops.
#   EXTLOG_MCA_BUILD_DIR  build directory (default build/mca)
set -euo pipefail
cd "$(dirname "$0")/../.."

tools/scripts/ensure_packages.sh cmake g++ make binutils llvm-14 python3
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

cores=(znver3 skylake-avx512 znver4)
known_cores=$(llvm-mca-14 -mtriple=x86_64-unknown-linux-gnu -mcpu=help 2>&1 || true)
echo "| kernel | elements a loop | instructions a loop | core | cycles a loop | cycles an element | port bound an element |"
echo "|---|---|---|---|---|---|---|"
for kernel_lanes in avx512:8 avx2:4 sse2:2; do
  kernel=${kernel_lanes%:*} lanes=${kernel_lanes#*:}
  # The SSE2 kernel may be inlined into the batch's loop of that width.
  function="extlog::(anonymous namespace)::log_vectors_$kernel"
  grep -qF "<$function(" "$disassembly" || function="extlog::(anonymous namespace)::log_batch_$kernel"
  loop=$build_dir/loops/$kernel.s
  python3 tools/scripts/kernel_loop.py "$function" <"$disassembly" >"$loop"
  instructions=$(grep -c $'^\t' "$loop")
  vectors=$(sed -n 's/^# vectors an iteration: //p' "$loop")
  elements=$((lanes * vectors))
  for core in "${cores[@]}"; do
    if ! grep -qE "^ +$core +- " <<<"$known_cores"; then
      echo "| $kernel | $elements | $instructions | $core | not known to llvm-mca-14 | | |"
    elif ! report=$(llvm-mca-14 -mtriple=x86_64-unknown-linux-gnu -mcpu="$core" -iterations=100 "$loop" 2>&1); then
      echo "| $kernel | $elements | $instructions | $core | not run: $(grep -m1 -o 'error: .*' <<<"$report") | | |"
    else
      awk -v kernel="$kernel" -v lanes="$elements" -v instructions="$instructions" -v core="$core" '
        /^Iterations:/ { iterations = $2 }
        /^Total Cycles:/ { cycles = $3 }
        /^Block RThroughput:/ { bound = $3 }
        END { printf "| %s | %d | %d | %s | %.1f | %.2f | %.2f |\n", kernel, lanes, instructions, core,
              cycles / iterations, cycles / iterations / lanes, bound / lanes }' <<<"$report"
    fi
  done
done
