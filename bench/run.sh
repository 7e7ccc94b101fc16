#!/bin/sh
# The stage benchmarks, the end-to-end measurement of the viewer, and instruction counts.
BUILD_DIR=${1:-build}
BENCH_DIR=$(dirname "$0")
LD_LIBRARY_PATH="$BUILD_DIR/openni2-virtual" "$BUILD_DIR/bench/stage_benchmarks" \
  --benchmark_repetitions="${REPETITIONS:-9}" --benchmark_enable_random_interleaving=true \
  --benchmark_color=false || exit 1
echo
"$BUILD_DIR/bench/scan_benchmarks" --benchmark_repetitions="${REPETITIONS:-3}" --benchmark_color=false || exit 1
echo
bash "$BENCH_DIR/end-to-end.sh" "$BUILD_DIR"
echo
bash "$BENCH_DIR/export.sh" "$BUILD_DIR"
echo
bash "$BENCH_DIR/instructions.sh" "$BUILD_DIR"
echo
bash "$BENCH_DIR/serve.sh" "$BUILD_DIR"
