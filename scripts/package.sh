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
# Without precompiled headers: in these few large unity units they save no
# time, and gcc's take 80 to 200 MB each, 1.4 GB for the tree.
scripts/configure.sh "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
  -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON -DKEL_SHARED_LIBS=OFF
programs=(nimbus-evm nimbus-evm-sim nimbus-evm-record)
cmake --build "$dir" -j"${KEL_JOBS:-2}" --target "${programs[@]}"
(cd "$dir" && cpack -G DEB >/dev/null)
deb=$(ls -t "$dir"/nimbus-evm_*.deb | head -n 1)
echo "$deb"
