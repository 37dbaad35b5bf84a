#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up a fresh Debian machine, builds the program and runs it against the
# simulated evaluation module, which is stopped again when the program exits.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
# Only the two programs, not the tests and benchmarks, and without
# precompiled headers, as scripts/package.sh builds them in the same tree.
scripts/configure.sh build -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON
cmake --build build -j"${KEL_JOBS:-2}" --target nimbus-evm nimbus-evm-sim

sim=build/evmsim/nimbus-evm-sim
app=build/app/nimbus-evm

"$sim" "$@" > build/nimbus-evm-sim.log 2>&1 &
sim_pid=$!
trap 'kill $sim_pid 2>/dev/null; wait $sim_pid 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  grep -q ready build/nimbus-evm-sim.log 2>/dev/null && break
  sleep 0.1
done

"$app"
