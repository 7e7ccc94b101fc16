#!/bin/bash
# Measures the viewer as a user runs it, on recorded frames from the virtual camera at 30 fps,
# under one X server: frames shown per second, CPU seconds per shown frame and resident memory
# after FRAMES shown frames, the camera's frames never shown, and the age of a shown frame from
# its arrival to its presentation. bench/baseline-viewer (the viewer's original loop, with the
# library defaults) is measured right after it, RUNS times in turn; each figure is given with its
# median, minimum and maximum, and the ratios viewer / baseline too. Where PCL's OpenNI2 viewer
# is installed, it is run once for 30 seconds, for its memory (it writes no frame report).
# Buffer swaps are counted by a preloaded glXSwapBuffers counter (a window may render without a
# new frame, so swaps are not frames); the camera frames shown and not shown, and the ages, come
# from each program's frame report.
# The viewer with its image panes (--layout insets, --layout images) against itself with the
# cloud alone, PANE_RUNS times in turn (PANES_ONLY=1 measures only these). Two cameras in one
# scene against one, CAMERA_RUNS times in turn (CAMERAS_ONLY=1 measures only these).
# Then the viewer alone at each of DEPTH_MODES (default "320x240@60 640x480@30"), chosen with
# --depth-mode and a colour mode of the same size and rate, RUNS times each; MODES_ONLY=1
# measures only these, DEPTH_MODES= (empty) skips them. The viewer is measured with its own point
# renderer (the default here) and with VTK's (--renderer vtk), in turn with the baseline, and with
# its window as large as the screen. Last, bench/render-floor: each renderer alone on the recorded
# cloud, unchanged and as a new cloud each render.
set -u
BUILD_DIR=$(cd "${1:-build}" && pwd)
FRAMES=${FRAMES:-150}
RUNS=${RUNS:-5}
DEPTH_MODES=${DEPTH_MODES-320x240@60 640x480@30}
MODES_ONLY=${MODES_ONLY:-0}
PANES_ONLY=${PANES_ONLY:-0}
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

# measure NAME REPORT COMMAND... (REPORT empty: the program writes none): prints "NAME fps cpu-per-frame rss-MiB frames not-shown/s age-median age-max".
# Both programs are stopped with SIGTERM, which each takes as its stop; each writes REPORT then.
measure() {
  local name=$1 report=$2; shift 2
  local counter="$work/$name.count"
  : >"$counter"; [ -n "$report" ] && rm -f "$report"
  LD_LIBRARY_PATH="$BUILD_DIR/openni2-virtual" VIRTUALCAM_SEQUENCE="$SEQUENCE" VIRTUALCAM_FPS=30 \
    LD_PRELOAD="$COUNTER_LIB" SWAP_COUNTER_FILE="$counter" "$@" >"$work/$name.out" 2>&1 &
  local pid=$!
  local start=$SECONDS
  if [ -n "${MAXIMISE:-}" ]; then
    # No window manager under Xvfb: the window is made as large as the screen by hand, as it opens,
    # so that the change of size falls in the start-up the reports leave out.
    local screen
    screen=$(xdpyinfo | awk '/dimensions:/ { print $2 }')
    timeout 30 xdotool search --sync --name "Point Cloud" windowsize "${screen%x*}" "${screen#*x}" >/dev/null 2>&1
  fi
  # Skip the start-up: measure from the tenth shown frame on, as the reports do.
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
  kill -TERM $pid 2>/dev/null
  for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  kill -KILL $pid 2>/dev/null; wait $pid 2>/dev/null
  if [ -z "$report" ]; then report="$work/none"; : >"$report"  # a program without a frame report
  elif [ ! -s "$report" ]; then echo "$name: wrote no frame report"; cat "$work/$name.out"; return 1; fi
  awk -v n="$name" -v rate="${RATE:-30}" -v c0="$count0" -v c1="$count1" -v t0="$t0" -v t1="$t1" \
      -v u0="$cpu0" -v u1="$cpu1" -v hz="$ticks" -v rss="$rss" '
    { figure[$1] = $2 }
    END {
      frames = c1 - c0; secs = t1 - t0
      notShown = figure["frames-delivered"] > 0 ? figure["frames-not-shown"] / figure["frames-delivered"] * rate : 0
      printf "%-22s %8.2f %12.4f %10.1f %8d %12.2f %9d %9d\n", n, frames / secs, (u1 - u0) / hz / frames, rss / 1024,
        c1, notShown, figure["age-ms-median"], figure["age-ms-max"] }' "$report"
}

