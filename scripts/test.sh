#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up a fresh Debian machine, builds everything and runs every test:
#  1. source checks (formatting, licence lines);
#  2. the shipped programs built optimised into the Debian package, checked;
#  3. everything (program, views, simulator, tests, benchmarks) built with
#     AddressSanitizer and UndefinedBehaviorSanitizer (with clang, which also
#     builds the libFuzzer harnesses in the same tree; with gcc when clang is
#     missing) and the whole suite run under a virtual X display;
#  4. a short libFuzzer run of every harness (clang only).
# Any failed test, any sanitizer report of any process (tests, the simulator
# they start, death-test children) and any fuzz finding fails the run.
# Environment: KEL_FUZZ_SECONDS (default 10) per harness, 0 to skip step 4;
# KEL_TEST_ISOLATION=0 makes the end-to-end tests take turns instead of
# running side by side, each in namespaces of its own (scripts/isolated-test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
started=$SECONDS

scripts/install-deps.sh

status=0
xvfb=(xvfb-run -a -s "-screen 0 1920x1080x24")

echo "== source checks"
scripts/check-format.sh || status=1
scripts/check-spdx.sh || status=1

echo "== package"
# The shipped programs, optimised as users get them, in the Debian package:
# its contents, computed dependencies, desktop entry, metadata, and the
# unpacked program's version. Every test runs in the sanitizer tree below.
if deb=$(scripts/package.sh build | tail -n 1); then
  scripts/check-package.sh "$deb" || status=1
else
  echo "package: building the package failed"
  status=1
fi

# Our libraries shared: statically linked, every test program carries its own
# instrumented copy of them, which fills gigabytes of disk.
asan_options=(-DKEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DKEL_SHARED_LIBS=ON)
# Line tables are all the reports need; full debug information would double
# the compile and link time of this tree.
if command -v clang++ >/dev/null; then
  asan_options+=("-DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only")
else
  asan_options+=("-DCMAKE_CXX_FLAGS_DEBUG=-g1")
fi
# The tests that use the simulated module or the screen each get a /tmp,
# network, IPC and X display of their own and run side by side, where
# namespaces work here; with KEL_TEST_ISOLATION=0, or without namespaces,
# they take turns.
if [ "${KEL_TEST_ISOLATION:-1}" = 1 ] && scripts/isolated-test.sh true 2>/dev/null; then
  asan_options+=(-DKEL_TEST_ISOLATION=ON)
else
  asan_options+=(-DKEL_TEST_ISOLATION=OFF)
fi
if command -v clang++ >/dev/null; then
  echo "== build (AddressSanitizer + UndefinedBehaviorSanitizer, clang, with the fuzz harnesses)"
  CC=clang CXX=clang++ scripts/build.sh build-asan "${asan_options[@]}" -DKEL_FUZZ=ON
else
  echo "== build (AddressSanitizer + UndefinedBehaviorSanitizer, gcc; no clang, so no fuzzing)"
  scripts/build.sh build-asan "${asan_options[@]}"
fi

echo "== tests under sanitizers"
# Every instrumented process writes its reports to a file of its own here,
# so a report from a child (the simulator, a death-test child) or from a test
# that passed anyway is seen as well as one that failed its test.
reports=$root/build-asan/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
(
  export ASAN_OPTIONS=halt_on_error=1:abort_on_error=0:detect_leaks=1:verify_asan_link_order=0:log_path=$reports/asan
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan
  export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
  # The GUI tests load Mesa's GL driver and unload it at their exit, before
  # the leak check; kept loaded, the memory it still holds is reachable or
  # at least carries the driver's name for the suppressions.
  dri=/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so
  if [ -f "$dri" ]; then export LD_PRELOAD=$dri; fi
  "${xvfb[@]}" ctest --test-dir build-asan --output-on-failure --no-tests=error -j2
) || status=1
if [ -n "$(ls -A "$reports")" ]; then
  echo "sanitizer reports found:"
  for file in "$reports"/*; do
    echo "--- $file"
    head -n 60 "$file"
  done
  status=1
fi

if command -v clang++ >/dev/null && [ "${KEL_FUZZ_SECONDS:-10}" != 0 ]; then
  echo "== fuzzing (${KEL_FUZZ_SECONDS:-10} s per harness)"
  FUZZ_BUILD_DIR=$root/build-asan FUZZ_KEEP_FINDINGS=1 scripts/fuzz.sh "${KEL_FUZZ_SECONDS:-10}" || status=1
fi

# What the run left on disk (CI machines may have little to spare).
du -sh build build-asan 2>/dev/null | sed 's/^/== disk: /' || true
elapsed=$((SECONDS - started))
echo "== took $((elapsed / 60)) min $((elapsed % 60)) s"
if [ $status -eq 0 ]; then echo "== all tests passed"; else echo "== TESTS FAILED"; fi
exit $status
