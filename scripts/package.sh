#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package nimbus-evm_<version>_<arch>.deb in a build tree
# (default build/): configures it optimised, builds only the programs the
# package ships (not the tests) and prints the package's path.
# Usage: package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
# Packaging must not wait for the whole tree (tests, benchmarks) to build.
scripts/configure.sh "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
programs=(nimbus-evm nimbus-evm-sim nimbus-evm-record)
cmake --build "$dir" -j"${KEL_JOBS:-2}" --target "${programs[@]}"
(cd "$dir" && cpack -G DEB >/dev/null)
deb=$(ls -t "$dir"/nimbus-evm_*.deb | head -n 1)
echo "$deb"
