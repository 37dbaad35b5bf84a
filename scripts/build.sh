#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Configures and builds one build tree. Usage: build.sh BUILD_DIR [cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1; shift
scripts/configure.sh "$dir" "$@"
cmake --build "$dir" -j"${KEL_JOBS:-2}"
