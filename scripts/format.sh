#!/bin/sh
# Formats every tracked C++ file by .clang-format, or with --check names each one that differs
# and fails. Debian 12's clang-format 14 is the judge: another version formats some lines apart.
cd "${1:?usage: format.sh SOURCE_DIR [--check]}" || exit 1
mode=${2:-}
command -v clang-format >/dev/null || { echo "clang-format is missing: run make deps"; exit 1; }

files=$(mktemp)
trap 'rm -f "$files"' EXIT
# Outside a git work tree (an unpacked source archive), every C++ file but the builds'.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files '*.cpp' '*.h' '*.hpp' >"$files"
else
  find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) -print | sed 's|^\./||' | sort >"$files"
fi
[ -s "$files" ] || { echo "found no C++ file that git tracks"; exit 1; }

status=0
while read -r file; do
  if [ "$mode" = --check ]; then
    clang-format --style=file "$file" | cmp -s - "$file" || { echo "$file differs from .clang-format"; status=1; }
  else
    clang-format --style=file -i "$file"
  fi
done <"$files"
[ "$status" -eq 0 ] || echo "make format formats them"
exit "$status"
