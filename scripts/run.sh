#!/bin/sh
# Runs the viewer on the first attached depth camera; falls back to the virtual camera when none opens.
BUILD_DIR=${1:-build}
# shellcheck source=scripts/display.sh
. "$(dirname "$0")/display.sh"

out=$(mktemp)
status_file=$(mktemp)
trap 'rm -f "$out" "$status_file"' EXIT
# The viewer's output is shown as it comes and kept, and its exit status with it (plain sh has no pipefail).
{ "$BUILD_DIR/depth-cloud-viewer"; echo $? > "$status_file"; } | tee "$out"
status=$(cat "$status_file")
if [ "$status" -eq 1 ] && grep -q "^ERROR: Cannot open device: " "$out"; then
  echo "run: no depth camera could be opened; showing the virtual camera's built-in scene instead."
  rm -f "$out" "$status_file"
  LD_LIBRARY_PATH="$BUILD_DIR/openni2-virtual${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
    exec "$BUILD_DIR/depth-cloud-viewer"
fi
exit "$status"
