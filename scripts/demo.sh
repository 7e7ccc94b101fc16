#!/bin/sh
# Runs the viewer on the virtual camera: its built-in scene, or the recorded sequence in $2.
BUILD_DIR=${1:-build}
SEQUENCE=$2
# shellcheck source=scripts/display.sh
. "$(dirname "$0")/display.sh"

if [ -n "$SEQUENCE" ]; then
  if [ ! -d "$SEQUENCE" ]; then
    echo "demo: no such folder: $SEQUENCE" >&2
    exit 2
  fi
  # OpenNI2 changes the working directory while it loads its drivers: give the driver a full path.
  VIRTUALCAM_SEQUENCE="$(cd "$SEQUENCE" && pwd)"
  export VIRTUALCAM_SEQUENCE
fi
LD_LIBRARY_PATH="$BUILD_DIR/openni2-virtual${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
  exec "$BUILD_DIR/depth-cloud-viewer"