printf "%-22s %8s %12s %10s %8s %12s %9s %9s\n" viewer "swaps/s" "cpu-s/swap" "rss-MiB" "frames" "unshown/s" "age-p50ms" "age-maxms"
results="$work/results"
: >"$results"
# The virtual camera offers every mode asked for beside its own; each is measured on its own.
measureModes() {
  local modes mode
  modes=$(echo "$DEPTH_MODES" | tr ' ' ',')
  for mode in $DEPTH_MODES; do
    for _ in $(seq "$RUNS"); do
      RATE=${mode##*@} VIRTUALCAM_DEPTH_MODES="$modes" VIRTUALCAM_COLOR_MODES="$modes" measure "viewer-$mode" "$work/mode.report" \
        "$BUILD_DIR/depth-cloud-viewer" --depth-mode "$mode" --color-mode "$mode" --frame-report "$work/mode.report" ||
        return 1
    done
  done
}
# median, minimum and maximum of one column of the lines that start with NAME
spread() {
  awk -v n="$1" -v c="$2" '$1 == n { print $c }' "$results" | sort -g | awk -v f="${3:-%.2f}" '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "median " f "  min " f "  max " f, m, v[1], v[NR] }'
}
# The viewer with the image panes against itself with the cloud alone, PANE_RUNS times in turn.
measurePanes() {
  local layout line plain
  for _ in $(seq "${PANE_RUNS:-3}"); do
    plain=$(measure viewer-cloud-alone "$work/alone.report" "$BUILD_DIR/depth-cloud-viewer" \
      --frame-report "$work/alone.report") || { echo "$plain"; return 1; }
    echo "$plain" | tee -a "$results"
    for layout in insets images; do
      line=$(measure "viewer-$layout" "$work/$layout.report" "$BUILD_DIR/depth-cloud-viewer" \
        --frame-report "$work/$layout.report" --layout "$layout") || { echo "$line"; return 1; }
      echo "$line" | tee -a "$results"
      echo "$line" "$plain" | awk -v n="pane-ratios-$layout" '{ print n, (30 - $6) / (30 - $14), $3 / $11 }' >>"$results"
    done
  done
  for layout in insets images; do
    echo "--layout $layout / the cloud alone (${PANE_RUNS:-3} runs in turn):"
    echo "  camera frames shown per second:            $(spread "pane-ratios-$layout" 2)"
    echo "  CPU seconds per buffer swap:               $(spread "pane-ratios-$layout" 3)"
  done
}
# Two cameras in one scene against one, CAMERA_RUNS times in turn: the window's buffer swaps
# a second (each a render of the scene with the newest frame of each camera) and the CPU per swap,
# both cameras playing the recorded frames; then the two decimated by 2.
measureCameras() {
  local one two decimated
  for _ in $(seq "${CAMERA_RUNS:-3}"); do
    one=$(VIRTUALCAM_DEVICES=2 measure one-camera "" "$BUILD_DIR/depth-cloud-viewer" virtualcam://0) ||
      { echo "$one"; return 1; }
    echo "$one" | tee -a "$results"
    two=$(VIRTUALCAM_DEVICES=2 measure two-cameras "" "$BUILD_DIR/depth-cloud-viewer" virtualcam://0 virtualcam://1) ||
      { echo "$two"; return 1; }
    echo "$two" | tee -a "$results"
    decimated=$(VIRTUALCAM_DEVICES=2 measure two-cameras-decimate-2 "" "$BUILD_DIR/depth-cloud-viewer" --decimate 2 \
      virtualcam://0 virtualcam://1) || { echo "$decimated"; return 1; }
    echo "$decimated" | tee -a "$results"
  done
  for name in one-camera two-cameras two-cameras-decimate-2; do
    echo "$name (${CAMERA_RUNS:-3} runs in turn):"
    echo "  buffer swaps per second:                   $(spread "$name" 2)"
    echo "  CPU seconds per buffer swap:               $(spread "$name" 3 %.4f)"
  done
}
if [ "${CAMERAS_ONLY:-0}" = 1 ]; then
  measureCameras
  exit $?
fi
if [ "$PANES_ONLY" = 1 ]; then
  measurePanes
  exit $?
fi
if [ "$MODES_ONLY" = 1 ]; then
  measureModes
  exit $?
fi
for _ in $(seq "$RUNS"); do
  ours=$(measure depth-cloud-viewer "$work/viewer.report" "$BUILD_DIR/depth-cloud-viewer" \
    --frame-report "$work/viewer.report") || { echo "$ours"; exit 1; }
  echo "$ours"; echo "$ours" | awk '{ print $0, 30 - $6 }' >>"$results"
  vtk=$(measure depth-cloud-viewer-vtk "$work/vtk.report" "$BUILD_DIR/depth-cloud-viewer" \
    --frame-report "$work/vtk.report" --renderer vtk) || { echo "$vtk"; exit 1; }
  echo "$vtk"; echo "$vtk" | awk '{ print $0, 30 - $6 }' >>"$results"
  base=$(measure baseline-viewer "$work/baseline.report" "$BUILD_DIR/bench/baseline-viewer" "$work/baseline.report") \
    || { echo "$base"; exit 1; }
  echo "$base"; echo "$base" | awk '{ print $0, 30 - $6 }' >>"$results"
  echo "$ours" "$base" | awk '{ print "ratios", $2 / $10, $3 / $11, (30 - $6) / (30 - $14) }' >>"$results"
done
echo
echo "$RUNS runs in turn, 640 x 480 at 30 frames a second; median, minimum and maximum:"
for name in depth-cloud-viewer depth-cloud-viewer-vtk baseline-viewer; do
  echo "$name:"
  echo "  buffer swaps per second:                   $(spread "$name" 2)"
  echo "  CPU seconds per buffer swap:               $(spread "$name" 3 %.4f)"
  echo "  camera frames shown per second (report):   $(spread "$name" 9)"
  echo "  camera frames never shown, per second:     $(spread "$name" 6)"
  echo "  age of a shown frame, median (ms):         $(spread "$name" 7 %.0f)"
  echo "  age of a shown frame, largest (ms):        $(spread "$name" 8 %.0f)"
done
echo "viewer / baseline:"
echo "  buffer swaps per second:                   $(spread ratios 2)"
echo "  CPU seconds per buffer swap:               $(spread ratios 3)"
echo "  camera frames shown per second (report):   $(spread ratios 4)  (goal >= 3.5)"
if [ -n "$DEPTH_MODES" ]; then
  echo
  measureModes || exit 1
fi
# The viewer with its window as large as the screen, RUNS times.
echo
for _ in $(seq "$RUNS"); do
  MAXIMISE=1 measure viewer-maximised "$work/maximised.report" "$BUILD_DIR/depth-cloud-viewer" \
    --frame-report "$work/maximised.report" || exit 1
done
# The viewer with every filter on (and the range cut, coloured by depth) against itself without,
# FILTER_RUNS times in turn; then the same with decimation by 2 as well, which also leaves a
# quarter of the points to draw.
FILTER_RUNS=${FILTER_RUNS:-3}
filters=(--smooth --fill-holes 2 --range 0.5:2.5 --colormap turbo --color-by depth)
for _ in $(seq "$FILTER_RUNS"); do
  plain=$(measure viewer-plain "$work/plain.report" "$BUILD_DIR/depth-cloud-viewer" \
    --frame-report "$work/plain.report") || { echo "$plain"; exit 1; }
  echo "$plain" | tee -a "$results"
  filtered=$(measure every-filter "$work/filtered.report" "$BUILD_DIR/depth-cloud-viewer" \
    --frame-report "$work/filtered.report" "${filters[@]}") || { echo "$filtered"; exit 1; }
  echo "$filtered" | tee -a "$results"
  decimated=$(measure every-filter-decimate-2 "$work/decimated.report" "$BUILD_DIR/depth-cloud-viewer" \
    --frame-report "$work/decimated.report" "${filters[@]}" --decimate 2) || { echo "$decimated"; exit 1; }
  echo "$decimated" | tee -a "$results"
  echo "$filtered" "$plain" "$decimated" | awk '{ print "filter-ratios", $2 / $10, $3 / $11, $18 / $10 }' >>"$results"
done
echo "every filter / none ($FILTER_RUNS runs in turn):"
echo "  frames shown per second:                   $(spread filter-ratios 2)"
echo "  CPU seconds per shown frame:               $(spread filter-ratios 3)"
echo "  frames shown per second, with --decimate 2: $(spread filter-ratios 4)"
echo
measurePanes || exit 1
echo
measureCameras || exit 1
echo
echo "The renderer alone on the same cloud (bench/render-floor), the most the window can show here:"
"$BUILD_DIR/bench/render-floor" 100 || exit 1
if command -v pcl_openni2_viewer >/dev/null; then
  # It writes no frame report, and its buffer swaps are not its frames (about one swap in five
  # seconds here, while it prints 30 clouds a second): a bounded run, for its memory; no ratios.
  theirs=$(TIMEOUT=30 measure pcl_openni2_viewer "" pcl_openni2_viewer) && {
    echo "$theirs"
  }
else
  echo "(PCL's OpenNI2 viewer is not installed here; nothing to compare with)"
fi
