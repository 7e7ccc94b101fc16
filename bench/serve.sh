#!/bin/bash
# The server's cost to the window and what the page receives: the viewer on the virtual camera
# (30 fps, 640 x 480) serving its scene while its window shows it, under Xvfb when there is no
# display. Measures (1) the frames a second our page in headless Chromium receives and draws, and
# the age of each frame drawn (the virtual camera stamps its frames with the time of day), and
# the age of the frames Foxglove's client receives,
# (2) the window's frames shown a second with no client, then with 8 of Foxglove's clients each
# subscribed to every channel, from --frame-report over SECONDS each; and, with four cores or more,
# the same with the viewer on two cores and the clients on the others, as if on other machines.
set -u
BUILD_DIR=$(cd "${1:-build}" && pwd)
SECONDS_EACH=${SECONDS_EACH:-10}
CLIENT_DIR=$(cd "$(dirname "$0")/../tests/server/client" && pwd)
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
if [ -z "${DISPLAY:-}" ]; then
  Xvfb :93 -screen 0 1280x1024x24 >/dev/null 2>&1 &
  export DISPLAY=:93
  sleep 1
fi

# Runs the viewer serving on PORT for SECONDS_EACH with `clients` Foxglove clients, the viewer
# and the clients on the CPUs given (a taskset list; all of them when not); prints the window's
# shown frames a second.
window_rate() {
  local port=$1 clients=$2 viewer_cpus=${3:-} client_cpus=${4:-}
  local viewer_pin=() client_pin=()
  [ -n "$viewer_cpus" ] && viewer_pin=(taskset -c "$viewer_cpus")
  [ -n "$client_cpus" ] && client_pin=(taskset -c "$client_cpus")
  LD_LIBRARY_PATH="$BUILD_DIR/openni2-virtual" VIRTUALCAM_FPS=30 "${viewer_pin[@]}" "$BUILD_DIR/depth-cloud-viewer" \
    --serve "$port" --frame-report "$work/report-$port" >/dev/null 2>&1 &
  local viewer=$!
  sleep 3
  for i in $(seq "$clients"); do
    mkdir -p "$work/client-$i"
    "${client_pin[@]}" node "$CLIENT_DIR/subscribe_all.js" "ws://127.0.0.1:$port/" "$work/client-$i" 1000000 "$SECONDS_EACH" \
      >/dev/null 2>&1 &
  done
  sleep "$SECONDS_EACH"
  kill -TERM "$viewer"
  wait "$viewer" 2>/dev/null
  local shown
  shown=$(awk '/^frames-shown/ { print $2 }' "$work/report-$port")
  echo "$shown $SECONDS_EACH" | awk '{ printf "%.1f", $1 / ($2 + 3) }'
}

echo "Serving, 640 x 480 at 30 fps:"
LD_LIBRARY_PATH="$BUILD_DIR/openni2-virtual" VIRTUALCAM_FPS=30 VIRTUALCAM_CLOCK=wall "$BUILD_DIR/depth-cloud-viewer" \
  --serve 18790 >/dev/null 2>&1 &
viewer=$!
sleep 3
page=$(node "$CLIENT_DIR/page_shot.js" http://127.0.0.1:18790/ "$work/page.png" "$SECONDS_EACH" 2>/dev/null)
ages=$(node "$CLIENT_DIR/frame_ages.js" ws://127.0.0.1:18790/ "$SECONDS_EACH" depth color points 2>/dev/null)
kill -TERM "$viewer"
wait "$viewer" 2>/dev/null
echo "  our page in headless Chromium: $page (frames a second received and drawn; milliseconds from"
echo "  the camera's frame to the page's draw of it; medians of each second)"
echo "  Foxglove's client: $ages (milliseconds from the camera's frame to its arrival, medians)"
echo "  the window, no client: $(window_rate 18791 0) frames shown a second"
echo "  the window, 8 clients on every channel: $(window_rate 18792 8) frames shown a second"
# The server's own cost, as with clients on other machines: the viewer on two cores, the clients
# on the others.
cores=$(nproc)
if [ "$cores" -ge 4 ]; then
  echo "  the window on two cores, no client: $(window_rate 18793 0 0,1) frames shown a second"
  echo "  … with 8 clients on the other $((cores - 2)) cores: $(window_rate 18794 8 0,1 2-$((cores - 1))) frames" \
    "shown a second"
fi
