# shellcheck shell=sh
# Sourced by the run and demo wrappers: fails with a plain message when no X display answers.
if [ -z "$DISPLAY" ] || ! xdpyinfo >/dev/null 2>&1; then
  echo "No display is reachable (DISPLAY='${DISPLAY}'): the viewer needs an X desktop." >&2
  echo "On a machine without a screen, run it under a virtual one: xvfb-run -s '-screen 0 1280x1024x24' make run" >&2
  exit 1
fi
