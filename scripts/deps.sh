#!/bin/sh
# Installs every Debian package that the build, the package, the tests, the benchmarks and the demo need.
# A no-op when all of them are present, and the npm packages of the server's tests.
set -e

PACKAGES="
  cmake make g++ pkg-config shellcheck dpkg-dev file groff-base
  libopencv-dev libopencv-viz-dev libvtk9-dev libx11-dev
  libopenni2-dev libopenni2-0 libcli11-dev libimgui-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils imagemagick
  pcl-tools python3 python3-open3d
  clang libclang-rt-14-dev clang-format-14 clang-format git
  libboost-dev nlohmann-json3-dev libjs-three chromium nodejs npm
"

missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
# A Node.js of another packager (NodeSource's brings npm within its nodejs) stands for Debian's npm.
if command -v npm >/dev/null 2>&1; then
  missing=$(echo "$missing" | sed 's/ npm$//; s/ npm / /')
fi

if [ -n "$(echo "$missing" | tr -d ' ')" ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  echo "Installing:$missing"
  # No package lists yet on a fresh machine.
  set -- /var/lib/apt/lists/*_Packages*
  if [ ! -e "$1" ]; then
    $SUDO apt-get update
  fi
  # shellcheck disable=SC2086
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
fi

# Foxglove's client and playwright-core for the server's tests, at the versions package-lock.json pins.
CLIENT_DIR="$(dirname "$0")/../tests/server/client"
if [ ! -d "$CLIENT_DIR/node_modules/@foxglove/ws-protocol" ] || [ ! -d "$CLIENT_DIR/node_modules/playwright-core" ]; then
  npm ci --prefix "$CLIENT_DIR" --no-audit --no-fund
fi
