#!/bin/sh
# Checks every shell script that make and CI start, with the shell that starts it: a script that
# `make` starts with sh must be plain sh, whatever its first line says. dash parses each sh one too.
# A start is a line with `sh PATH.sh` or `bash PATH.sh`; a PATH that begins with a variable
# ("$BENCH_DIR/x.sh") names a script beside the one that starts it.
cd "${1:?usage: check-shells.sh SOURCE_DIR}" || exit 1
status=0

check() {  # shell, script, where it is started
  if [ ! -f "$2" ]; then
    echo "$3 starts $2, which does not exist"
    status=1
    return
  fi
  shellcheck -x --shell="$1" "$2" || { echo "^ $2 as $1, as $3 starts it"; status=1; }
  if [ "$1" = sh ]; then
    dash -n "$2" || { echo "^ dash cannot parse $2"; status=1; }
  fi
}

starts=$(mktemp)
trap 'rm -f "$starts"' EXIT
for starter in Makefile .ci/run scripts/*.sh bench/*.sh; do
  grep -oE '(^|[[:space:]@;|&(])(sh|bash) +"?[^[:space:]"]+\.sh' "$starter" |
    sed -E 's/^[^a-z]*//; s/"//g' |
    while read -r shell path; do
      case $path in
        \$*) path="$(dirname "$starter")/${path#*/}" ;;
      esac
      echo "$shell $path $starter"
    done
done | sort -u >"$starts"
[ -s "$starts" ] || { echo "found no script that make starts"; exit 1; }

while read -r shell path starter; do
  check "$shell" "$path" "$starter"
done <"$starts"
check sh .ci/run "CI"
check sh commands/depth-cloud-viewer-demo.in "the installed demo command"
check sh tests/package/stage.sh "the package tests"
exit "$status"
