#!/bin/bash
# Each export format's cost per frame: the recorded frames of SEQUENCE played by the virtual
# camera as fast as they are read (VIRTUALCAM_FPS=0), FRAMES frames exported with --export, RUNS
# times a format, in turn. Gives the median of the wall time and of the CPU time per frame of the
# viewer's main thread, which reads, converts and writes each frame (the camera's own threads make
# frames all the while), and the bytes written per frame. The files go to a folder on the disk (TMPDIR), each whole and synced
# as the viewer always writes them.
set -u
BUILD_DIR=$(cd "${1:-build}" && pwd)
FRAMES=${FRAMES:-60}
RUNS=${RUNS:-3}
SEQUENCE=${SEQUENCE:-$(cd "$(dirname "$0")/../.." && pwd)/shared/data/rgbd/pcl-grabber}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ticks=$(getconf CLK_TCK)

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "Export, $FRAMES frames of $(basename "$SEQUENCE") at 640 x 480, median of $RUNS runs:"
printf '  %-7s %14s %14s %12s\n' format "wall ms/frame" "CPU ms/frame" "MB/frame"
for format in images tum pcd ply; do
  : >"$work/wall"
  : >"$work/cpu"
  for _ in $(seq "$RUNS"); do
    rm -rf "$work/out"
    start=$(date +%s.%N)
    LD_LIBRARY_PATH="$BUILD_DIR/openni2-virtual" VIRTUALCAM_SEQUENCE="$SEQUENCE" VIRTUALCAM_FPS=0 \
      "$BUILD_DIR/depth-cloud-viewer" --export "$work/out" --format "$format" --frames "$FRAMES" \
      >/dev/null 2>&1 &
    pid=$!
    # The main thread's CPU time, read until it ends.
    cpu=0
    while kill -0 "$pid" 2>/dev/null; do
      if stat=$(cat "/proc/$pid/task/$pid/stat" 2>/dev/null); then
        cpu=$(echo "$stat" | awk -v t="$ticks" '{ print ($14 + $15) / t }')
      fi
      sleep 0.05
    done
    wait "$pid" || { echo "  $format: the export failed"; continue 2; }
    end=$(date +%s.%N)
    echo "$start $end" | awk -v n="$FRAMES" '{ print ($2 - $1) * 1000 / n }' >>"$work/wall"
    echo "$cpu" | awk -v n="$FRAMES" '{ print $1 * 1000 / n }' >>"$work/cpu"
  done
  bytes=$(du -sb "$work/out" | cut -f1)
  printf '  %-7s %14.1f %14.1f %12.2f\n' "$format" "$(median <"$work/wall")" "$(median <"$work/cpu")" \
    "$(echo "$bytes" | awk -v n="$FRAMES" '{ print $1 / n / 1e6 }')"
done
