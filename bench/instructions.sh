#!/bin/bash
# Instruction counts per iteration (callgrind), which do not vary with the machine's load, for
# each stage next to its floor.
BUILD_DIR=$(cd "${1:-build}" && pwd)
BENCH="$BUILD_DIR/bench/stage_benchmarks"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

perIteration() {
  local name=$1
  LD_LIBRARY_PATH="$BUILD_DIR/openni2-virtual" valgrind --tool=callgrind --callgrind-out-file="$out/$name" \
    --collect-atstart=no --toggle-collect="*$name(*" "$BENCH" --benchmark_filter="^$name\$" \
    --benchmark_min_time=0.01 --benchmark_color=false >"$out/$name.txt" 2>&1 || return 1
  local collected iterations
  collected=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$out/$name.txt")
  iterations=$(awk -v n="$name" '$1 == n { print $NF }' "$out/$name.txt")
  echo $((collected / iterations))
}

ratio() {
  local label=$1 ours theirs
  if ! ours=$(perIteration "$2") || ! theirs=$(perIteration "$3"); then
    echo "$label: callgrind run failed"
    return
  fi
  awk -v l="$label" -v a="$ours" -v b="$theirs" \
    'BEGIN { printf "%-44s %.3f  (%d / %d instructions per iteration)\n", l, a / b, a, b }'
}

command -v valgrind >/dev/null || { echo "valgrind is not installed; no instruction counts"; exit 0; }
echo "Instruction counts (callgrind):"
ratio "convertDepthToPointCloud / bare converter" BM_ConvertDepthToPointCloud BM_BareConverterCalls
ratio "frame work / its library calls" BM_FrameWork BM_FrameFloor
