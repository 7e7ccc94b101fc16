#!/bin/bash
# Runs the viewer on the first attached depth camera; falls back to the virtual camera when none opens.
BUILD_DIR=${1:-build}
. "$(dirname "$0")/display.sh"

out=$(mktemp)
trap 'rm -f "$out"' EXIT
set -o pipefail
"$BUILD_DIR/depth-cloud-viewer" | tee "$out"
status=$?
if [ "$status" -eq 1 ] && grep -q "^ERROR: Cannot open device: " "$out"; then
  echo "run: no depth camera could be opened; showing the virtual camera's built-in scene instead."
  LD_LIBRARY_PATH="$BUILD_DIR/openni2-virtual${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
    exec "$BUILD_DIR/depth-cloud-viewer"
fi
exit "$status"
