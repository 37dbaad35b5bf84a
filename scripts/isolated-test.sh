#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs one test program with a /tmp, a loopback network, System V IPC and an
# X display of its own (used by ctest when configured with KEL_TEST_ISOLATION,
# see cmake/KelTargets.cmake). What the program and the simulated module share
# lives there: the published interfaces in /tmp, the automation port, the
# instance guard, the windows on the screen. Tests that use them then run
# side by side instead of taking turns.
# A source or build tree that itself lies in /tmp stays where it is: this
# checkout and each --keep DIR (ctest passes the build tree) are mounted
# again at their paths in the private /tmp.
# Usage: isolated-test.sh [--keep DIR]... PROGRAM [ARGS...]
#        (needs root or user namespaces)
set -euo pipefail

keep=("$(cd "$(dirname "$0")/.." && pwd)")
while [ "${1:-}" = --keep ]; do
  keep+=("$(cd "$2" && pwd)")
  shift 2
done
inside_tmp=()
for dir in "${keep[@]}"; do
  case $dir in /tmp/*) inside_tmp+=("$dir") ;; esac
done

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
# Each kept directory is held open across the new /tmp's mount and mounted
# again from that handle (not canonicalized: its path names the new /tmp).
exec unshare "${userns[@]}" -m -n -i --propagation private bash -c 'set -e
  kept=("${@:2:$1}"); shift $(($1 + 1))
  fds=()
  for dir in "${kept[@]}"; do exec {fd}<"$dir"; fds+=("$fd"); done
  mount -t tmpfs -o size=2g,mode=1777 tmpfs /tmp
  for i in "${!kept[@]}"; do
    mkdir -p "${kept[$i]}"
    mount --no-canonicalize --bind "/proc/self/fd/${fds[$i]}" "${kept[$i]}"
    eval "exec ${fds[$i]}<&-"
  done
  ip link set lo up
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$@"' isolated-test "${#inside_tmp[@]}" "${inside_tmp[@]}" "${command[@]}"
