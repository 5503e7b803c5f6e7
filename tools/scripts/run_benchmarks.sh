#!/usr/bin/env bash
# tools/scripts/run_benchmarks.sh [BENCHMARK-FLAG...]: installs the Debian packages the
# benchmarks need when they are missing (through tools/scripts/ensure_packages.sh),
# builds bench/log_benchmark in Release and runs it pinned to one CPU: the
# CPU's name, family and model, Google Benchmark's report and the table of
# ns per element and ratios to std::log, medians of the repetitions, then
# the interleaved rounds and the ratios the speed is judged by, medians of
# the ratios within each round. The flags given go to the benchmark after
# the defaults below and override them (e.g. --benchmark_filter=REGEX,
# --benchmark_min_time=0.01, --benchmark_repetitions=1, --rounds=N,
# --pass_ms=M; --benchmark_filter='^$' for the rounds alone).
#   EXTLOG_BENCH_BUILD_DIR  build directory (default build/bench)
#   EXTLOG_BENCH_CPU        the CPU to pin to (default the last one allowed)
set -euo pipefail
cd "$(dirname "$0")/../.."

tools/scripts/ensure_packages.sh cmake g++ make pkg-config libmpfr-dev libqd-dev libbenchmark-dev libsleef-dev
build_dir=${EXTLOG_BENCH_BUILD_DIR:-build/bench}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DEXTLOG_BUILD_BENCHMARKS=ON \
  -DEXTLOG_BUILD_TESTS=OFF -DEXTLOG_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build_dir" -j "$(nproc)" --target log_benchmark >/dev/null

allowed=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)
cpu=${EXTLOG_BENCH_CPU:-${allowed##*[,-]}}
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
release_flags=$(sed -n 's/^CMAKE_CXX_FLAGS_RELEASE:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
echo "machine:  $(nproc) CPUs, pinned to CPU $cpu"
echo "compiler: $("$compiler" --version | head -n 1), $release_flags (the unit adds -ffp-contract=off)"
# Repetitions interleaved at random, so that a slow spell of the machine (its
# clock varies) falls on every routine alike rather than on one.
taskset -c "$cpu" "$build_dir/bench/log_benchmark" --benchmark_repetitions=7 \
  --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_min_time=0.2 "$@"
