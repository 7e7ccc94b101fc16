#!/bin/sh
# Installs the built viewer, its virtual camera and its man pages under $2 (below $DESTDIR when
# that is set), through sudo when that folder is not ours to write.
set -e
BUILD_DIR=${1:-build}
PREFIX=${2:-/usr/local}

target="${DESTDIR:-}$PREFIX"
while [ ! -d "$target" ]; do
  target=$(dirname "$target")
done
if [ -w "$target" ]; then
  exec cmake --install "$BUILD_DIR" --prefix "$PREFIX"
fi
# The list of installed files is written into the build folder: kept ours, so that the next
# install as ourselves can replace it.
: >"$BUILD_DIR/install_manifest.txt"
exec sudo env DESTDIR="${DESTDIR:-}" cmake --install "$BUILD_DIR" --prefix "$PREFIX"
