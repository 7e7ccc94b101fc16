#!/bin/sh
# The recording reader's fuzz run: seeds of real recordings made by OpenNI2's recorder from the
# virtual camera and the inputs that once failed (regressions/), then libFuzzer for
# DCV_FUZZ_SECONDS (60) on a corpus grown from them. Any crash, sanitizer report or broken
# property of a mended copy fails it, with the input left in the log.
#     run-fuzz.sh MAKE_TEST_RECORDINGS RECORDING_FUZZER
set -eu
maker=$1
fuzzer=$2
seconds=${DCV_FUZZ_SECONDS:-60}
if [ ! -x "$fuzzer" ]; then
  echo "no fuzz target at $fuzzer: make fuzz-build builds it" >&2
  exit 1
fi
# An input that fails is kept where the run started, named after what it did (crash-..., leak-...).
artifacts="$(pwd)/fuzz-"
regressions=$(cd "$(dirname "$0")" && pwd)/regressions
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$maker" seeds "$work/seeds"
mkdir "$work/corpus"
cd "$work"
"$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20 -print_final_stats=1 \
  -artifact_prefix="$artifacts" "$work/corpus" "$work/seeds" "$regressions"
