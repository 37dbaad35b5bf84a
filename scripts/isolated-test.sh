#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs one test program with a /tmp, a loopback network, System V IPC and an
# X display of its own (used by ctest when configured with KEL_TEST_ISOLATION,
# see cmake/KelTargets.cmake). What the program and the simulated module share
# lives there: the published interfaces in /tmp, the automation port, the
# instance guard, the windows on the screen. Tests that use them then run
# side by side instead of taking turns.
# Usage: isolated-test.sh PROGRAM [ARGS...]     (needs root or user namespaces)
set -euo pipefail

userns=()
if [ "$(id -u)" -ne 0 ]; then
  userns=(-r)
fi
# A library preloaded for the tests (scripts/test.sh preloads the GL driver)
# is for the test program, not for the dozen helpers that set the place up.
command=("$@")
if [ -n "${LD_PRELOAD:-}" ]; then
  command=(env LD_PRELOAD="$LD_PRELOAD" "$@")
  unset LD_PRELOAD
fi
exec unshare "${userns[@]}" -m -n -i --propagation private bash -c 'set -e
  mount -t tmpfs -o size=2g,mode=1777 tmpfs /tmp
  ip link set lo up
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$@"' isolated-test "${command[@]}"
