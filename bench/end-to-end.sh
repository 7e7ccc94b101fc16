#!/bin/bash
# Measures the viewer as a user runs it: frames shown per second, CPU seconds per shown frame and
# resident memory after FRAMES shown frames, on recorded frames from the virtual camera at 30 fps,
# under one X server. bench/baseline-viewer (the same work done plainly, with the library defaults)
# is measured right after it, RUNS times in turn, and the ratios viewer / baseline are given with
# their spread. Where PCL's OpenNI2 viewer is installed, it is measured the same way once.
# Shown frames are counted by a preloaded glXSwapBuffers counter.
set -u
BUILD_DIR=$(cd "${1:-build}" && pwd)
FRAMES=${FRAMES:-150}
RUNS=${RUNS:-5}
TIMEOUT=${TIMEOUT:-600}
SEQUENCE=${SEQUENCE:-$(cd "$(dirname "$0")/../.." && pwd)/shared/data/rgbd/pcl-grabber}
COUNTER_LIB="$BUILD_DIR/swapcounter/libswapcounter.so"
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT

if [ -z "${DISPLAY:-}" ]; then
  exec 3>"$work/display"
  # -noreset: a server without clients resets, and VTK opens and closes a connection of its own
  # just before the window's, whose XOpenDisplay then fails during the reset and VTK crashes.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  DISPLAY=":$(head -n1 "$work/display")"
  export DISPLAY
fi

ticks=$(getconf CLK_TCK)
cpuTicks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
rssKiB() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
shown() { local n; n=$(tr -dc '0-9' <"$1" 2>/dev/null); echo "${n:-0}"; }

# measure NAME WINDOW-NAME COMMAND...: prints "NAME fps cpu-per-frame rss-MiB"
measure() {
  local name=$1 window=$2; shift 2
  local counter="$work/$name.count"
  : >"$counter"
  LD_LIBRARY_PATH="$BUILD_DIR/openni2-virtual" VIRTUALCAM_SEQUENCE="$SEQUENCE" VIRTUALCAM_FPS=30 \
    LD_PRELOAD="$COUNTER_LIB" SWAP_COUNTER_FILE="$counter" "$@" >"$work/$name.out" 2>&1 &
  local pid=$!
  local start=$SECONDS
  # Skip the start-up: measure from the tenth shown frame on.
  while [ "$(shown "$counter")" -lt 10 ]; do
    kill -0 $pid 2>/dev/null || { echo "$name: exited before showing frames"; cat "$work/$name.out"; return 1; }
    [ $((SECONDS - start)) -gt 60 ] && { echo "$name: no frames shown within 60 s"; kill $pid; return 1; }
    sleep 0.2
  done
  local count0 cpu0 t0
  count0=$(shown "$counter"); cpu0=$(cpuTicks $pid); t0=$(date +%s.%N)
  while [ "$(shown "$counter")" -lt "$FRAMES" ] && [ $((SECONDS - start)) -lt "$TIMEOUT" ]; do
    kill -0 $pid 2>/dev/null || break
    sleep 0.5
  done
  local count1 cpu1 t1 rss
  count1=$(shown "$counter"); cpu1=$(cpuTicks $pid); t1=$(date +%s.%N); rss=$(rssKiB $pid)
  local windowId
  windowId=$(xdotool search --name "$window" 2>/dev/null | head -n1)
  [ -n "$windowId" ] && xdotool key --window "$windowId" q 2>/dev/null
  sleep 1; kill $pid 2>/dev/null; wait $pid 2>/dev/null
  awk -v n="$name" -v c0="$count0" -v c1="$count1" -v t0="$t0" -v t1="$t1" \
      -v u0="$cpu0" -v u1="$cpu1" -v hz="$ticks" -v rss="$rss" -v total="$count1" 'BEGIN {
    frames = c1 - c0; secs = t1 - t0
    printf "%-22s %8.2f %12.4f %10.1f %8d\n", n, frames / secs, (u1 - u0) / hz / frames, rss / 1024, total }'
}

printf "%-22s %8s %12s %10s %8s\n" viewer "fps" "cpu-s/frame" "rss-MiB" "frames"
ratios="$work/ratios"
: >"$ratios"
for run in $(seq "$RUNS"); do
  ours=$(measure depth-cloud-viewer "Point Cloud" "$BUILD_DIR/depth-cloud-viewer") || { echo "$ours"; exit 1; }
  echo "$ours"
  base=$(measure baseline-viewer "Baseline Viewer" "$BUILD_DIR/bench/baseline-viewer") || { echo "$base"; exit 1; }
  echo "$base"
  echo "$ours" "$base" | awk -v r="$run" '{ printf "ratio run %-12d %8.2f %12.3f\n", r, $2 / $7, $3 / $8 }' | tee -a "$ratios"
done
# median, minimum and maximum of one column of the ratios
spread() {
  awk -v c="$1" '{ print $c }' "$ratios" | sort -g | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "median %.2f  min %.2f  max %.2f", m, v[1], v[NR] }'
}
echo "frames shown per second, viewer / baseline:  $(spread 4)  (goal >= 2.5, $RUNS runs)"
echo "CPU seconds per shown frame, viewer / baseline: $(spread 5)  (goal <= 0.40, $RUNS runs)"
# The viewer with every filter on (and the range cut, coloured by depth) against itself without,
# FILTER_RUNS times in turn; then the same with decimation by 2 as well, which also leaves a
# quarter of the points to draw.
FILTER_RUNS=${FILTER_RUNS:-3}
filters=(--smooth --fill-holes 2 --range 0.5:2.5 --colormap turbo --color-by depth)
: >"$ratios"
for run in $(seq "$FILTER_RUNS"); do
  plain=$(measure depth-cloud-viewer "Point Cloud" "$BUILD_DIR/depth-cloud-viewer") || { echo "$plain"; exit 1; }
  echo "$plain"
  filtered=$(measure every-filter "Point Cloud" "$BUILD_DIR/depth-cloud-viewer" "${filters[@]}") || {
    echo "$filtered"; exit 1; }
  echo "$filtered"
  decimated=$(measure every-filter-decimate-2 "Point Cloud" "$BUILD_DIR/depth-cloud-viewer" "${filters[@]}" \
    --decimate 2) || { echo "$decimated"; exit 1; }
  echo "$decimated"
  echo "$filtered" "$plain" "$decimated" | awk -v r="$run" \
    '{ printf "ratio run %-12d %8.2f %12.3f %8.2f\n", r, $2 / $7, $3 / $8, $12 / $7 }' | tee -a "$ratios"
done
echo "frames shown per second, every filter / none: $(spread 4)  ($FILTER_RUNS runs)"
echo "CPU seconds per shown frame, every filter / none: $(spread 5)  ($FILTER_RUNS runs)"
echo "frames shown per second, every filter and decimation by 2 / none: $(spread 6)  ($FILTER_RUNS runs)"

if command -v pcl_openni2_viewer >/dev/null; then
  theirs=$(measure pcl_openni2_viewer "PCL OpenNI2 cloud" pcl_openni2_viewer) && {
    echo "$theirs"
    echo "$ours" "$theirs" | awk '{ printf "ratio (ours / PCL)     %8.2f %12.4f %10.2f\n", $2 / $7, $3 / $8, $4 / $9 }'
  }
else
  echo "(PCL's OpenNI2 viewer is not installed here; nothing to compare with)"
fi

