#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks every C++ source of the repository against .clang-format with
# Debian's clang-format: lists the files that differ and exits non-zero when
# there are any. Changes nothing unless called with --fix, which formats
# those files in place.
#
#   scripts/check-format.sh [--fix]      (CLANG_FORMAT=... picks another binary)
set -euo pipefail
cd "$(dirname "$0")/.."

formatter=${CLANG_FORMAT:-clang-format}
if ! command -v "$formatter" >/dev/null 2>&1; then
  echo "check-format: $formatter not found (Debian package clang-format)" >&2
  exit 2
fi

fix=false
case "${1:-}" in
  "") ;;
  --fix) fix=true ;;
  *) echo "usage: $0 [--fix]" >&2; exit 2 ;;
esac

# The tracked sources when this is a git checkout, else every source below here.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path ./build\* -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||' | sort)
fi
if [ ${#files[@]} -eq 0 ]; then
  echo "check-format: no sources found" >&2
  exit 2
fi

# One run over all files; every place that would change is reported as
# "file:line:column: error: code should be clang-formatted".
report=$("$formatter" --style=file --dry-run "${files[@]}" 2>&1 >/dev/null || true)
mapfile -t differing < <(echo "$report" | sed -n -E 's/^(.+):[0-9]+:[0-9]+: (warning|error): code should be clang-formatted.*$/\1/p' | sort -u)
# Anything else on standard error (a bad .clang-format, an unreadable file) is a failure too.
problems=$(echo "$report" | grep -E '(^|: )(error|warning): ' | grep -v 'code should be clang-formatted' || true)
if [ -n "$problems" ]; then
  echo "check-format: $formatter failed:" >&2
  echo "$problems" >&2
  exit 2
fi

if [ ${#differing[@]} -eq 0 ]; then
  echo "check-format: all ${#files[@]} files formatted"
  exit 0
fi

if $fix; then
  "$formatter" --style=file -i "${differing[@]}"
  echo "check-format: formatted ${#differing[@]} of ${#files[@]} files"
  exit 0
fi

printf '%s\n' "${differing[@]}"
echo "check-format: ${#differing[@]} of ${#files[@]} files differ from .clang-format (scripts/check-format.sh --fix formats them)"
exit 1
