#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package nimbus-evm_<version>_<arch>.deb from a build tree
# (default build/, built first if needed) and prints its path.
# Usage: package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
scripts/build.sh "$dir"
(cd "$dir" && cpack -G DEB >/dev/null)
deb=$(ls -t "$dir"/nimbus-evm_*.deb | head -n 1)
echo "$deb"
