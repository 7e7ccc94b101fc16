#!/bin/sh
# `make install` into a staging folder and `make package`, as a user types them in the source
# tree, building into the tree under test; for the tests that check what they give.
SOURCE_DIR=${1:?usage: stage.sh SOURCE_DIR BUILD_DIR STAGE_DIR}
BUILD_DIR=${2:?usage: stage.sh SOURCE_DIR BUILD_DIR STAGE_DIR}
STAGE_DIR=${3:?usage: stage.sh SOURCE_DIR BUILD_DIR STAGE_DIR}

rm -rf "$STAGE_DIR"
mkdir -p "$STAGE_DIR"
cd "$SOURCE_DIR" || exit 1
# Not as a sub-make of the `make test` that may be running this.
unset MAKEFLAGS MAKELEVEL MFLAGS
make install BUILD_DIR="$BUILD_DIR" DESTDIR="$STAGE_DIR/install" PREFIX=/usr/local || exit 1
make package BUILD_DIR="$BUILD_DIR" || exit 1
