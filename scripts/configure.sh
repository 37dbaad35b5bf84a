#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Configures a build tree for the scripts: with Ninja when it is installed
# (it keeps both cores busy across targets) unless the tree was configured
# with another generator, and as unity builds (each library's files compiled
# as a few large units), which more than halves a fresh build; a later
# -DCMAKE_UNITY_BUILD=OFF among the options turns that off.
# Usage: configure.sh BUILD_DIR [cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1; shift
generator=()
if command -v ninja >/dev/null \
    && { [ ! -f "$dir/CMakeCache.txt" ] || grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$dir/CMakeCache.txt"; }; then
  generator=(-G Ninja)
fi
cmake -S . -B "$dir" "${generator[@]}" -DCMAKE_UNITY_BUILD=ON "$@" >/dev/null
