#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that every source file (C++, CMake, shell, Python) names its licence
# in its first comment: lists the files without the SPDX line.
set -euo pipefail
cd "$(dirname "$0")/.."
tag='SPDX-License-Identifier: GPL-3.0-or-later'
missing=()
while IFS= read -r file; do
  [ -f "$file" ] || continue
  case "$file" in fuzz/corpus/*) continue ;; esac
  head -n 3 "$file" | grep -qF "$tag" || missing+=("$file")
done < <(git ls-files -- '*.cpp' '*.h' '*.h.in' '*CMakeLists.txt' '*.cmake' '*.sh' '*.py' '.ci/run' '*.rules' '*.supp')
if [ ${#missing[@]} -ne 0 ]; then
  printf '%s\n' "${missing[@]}"
  echo "check-spdx: ${#missing[@]} files lack '$tag' in their first lines" >&2
  exit 1
fi
echo "check-spdx: every source file names its licence"
